// The LAN search datagrams, as whole byte strings.
#include <gtest/gtest.h>

#include <cstring>

#include "sdk/findra/FindraProtocol.h"
#include "sys/TextCodec.h"
#include "tests/devctl/FindraBlock.h"

using namespace findra;

namespace {

// Takes the literal as an array to keep its embedded zeros, where a plain const char* would end at
// the first one. N counts the closing zero, so the search frame's literal has N = 17 and gives 16
// bytes.
template <size_t N>
std::string B(const char (&s)[N]) {
  return std::string(s, N - 1);
}

// A block that carries a login, which no datagram may show.
_FINDRA_DEV_INFO SampleBlock() {
  _FINDRA_DEV_INFO b = devctl_test::MakeBlock("NVR-8", "127.0.0.9", "SN42");
  kavo::CopyField(b.szLoginName, "admin");
  kavo::CopyField(b.szLoginPsw, "480297");
  b.nVideoPort = 9000;
  return b;
}

// For datagrams that must parse. A failure is recorded but does not stop the test, and the caller
// then gets whatever the frame holds.
mirtel::Frame Parse(const std::string& datagram) {
  mirtel::Frame frame;
  EXPECT_TRUE(ParseDatagram(datagram.data(), datagram.size(), frame));
  return frame;
}

TEST(FindraProtocol, SearchIsAnEmptyFrame) {
  // The 16-byte header: four bytes of magic, 0x01, the message type, two zero bytes, the sequence
  // number 5 and the payload length 0, both in four bytes with the highest first.
  EXPECT_EQ(PackSearch(5), B("FNDR\x01\x01\0\0"
                             "\0\0\0\x05"
                             "\0\0\0\0"));
}

TEST(FindraProtocol, AnswerCarriesTheBlockWithoutTheLogin) {
  Answer answer;
  answer.factoryLogin = 1;
  answer.nonce = "nn";
  answer.block = SampleBlock();
  std::string bytes = PackAnswer(answer, 5);
  // Header 16, factoryLogin 4, nonce length 4, nonce 2, block length 4, block 4124. The payload is
  // everything after the header, 4138 bytes or 0x102a, and the block length is 0x101c. The first
  // 30 bytes compared below end just before the block.
  ASSERT_EQ(bytes.size(), 16u + 4 + 4 + 2 + 4 + 4124);
  EXPECT_EQ(bytes.substr(0, 30), B("FNDR\x01\x02\0\0"
                                   "\0\0\0\x05"
                                   "\0\0\x10\x2a"
                                   "\0\0\0\x01"
                                   "\0\0\0\x02nn"
                                   "\0\0\x10\x1c"));
  // Searches the whole datagram, so a login left anywhere in the block would be found, not just
  // one in its own fields.
  EXPECT_EQ(bytes.find("480297"), std::string::npos);
  EXPECT_EQ(bytes.find("admin"), std::string::npos);
  Answer back;
  ASSERT_TRUE(UnpackAnswer(Parse(bytes), back));
  EXPECT_EQ(back.factoryLogin, 1);
  EXPECT_STREQ(back.block.szIP, "127.0.0.9");
  EXPECT_STREQ(back.block.szModel, "NVR-8");
  EXPECT_EQ(back.block.nVideoPort, 9000);
  EXPECT_STREQ(back.block.szLoginPsw, "");
}

TEST(FindraProtocol, BlocksFromTheNetworkAreCheckedAndTerminated) {
  // A block one byte short.
  mirtel::PayloadWriter w;
  // A string is written as its length and its bytes, so this payload is well formed in itself and
  // only the block size, 4123 instead of 4124, can make it fail.
  w.I32(0).Str("nn").Str(std::string(4123, 'A'));
  mirtel::Frame frame = Parse(mirtel::EncodeFrame(kSearchMagic, kAnswer, 1, w.Bytes()));
  Answer answer;
  EXPECT_FALSE(UnpackAnswer(frame, answer));
  // A block whose texts fill their fields to the last byte.
  mirtel::PayloadWriter full;
  // No field holds a zero byte here, so the unpacking has to end each text itself. The 256-byte
  // address keeps 255 characters and the 32-byte serial 31; without that, strlen would run on into
  // the next field.
  full.I32(0).Str("nn").Str(std::string(4124, 'A'));
  ASSERT_TRUE(UnpackAnswer(Parse(mirtel::EncodeFrame(kSearchMagic, kAnswer, 1, full.Bytes())), answer));
  EXPECT_EQ(std::strlen(answer.block.szIP), 255u);
  EXPECT_EQ(std::strlen(answer.block.szSerial), 31u);
  // The sender filled the login with letters too; a login that comes from the network is dropped.
  EXPECT_STREQ(answer.block.szLoginName, "");
}

// What a found device's answer may hold before it is stored, field by field.
TEST(FindraProtocol, AFoundBlockIsWellFormedOnlyWithPortsInRangeAndAddressesOfTheirShape) {
  // One change to an otherwise valid block and the verdict expected for it. A plain function
  // pointer is enough because the lambdas capture nothing.
  struct Case {
    const char* what;
    void (*change)(_FINDRA_DEV_INFO&);
    bool wellFormed;
  };
  const Case cases[] = {
      {"as found", [](_FINDRA_DEV_INFO&) {}, true},
      {"MAC with dashes", [](_FINDRA_DEV_INFO& b) { kavo::CopyField(b.szMac, "02-4B-56-00-00-0A"); }, true},
      {"no gateway nor DNS", [](_FINDRA_DEV_INFO& b) { b.szGateway[0] = b.szDNS1[0] = b.szDNS2[0] = '\0'; }, true},
      {"web port 0", [](_FINDRA_DEV_INFO& b) { b.nWebPort = 0; }, true},
      {"highest ports", [](_FINDRA_DEV_INFO& b) { b.nVideoPort = b.nSecondPort = b.nWebPort = 65535; }, true},
      {"control port 0", [](_FINDRA_DEV_INFO& b) { b.nSecondPort = 0; }, false},
      {"control port -1", [](_FINDRA_DEV_INFO& b) { b.nSecondPort = -1; }, false},
      {"video port 0", [](_FINDRA_DEV_INFO& b) { b.nVideoPort = 0; }, false},
      {"video port 65536", [](_FINDRA_DEV_INFO& b) { b.nVideoPort = 65536; }, false},
      {"video port 2147483647", [](_FINDRA_DEV_INFO& b) { b.nVideoPort = 2147483647; }, false},
      {"web port -1", [](_FINDRA_DEV_INFO& b) { b.nWebPort = -1; }, false},
      {"MAC of 255 characters", [](_FINDRA_DEV_INFO& b) { std::memset(b.szMac, 'A', sizeof b.szMac); }, false},
      {"MAC mixing separators", [](_FINDRA_DEV_INFO& b) { kavo::CopyField(b.szMac, "02:00-00:00:00:09"); }, false},
      {"MAC not hexadecimal", [](_FINDRA_DEV_INFO& b) { kavo::CopyField(b.szMac, "02:00:00:00:00:0G"); }, false},
      {"empty MAC", [](_FINDRA_DEV_INFO& b) { b.szMac[0] = '\0'; }, false},
      {"mask 255.255.255.999", [](_FINDRA_DEV_INFO& b) { kavo::CopyField(b.szNetMask, "255.255.255.999"); }, false},
      {"mask with a hole", [](_FINDRA_DEV_INFO& b) { kavo::CopyField(b.szNetMask, "255.0.255.0"); }, false},
      {"mask 0.0.0.0", [](_FINDRA_DEV_INFO& b) { kavo::CopyField(b.szNetMask, "0.0.0.0"); }, false},
      {"gateway ../../gw", [](_FINDRA_DEV_INFO& b) { kavo::CopyField(b.szGateway, "../../gw"); }, false},
      {"DNS a name", [](_FINDRA_DEV_INFO& b) { kavo::CopyField(b.szDNS2, "dns.example"); }, false},
      {"address 127.0.0.256", [](_FINDRA_DEV_INFO& b) { kavo::CopyField(b.szIP, "127.0.0.256"); }, false},
  };
  for (const Case& c : cases) {
    // Built anew for each case, so one case's change cannot cause the refusal of the next.
    _FINDRA_DEV_INFO block = devctl_test::MakeBlock("Kelvar-H5", "127.0.0.9");
    c.change(block);
    std::string why;
    EXPECT_EQ(FoundBlockWellFormed(block, &why), c.wellFormed) << c.what << ": " << why;
    if (!c.wellFormed) EXPECT_NE(why, "") << c.what << ": the field is named";
  }
}

TEST(FindraProtocol, RequestsAndResults) {
  DeviceRequest restore;
  restore.type = kRestore;
  restore.serial = "SN42";
  restore.mac = "m";
  restore.user = "admin";
  restore.proof = "pp";
  restore.requestNonce = "rq";
  // The payload is five strings, each behind a four-byte length: 8 + 5 + 9 + 6 + 6 = 34 = 0x22. A
  // restore carries no block. "admin" stands in a literal of its own because the compiler would
  // take its a and d as further digits of \x05.
  EXPECT_EQ(PackRequest(restore, 9), B("FNDR\x01\x05\0\0"
                                       "\0\0\0\x09"
                                       "\0\0\0\x22"
                                       "\0\0\0\x04SN42"
                                       "\0\0\0\x01m"
                                       "\0\0\0\x05"
                                       "admin"
                                       "\0\0\0\x02pp"
                                       "\0\0\0\x02rq"));
  // The same request with a block added. The sample block contains a password, which must not
  // reach the datagram.
  DeviceRequest setNet = restore;
  setNet.type = kSetNet;
  setNet.block = SampleBlock();
  std::string bytes = PackRequest(setNet, 10);
  EXPECT_EQ(bytes.find("480297"), std::string::npos);
  DeviceRequest back;
  ASSERT_TRUE(UnpackRequest(Parse(bytes), back));
  EXPECT_EQ(back.type, kSetNet);
  EXPECT_STREQ(back.block.szIP, "127.0.0.9");
  EXPECT_EQ(back.requestNonce, "rq");

  DeviceResult result{kSetNetResult, "SN42", kStaleNonce, "n2", "rq"};
  // Serial 8, result 4, nonce 6, request nonce 6 and four closing zero bytes make 28 = 0x1c. The
  // sequence number 10 repeats that of the request it answers.
  EXPECT_EQ(PackResult(result, 10), B("FNDR\x01\x04\0\0"
                                      "\0\0\0\x0a"
                                      "\0\0\0\x1c"
                                      "\0\0\0\x04SN42"
                                      "\0\0\0\x02"
                                      "\0\0\0\x02n2"
                                      "\0\0\0\x02rq"
                                      "\0\0\0\0"));
  DeviceResult parsed;
  ASSERT_TRUE(UnpackResult(Parse(PackResult(result, 10)), parsed));
  EXPECT_EQ(parsed.result, kStaleNonce);
  EXPECT_EQ(parsed.nonce, "n2");
  EXPECT_EQ(parsed.requestNonce, "rq");

  Tunnel tunnel{"SN42", "m", "s1", std::string("\x16\x03\x01", 3)};
  // PackTunnel takes no sequence number, so the header has 0 there. The payload is 8 + 5 + 6 + 7 =
  // 26 = 0x1a bytes.
  EXPECT_EQ(PackTunnel(tunnel), B("FNDR\x01\x07\0\0"
                                  "\0\0\0\0"
                                  "\0\0\0\x1a"
                                  "\0\0\0\x04SN42"
                                  "\0\0\0\x01m"
                                  "\0\0\0\x02s1"
                                  "\0\0\0\x03\x16\x03\x01"));
  Tunnel back2;
  ASSERT_TRUE(UnpackTunnel(Parse(PackTunnel(tunnel)), back2));
  EXPECT_EQ(back2.bytes, tunnel.bytes);
  // A sound frame of another type: the unpacking must go by the type and not just try to read the
  // fields.
  EXPECT_FALSE(UnpackResult(Parse(PackTunnel(tunnel)), parsed));
}

TEST(FindraProtocol, DatagramsMustBeOneWholeFrame) {
  std::string search = PackSearch(1);
  mirtel::Frame frame;
  std::string trailing = search + "x";
  EXPECT_FALSE(ParseDatagram(trailing.data(), trailing.size(), frame));
  // 15 of the 16 bytes; the check above had 17. A datagram must match its frame's length exactly
  // in both directions.
  EXPECT_FALSE(ParseDatagram(search.data(), search.size() - 1, frame));
  // Complete and with a search's type number, so the magic alone gives the reason to refuse it.
  std::string control = mirtel::EncodeFrame("MRTL", kSearch, 1, "");
  EXPECT_FALSE(ParseDatagram(control.data(), control.size(), frame));
}

}  // namespace
