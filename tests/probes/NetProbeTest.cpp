/*
 * Checks the network probes from the inside out: packet building and parsing, address choice, URL
 * and ONVIF block reading, and finally real ICMP sockets and the machine's own address list. The
 * parsing tests feed hand-made bytes, and the scan tests replace the network with a fake prober
 * that records each question, so neither sends anything. The tests at the end touch the system.
 * They expect the run to start with KAVO_NET_SCOPE limiting the probes to loopback, and those that
 * ping skip themselves where no ICMP socket can be opened.
 */
#include "core/NetProbe.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// The result is in network byte order, the form in which an address lies in a packet and in which
// the probes take it.
uint32_t Addr(const char* dotted) {
  in_addr a{};
  EXPECT_EQ(inet_pton(AF_INET, dotted, &a), 1) << dotted;
  return a.s_addr;
}

std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
  return std::vector<uint8_t>(values.begin(), values.end());
}

// The checksum as it lands in a packet: its two bytes in memory order.
std::vector<uint8_t> ChecksumBytes(const std::vector<uint8_t>& data) {
  // Copying the sum out byte by byte, not comparing it as a number, lets the same expected bytes
  // hold on little-endian and big-endian machines.
  WORD sum = InetChecksum(data.data(), static_cast<int>(data.size()));
  uint8_t b[2];
  std::memcpy(b, &sum, 2);
  return {b[0], b[1]};
}

// The odd case sums 0x0102 and 0x0300 to 0x0402, whose complement is FB FD. In the carry case a
// little-endian machine adds 0xFFFF, 0xFFFF and 0x0001 to 0x1FFFF; one fold gives 0x10000, which
// still has a carry, and the second gives 1, stored inverted as FE FF. A single fold would lose
// that carry. Empty data sums to zero, so its complement is FF FF.
TEST(InetChecksum, KnownVectorsIncludingOddLengthAndCarries) {
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
    std::vector<uint8_t> wire;
  } cases[] = {
      {"RFC 1071 example", Bytes({0x00, 0x01, 0xF2, 0x03, 0xF4, 0xF5, 0xF6, 0xF7}), Bytes({0x22, 0x0D})},
      {"IPv4 header", Bytes({0x45, 0x00, 0x00, 0x73, 0x00, 0x00, 0x40, 0x00, 0x40, 0x11,
                             0x00, 0x00, 0xC0, 0xA8, 0x00, 0x01, 0xC0, 0xA8, 0x00, 0xC7}),
       Bytes({0xB8, 0x61})},
      {"odd length: the last byte is padded", Bytes({0x01, 0x02, 0x03}), Bytes({0xFB, 0xFD})},
      {"a carry out of the first fold", Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00}), Bytes({0xFE, 0xFF})},
      {"empty", {}, Bytes({0xFF, 0xFF})},
  };
  for (const Case& c : cases) EXPECT_EQ(ChecksumBytes(c.data), c.wire) << c.what;
}

TEST(EchoRequest, TwelveBytesWithCounterTickAndValidChecksum) {
  uint8_t packet[kEchoRequestSize];
  BuildEchoRequest(2, 0x11223344u, packet);
  uint16_t counter = 2;
  uint32_t tick = 0x11223344u;
  // Type 8 and code 0 mark an echo request. The two checksum bytes stay zero here, and the
  // comparisons below step over them.
  uint8_t expected[kEchoRequestSize] = {8, 0, 0, 0};
  std::memcpy(expected + 4, &counter, 2);
  std::memcpy(expected + 6, &counter, 2);
  std::memcpy(expected + 8, &tick, 4);
  EXPECT_EQ(std::memcmp(packet, expected, 2), 0);
  EXPECT_EQ(std::memcmp(packet + 4, expected + 4, 8), 0);
  // A packet with its checksum in place sums to zero.
  EXPECT_EQ(InetChecksum(packet, sizeof packet), 0);
  // Putting the built checksum into the hand-made packet shows that it fits the expected contents,
  // not just whatever BuildEchoRequest wrote.
  std::memcpy(expected + 2, packet + 2, 2);
  EXPECT_EQ(ChecksumBytes(std::vector<uint8_t>(expected, expected + 12)), Bytes({0, 0}));
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  // In little-endian words the packet without its checksum is 0x0008 + 0x0002 + 0x0002 + 0x3344 +
  // 0x1122 = 0x4472. The complement is 0xBB8D, stored low byte first.
  EXPECT_EQ(packet[2], 0x8D);
  EXPECT_EQ(packet[3], 0xBB);
#endif
}

