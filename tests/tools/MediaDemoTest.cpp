// The media demo run as a user runs it: it plays the test server's stream,
// takes its snapshots and records an AVI and an MP4 file that ffprobe reads.
#include <gtest/gtest.h>

#include <regex>

#include "tests/support/TestSupport.h"
#include "tools/rtspserver/RtspTestServer.h"

using namespace kavo::test;

TEST(MediaDemo, RecordsAnAviAndAnMp4File) {
  std::string why;
  if (!kavo::CRtspTestServer::Available(&why)) GTEST_SKIP() << "No test RTSP server: " << why;
  const std::string home = MakeTempDir("mediademo");
  int status = -1;
  const std::string out = RunCommand("KAVO_HOME='" + home + "' QT_QPA_PLATFORM=offscreen KAVO_NET_SCOPE=loopback '" +
                                         std::string(MEDIADEMO_PATH) + "' --auto 4 2>/dev/null",
                                     &status);
  EXPECT_EQ(status, 0) << out;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(out, m, std::regex(R"(recorded (\S+\.avi) and (\S+\.mp4))"))) << out;
  for (const std::string file : {m[1].str(), m[2].str()}) {
    int rc = -1;
    const std::string probe = RunCommand(
        "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
        "stream=codec_name,nb_read_frames -of csv=p=0 '" +
            file + "' 2>&1",
        &rc);
    EXPECT_EQ(rc, 0) << file;
    int frames = 0;
    char codec[16] = {};
    ASSERT_EQ(std::sscanf(probe.c_str(), "%15[^,],%d", codec, &frames), 2) << file << ": " << probe;
    EXPECT_STREQ(codec, "h264") << file;
    EXPECT_GE(frames, 25) << file;
  }
}
