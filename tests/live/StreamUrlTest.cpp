// Stream addresses by connect mode and device type, and the small text
// helpers of the live windows.
#include <gtest/gtest.h>

#include <cstring>

#include "core/SafePath.h"
#include "live/CVideoWnd.h"
#include "live/StreamUrl.h"

namespace {

DevInfo Dev(int mode, int type) {
  DevInfo d = MakeZeroDevInfo();
  std::strcpy(d.IPAddr, "10.1.2.3");
  d.VideoPort = 554;
  std::strcpy(d.DevId, "SN0001");
  std::strcpy(d.p2pSvr, "p2p.example");
  std::strcpy(d.p2pSvrList, "a;b");
  d.CurNVRChannel = 3;
  d.VisitMod = mode;
  d.DevType = type;
  return d;
}

TEST(StreamUrlTest, TableByConnectModeTypeAndSuffix) {
  struct Case {
    int mode, type;
    const char* suffix;
    bool bySerial;
    const char* want;
    // What opens in its place when the camera has no such path.
    const char* fallback = "";
  } cases[] = {
      {0, 1, "", false, "rtsp://10.1.2.3:554/mpeg4"},
      {0, 1, "cif", false, "rtsp://10.1.2.3:554/mpeg4cif", "rtsp://10.1.2.3:554/mpeg4"},
      {0, 0, "cif", false, "rtsp://10.1.2.3:554/h264cif"},
      {0, 0, "1", false, "rtsp://10.1.2.3:554/h264-1"},
      {0, 4, "", false, "rtsp://10.1.2.3:554/h264-"},
      {1, 4, "", false, "vek://10.1.2.3:554/mpeg4-3"},
      {1, 4, "cif", false, "vek://10.1.2.3:554/mpeg4cif-3"},
      {1, 1, "cif", false, "vek://10.1.2.3:554/mpeg4cif"},
      {1, 0, "cif", false, "vek://10.1.2.3:554/h264cif"},
      {1, 0, "2", false, "vek://10.1.2.3:554/h264-2"},
      {2, 1, "cif", true, "mpeg4cif"},
      {2, 1, "", true, "mpeg4"},
      {2, 0, "cif", true, "mpeg4cif"},
      {2, 0, "x", true, "mpeg4"},
      {2, 1, "longsuffix", true, "mpeg4long"},  // a stream name has at most 9 characters
      {3, 4, "", false, "p2p://SN0001@p2p.example/mpeg4#a;b-3"},
      {3, 1, "cif", false, "p2p://SN0001@p2p.example/mpeg4cif#a;b"},
      {3, 1, "", false, "p2p://SN0001@p2p.example/mpeg4#a;b"},
      {7, 1, "", false, ""},
  };
  for (const Case& c : cases) {
    StreamTarget t = BuildStreamUrl(Dev(c.mode, c.type), c.suffix);
    EXPECT_EQ(t.bySerial, c.bySerial) << c.want;
    EXPECT_EQ(c.bySerial ? t.name : t.url, c.want) << "mode " << c.mode << " type " << c.type;
    EXPECT_EQ(t.fallbackUrl, c.fallback) << c.want;
    EXPECT_EQ(PullUrlOf(t), *c.fallback ? t.url + "\r\nfallback=" + c.fallback : t.url) << c.want;
  }
}

TEST(StreamUrlTest, UrlsAreBounded) {
  DevInfo d = Dev(0, 1);
  std::memset(d.IPAddr, 'a', sizeof d.IPAddr - 1);
  std::string suffix(20, 'x');
  StreamTarget t = BuildStreamUrl(d, suffix);
  EXPECT_LE(t.url.size(), 2047u);
  DevInfo p = Dev(3, 4);
  std::memset(p.p2pSvrList, 'l', sizeof p.p2pSvrList - 1);
  std::memset(p.p2pSvr, 's', sizeof p.p2pSvr - 1);
  std::memset(p.DevId, 'i', sizeof p.DevId - 1);
  EXPECT_EQ(BuildStreamUrl(p, "").url.size(), std::strlen("p2p://@/mpeg4#-3") + 255 + 511 + 1023);
}

TEST(StreamUrlTest, HexTextOfBytes) {
  const unsigned char bytes[] = {0x00, 0x0f, 0xa0, 0xff, 0x5c};
  EXPECT_EQ(BytesToHexString(bytes, 5), "000fa0ff5c");
  EXPECT_EQ(BytesToHexString(bytes, 0), "");
  EXPECT_EQ(BytesToHexString(nullptr, 3), "");
}

TEST(SafePathTest, NamesBecomeOneHarmlessComponent) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"Cam1", "Cam1"},
      {"../../etc", "______etc"},
      {"a/b\\c", "a_b_c"},
      {"..", "__"},
      {".", "_"},
      {"", "_"},
      {"x\x01y\x7f", "x_y_"},
      {"1.2.3.4", "1.2.3.4"},
      {"\xc4\xe3\xba\xc3", "\xc4\xe3\xba\xc3"},  // GBK text stays whole
      {"\x81\x5c", "\x81\x5c"},                  // a trail byte that looks like '\\'
      {"end\x81", "end_"},                       // a lone lead byte
      // A lead byte before a byte that cannot be a trail lets nothing through.
      {"\x81/etc", "__etc"},
      {"a\xb0\nb", "a__b"},
      {"\xfe\x7f", "__"},
      {"\x81..\x81/", "_____"},
      {"\x81\x40\x81\xfe", "\x81\x40\x81\xfe"},  // the first and last trail bytes
  };
  for (const Case& c : cases) EXPECT_EQ(SafePathComponent(c.in), c.want) << c.in;
}

}  // namespace