// An IP packet from `source` with an IP header of `headerWords` words and an
// ICMP message of `icmpLength` bytes starting with `type`.
std::vector<uint8_t> IpPacket(const char* source, int type, int headerWords = 5, size_t icmpLength = 8) {
  std::vector<uint8_t> p(static_cast<size_t>(headerWords) * 4 + icmpLength, 0);
  // The high half of the first byte is the IP version, 4, and the low half is the header length in
  // 4-byte words, so 5 gives 0x45 and 6 gives 0x46.
  p[0] = static_cast<uint8_t>(0x40 | headerWords);
  uint32_t src = Addr(source);
  std::memcpy(&p[12], &src, 4);
  // With no ICMP part the vector ends with the header, and writing the type would run past its
  // end.
  if (icmpLength) p[static_cast<size_t>(headerWords) * 4] = static_cast<uint8_t>(type);
  return p;
}

std::vector<uint8_t> Truncated(std::vector<uint8_t> packet, size_t length) {
  packet.resize(length);
  return packet;
}

// The target's address alone is not enough: the type must be 0 and at least 8 ICMP bytes must
// follow the header. A 6-word header moves the ICMP part to byte 24, so a parser that assumed 20
// would read the wrong byte. The 15-word header claims 60 bytes, which is the whole packet, and
// leaves no ICMP message.
TEST(EchoReply, OnlyAnEchoReplyFromTheTargetCounts) {
  const uint32_t target = Addr("127.0.0.1");
  struct Case {
    const char* what;
    std::vector<uint8_t> packet;
    bool expected;
  } cases[] = {
      {"echo reply from the target", IpPacket("127.0.0.1", 0), true},
      {"echo reply from another host", IpPacket("127.0.0.2", 0), false},
      {"our own echo request looped back", IpPacket("127.0.0.1", 8), false},
      {"an error message from the target", IpPacket("127.0.0.1", 3), false},
      {"a header with options", IpPacket("127.0.0.1", 0, 6), true},
      {"ICMP part shorter than 8 bytes", IpPacket("127.0.0.1", 0, 5, 7), false},
      {"header length beyond the packet", IpPacket("127.0.0.1", 0, 15, 0), false},
      {"shorter than an IP header", Truncated(IpPacket("127.0.0.1", 0), 19), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsEchoReplyFrom(c.packet.data(), c.packet.size(), true, 0, target), c.expected) << c.what;
  }
  // A ping socket delivers the ICMP message alone; the source is the peer's.
  uint8_t reply[8] = {0};
  // An all-zero message has type 0, an echo reply, so only the source address and the length
  // decide these three results.
  EXPECT_TRUE(IsEchoReplyFrom(reply, sizeof reply, false, target, target));
  EXPECT_FALSE(IsEchoReplyFrom(reply, sizeof reply, false, Addr("127.0.0.3"), target));
  EXPECT_FALSE(IsEchoReplyFrom(reply, 7, false, target, target));
}

// A prober that answers for some addresses and records what it was asked.
struct FakeProber {
  std::set<std::string> answering;
  // Addresses whose probe reports an error, as opposed to silence.
  std::set<std::string> failing;
  std::vector<std::string> asked;
  // The returned function holds a pointer to this object, so the prober must outlive the scan that
  // uses it. It returns 0 for an answer, 1 for silence and -1 for an error, and an address in both
  // sets counts as failing.
  PingProbe Probe() {
    return [this](uint32_t address) {
      char text[INET_ADDRSTRLEN];
      inet_ntop(AF_INET, &address, text, sizeof text);
      asked.push_back(text);
      if (failing.count(text)) return -1;
      return answering.count(text) ? 0 : 1;
    };
  }
};

// Runs the scan over local addresses given as strings and returns what it found. The prober is
// taken by reference so that the caller can read afterwards which addresses were asked.
std::vector<std::string> FreeList(const std::vector<std::string>& local, int maximum, FakeProber& prober) {
  std::vector<IpSlot> localSlots(local.size());
  for (size_t i = 0; i < local.size(); ++i) std::snprintf(localSlots[i], kIpSlotSize, "%s", local[i].c_str());
  // The buffer has at least one slot even for a maximum of zero, while the scan still receives the
  // maximum unchanged.
  std::vector<IpSlot> out(static_cast<size_t>(maximum > 0 ? maximum : 1));
  int n = GetFreeIpListWith(localSlots.data(), static_cast<int>(local.size()), out.data(), maximum, prober.Probe());
  return std::vector<std::string>(out.begin(), out.begin() + n);
}

