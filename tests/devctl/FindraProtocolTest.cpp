// The LAN search datagrams, as whole byte strings.
#include <gtest/gtest.h>

#include <cstring>

#include "sdk/findra/FindraProtocol.h"
#include "sys/TextCodec.h"
#include "tests/devctl/FindraBlock.h"

using namespace findra;

namespace {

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

mirtel::Frame Parse(const std::string& datagram) {
  mirtel::Frame frame;
  EXPECT_TRUE(ParseDatagram(datagram.data(), datagram.size(), frame));
  return frame;
}

TEST(FindraProtocol, SearchIsAnEmptyFrame) {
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
  ASSERT_EQ(bytes.size(), 16u + 4 + 4 + 2 + 4 + 4124);
  EXPECT_EQ(bytes.substr(0, 30), B("FNDR\x01\x02\0\0"
                                   "\0\0\0\x05"
                                   "\0\0\x10\x2a"
                                   "\0\0\0\x01"
                                   "\0\0\0\x02nn"
                                   "\0\0\x10\x1c"));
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
  w.I32(0).Str("nn").Str(std::string(4123, 'A'));
  mirtel::Frame frame = Parse(mirtel::EncodeFrame(kSearchMagic, kAnswer, 1, w.Bytes()));
  Answer answer;
  EXPECT_FALSE(UnpackAnswer(frame, answer));
  // A block whose texts fill their fields to the last byte.
  mirtel::PayloadWriter full;
  full.I32(0).Str("nn").Str(std::string(4124, 'A'));
  ASSERT_TRUE(UnpackAnswer(Parse(mirtel::EncodeFrame(kSearchMagic, kAnswer, 1, full.Bytes())), answer));
  EXPECT_EQ(std::strlen(answer.block.szIP), 255u);
  EXPECT_EQ(std::strlen(answer.block.szSerial), 31u);
  EXPECT_STREQ(answer.block.szLoginName, "");
}

TEST(FindraProtocol, RequestsAndResults) {
  DeviceRequest restore;
  restore.type = kRestore;
  restore.serial = "SN42";
  restore.mac = "m";
  restore.user = "admin";
  restore.proof = "pp";
  restore.requestNonce = "rq";
  EXPECT_EQ(PackRequest(restore, 9), B("FNDR\x01\x05\0\0"
                                       "\0\0\0\x09"
                                       "\0\0\0\x22"
                                       "\0\0\0\x04SN42"
                                       "\0\0\0\x01m"
                                       "\0\0\0\x05"
                                       "admin"
                                       "\0\0\0\x02pp"
                                       "\0\0\0\x02rq"));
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
  EXPECT_FALSE(UnpackResult(Parse(PackTunnel(tunnel)), parsed));
}

TEST(FindraProtocol, DatagramsMustBeOneWholeFrame) {
  std::string search = PackSearch(1);
  mirtel::Frame frame;
  std::string trailing = search + "x";
  EXPECT_FALSE(ParseDatagram(trailing.data(), trailing.size(), frame));
  EXPECT_FALSE(ParseDatagram(search.data(), search.size() - 1, frame));
  std::string control = mirtel::EncodeFrame("MRTL", kSearch, 1, "");
  EXPECT_FALSE(ParseDatagram(control.data(), control.size(), frame));
}

}  // namespace