TEST(GetFreeIpList, ScansDownFromTheTopSkippingOwnAndOccupiedAddresses) {
  FakeProber top;
  // The machine's own .254 must be missing from the asked list too: it is skipped without a probe.
  // The scan also stops once two addresses are found, so .251 is not asked.
  EXPECT_EQ(FreeList({"192.168.1.254"}, 2, top), (std::vector<std::string>{"192.168.1.253", "192.168.1.252"}));
  EXPECT_EQ(top.asked, (std::vector<std::string>{"192.168.1.253", "192.168.1.252"}));

  FakeProber busy;
  busy.answering = {"10.0.0.254", "10.0.0.252"};
  busy.failing = {"10.0.0.251"};  // a probe error is not a free address
  // .254 answers, .253 is free, .252 answers, .251 fails and .250 is free. The prefix comes from
  // the first local address, so nothing of 172.16.0 appears.
  EXPECT_EQ(FreeList({"10.0.0.7", "172.16.0.9"}, 2, busy), (std::vector<std::string>{"10.0.0.253", "10.0.0.250"}));

  FakeProber all;
  // Hosts 1 to 254 without the machine's own .7 make 253, so this maximum is reached only at the
  // very last address, .1.
  std::vector<std::string> free = FreeList({"10.0.0.7"}, 253, all);
  ASSERT_EQ(free.size(), 253u);
  EXPECT_EQ(free.front(), "10.0.0.254");
  EXPECT_EQ(free.back(), "10.0.0.1");
  EXPECT_EQ(std::count(all.asked.begin(), all.asked.end(), "10.0.0.7"), 0);
}

// In each case the list must be empty and the prober must not have been asked, so a bad prefix
// such as "abc" has to be rejected before the first probe.
TEST(GetFreeIpList, NothingToScanGivesZeroWithoutProbing) {
  struct Case {
    const char* what;
    std::vector<std::string> local;
    int maximum;
  } cases[] = {
      {"no local address", {}, 5},
      {"a local address without a dot", {"localhost"}, 5},
      {"a prefix that is no address", {"abc.5"}, 5},
      {"maximum zero", {"10.0.0.7"}, 0},
  };
  for (const Case& c : cases) {
    FakeProber prober;
    EXPECT_TRUE(FreeList(c.local, c.maximum, prober).empty()) << c.what;
    EXPECT_TRUE(prober.asked.empty()) << c.what;
  }
}

TEST(IsInLocalSubnet, ComparesTheTextBeforeTheLastDot) {
  IpSlot local[3] = {"nodot", "10.1.2.3", "192.168.1.5"};
  struct Case {
    const char* address;
    BOOL expected;
  } cases[] = {
      {"192.168.1.7", TRUE},  {"192.168.1.", TRUE},
      {"10.1.2.200", TRUE},   {"192.168.01.7", FALSE},  // the same numbers written otherwise
      {"192.168.2.7", FALSE}, {"192.168.17", FALSE},
      {"nodot", FALSE},       {"", FALSE},
  };
  for (const Case& c : cases) EXPECT_EQ(IsInLocalSubnet(c.address, local, 3), c.expected) << c.address;
  // The matching address is in the third slot, so a count of 2 must hide it.
  EXPECT_EQ(IsInLocalSubnet("192.168.1.7", local, 2), FALSE);
  EXPECT_EQ(IsInLocalSubnet(nullptr, local, 3), FALSE);

  // A slot filled to its last byte without a terminator is read no further.
  IpSlot unterminated[2];
  std::memset(unterminated[0], '1', kIpSlotSize);
  std::snprintf(unterminated[1], kIpSlotSize, "1.2.3.4");
  // The match lies in the second slot, which shows that the unterminated one is passed over and
  // does not end the search.
  EXPECT_EQ(IsInLocalSubnet("1.2.3.9", unterminated, 2), TRUE);
}

TEST(GetHostFromUrl, TakesTheDottedHostAfterHttp) {
  const std::string longPrefix(248, 'x');
  struct Case {
    std::string url;
    int result;
    std::string output;  // "keep" is the output's text before the call
  } cases[] = {
      {"http://10.0.0.5:8080/onvif/device_service", 0, "10.0.0.5"},
      {"http://10.0.0.5/onvif/device_service", 0, "10.0.0.5"},
      {"http://10.0.0.5", 0, "10.0.0.5"},
      {"http://cam.local/onvif/device_service", 0, ""},
      {"soap http://192.168.1.64/onvif", 0, "192.168.1.64"},
      {"rtsp://10.0.0.5/stream", 0, "keep"},
      {"https://10.0.0.5/", 0, "keep"},
      {"", -1, "keep"},
      // Only the first 255 characters count.
      {longPrefix + "http://1.2.3.4", 0, ""},
      {longPrefix + "xhttp://1.2.3.4", 0, "keep"},
      {std::string("http://") + std::string(300, '9'), 0, std::string(31, '9')},
  };
  for (const Case& c : cases) {
    char out[32] = "keep";
    EXPECT_EQ(GetHostFromUrl(c.url.c_str(), out, sizeof out), c.result) << c.url;
    EXPECT_EQ(std::string(out), c.output) << c.url;
  }
}

TEST(GetHostFromUrl, BoundsTheOutputAndRejectsMissingArguments) {
  char small[4] = "abc";
  EXPECT_EQ(GetHostFromUrl("http://10.0.0.5/", small, sizeof small), 0);
  // Four bytes hold three characters and the terminator, so the host is cut short and the call
  // still returns 0.
  EXPECT_STREQ(small, "10.");
  char one[1] = {'z'};
  EXPECT_EQ(GetHostFromUrl("http://10.0.0.5/", one, sizeof one), 0);
  EXPECT_EQ(one[0], '\0');
  char out[32] = "keep";
  EXPECT_EQ(GetHostFromUrl(nullptr, out, sizeof out), -1);
  EXPECT_EQ(GetHostFromUrl("http://10.0.0.5/", nullptr, 32), -1);
  EXPECT_EQ(GetHostFromUrl("http://10.0.0.5/", out, 0), -1);
  // The rejected calls must leave the output as it was.
  EXPECT_STREQ(out, "keep");
}

class OnvifProfile : public ::testing::Test {
 protected:
  // All profiles are filled whatever the count says, each with its own URI and size (1920x1080,
  // 960x540, 640x360 and so on), so picking a wrong one shows up in the comparison.
  void SetUp() override {
    std::memset(&block_, 0, sizeof block_);
    for (int i = 0; i < kOnvifMaxProfiles; ++i) {
      std::snprintf(block_.profiles[i].szUri, sizeof block_.profiles[i].szUri, "rtsp://127.0.0.1/profile%d", i);
      block_.profiles[i].nWidth = 1920 / (i + 1);
      block_.profiles[i].nHeight = 1080 / (i + 1);
    }
  }
  OnvifDevInfoBlock block_;
};

// An index is used only if it is below both the reported count and the number of profiles the
// block holds; any other falls back to profile 0. With count 1, n = 1 gives profile 0, and with
// count 9, n = 5 does too. A zero or negative count gives an empty result, yet the call still
// returns 0.
TEST_F(OnvifProfile, ChoosesAPresentProfileAndNeverReadsBeyondTheBlock) {
  struct Case {
    int count, n;
    int expected;  // profile index, or -1 for "no profile"
  } cases[] = {
      {1, 1, 0},  {1, 0, 0},       {2, 1, 1},  {4, 3, 3},
      {3, -1, 0}, {9, 3, 3},  // a count larger than the block holds
      {9, 5, 0},  {9, 1000000, 0}, {0, 0, -1}, {-5, 2, -1},
  };
  for (const Case& c : cases) {
    block_.nProfileCount = c.count;
    OnvifStreamInfo out;
    // The filler makes a field that GetOnvifProfile fails to write differ from the expected zero
    // or empty value.
    std::memset(&out, 0x55, sizeof out);
    ASSERT_EQ(GetOnvifProfile(&block_, c.n, &out), 0);
    std::string what = "count " + std::to_string(c.count) + ", n " + std::to_string(c.n);
    if (c.expected < 0) {
      EXPECT_STREQ(out.URI, "") << what;
      EXPECT_EQ(out.width, 0) << what;
      EXPECT_EQ(out.height, 0) << what;
    } else {
      EXPECT_STREQ(out.URI, block_.profiles[c.expected].szUri) << what;
      EXPECT_EQ(out.width, block_.profiles[c.expected].nWidth) << what;
      EXPECT_EQ(out.height, block_.profiles[c.expected].nHeight) << what;
    }
  }
}

TEST_F(OnvifProfile, ReadsTheBlockAsDevInfoHoldsItAndTerminatesTheUri) {
  block_.nProfileCount = 1;
  // The URI field is filled to its last byte with no terminator, so the copy has to stop by size
  // and add its own zero: 259 characters remain.
  std::memset(block_.profiles[0].szUri, 'a', sizeof block_.profiles[0].szUri);
  // DevInfo keeps the block as bytes; any alignment must do.
  std::vector<char> bytes(sizeof block_ + 1);
  // The offset of one byte puts the block at an odd address, where reading it through a struct
  // pointer would not be valid.
  std::memcpy(bytes.data() + 1, &block_, sizeof block_);
  OnvifStreamInfo out;
  ASSERT_EQ(GetOnvifProfile(bytes.data() + 1, 0, &out), 0);
  EXPECT_EQ(std::string(out.URI), std::string(259, 'a'));
  EXPECT_EQ(out.width, 1920);
  EXPECT_EQ(GetOnvifProfile(nullptr, 0, &out), -1);
  EXPECT_EQ(GetOnvifProfile(&block_, 0, nullptr), -1);
}

// Tries a raw socket, which needs privilege, and then a ping socket, which Linux grants by group
// range. Either is enough, and the socket is closed at once because only the permission matters.
bool CanOpenIcmpSocket() {
  for (int type : {SOCK_RAW, SOCK_DGRAM}) {
    int fd = socket(AF_INET, type, IPPROTO_ICMP);
    if (fd >= 0) {
      close(fd);
      return true;
    }
  }
  return false;
}

// Sets an environment variable for one scope.
class ScopedEnv {
 public:
  // A null value removes the variable for the scope. The old value is copied because the pointer
  // from getenv may no longer hold it after the change.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~ScopedEnv() {
    if (had_) setenv(name_, old_.c_str(), 1);
    else unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive this object, as a string literal does.
  const char* name_;
  // Tells a variable that was unset from one that was set to empty text, so the destructor can
  // restore either state.
  bool had_;
  std::string old_;
};

TEST(PintTest, LoopbackAnswersAndOutOfScopeAddressesAreRefused) {
  // Refused before any socket is opened, so this never sends anything.
  EXPECT_EQ(PintTest(htonl(INADDR_ANY)), -1);
  if (!CanOpenIcmpSocket()) GTEST_SKIP() << "no ICMP socket: needs root, CAP_NET_RAW or net.ipv4.ping_group_range";
  EXPECT_EQ(PintTest(Addr("127.0.0.1")), 0);
  EXPECT_EQ(PintTest(Addr("127.0.0.77")), 0);
}

TEST(GetLocalIpList, LoopbackScopeListsOnlyLoopbackAddresses) {
  IpSlot list[32];
  int n = GetLocalIpList(list, 32);
  ASSERT_GE(n, 1);
  for (int i = 0; i < n; ++i) EXPECT_EQ(std::strncmp(list[i], "127.", 4), 0) << list[i];
  EXPECT_EQ(GetLocalIpList(list, 0), 0);

  // With the variable gone the scope is the LAN, and loopback addresses must disappear from the
  // list. A machine with no other address may list none, so the count is not checked here.
  ScopedEnv lan("KAVO_NET_SCOPE", nullptr);
  n = GetLocalIpList(list, 32);
  for (int i = 0; i < n; ++i) EXPECT_NE(std::strncmp(list[i], "127.", 4), 0) << list[i];
}

TEST(GetFreeIpList, UnderLoopbackScopeEveryLoopbackAddressIsTaken) {
  if (!CanOpenIcmpSocket()) GTEST_SKIP() << "no ICMP socket: needs root, CAP_NET_RAW or net.ipv4.ping_group_range";
  // The whole of 127.0.0.0/8 answers on Linux, so nothing is free.
  IpSlot list[4];
  EXPECT_EQ(GetFreeIpList(list, 4), 0);
}

}  // namespace
