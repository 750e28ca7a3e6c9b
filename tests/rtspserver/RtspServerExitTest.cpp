// A test server that dies is reported where the test fails: how it ended
// and what it printed last, not a refused connection somewhere later.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "tests/media/MediaTestSupport.h"
#include "tests/support/TestSupport.h"

namespace kavo::test {
namespace {

std::string SelfPath() {
  char path[PATH_MAX] = {};
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, n) : std::string();
}

bool WaitForExit(CRtspTestServer& server) {
  return WaitUntil([&] { return !server.Alive(); }, 10000);
}

TEST_F(RtspServerTest, ServerKilledBySignalReportsTheSignalAndItsLastLines) {
  ASSERT_TRUE(server.Alive());
  EXPECT_EQ(server.ExitReport(), "");
  kill(server.Pid(), SIGABRT);  // as an assertion in the server aborts it
  ASSERT_TRUE(WaitForExit(server));
  std::string report = server.ExitReport();
  EXPECT_NE(report.find("killed by signal " + std::to_string(SIGABRT)), std::string::npos) << report;
  EXPECT_NE(report.find("| READY " + std::to_string(server.Port())), std::string::npos) << report;
  EXPECT_NE(CRtspTestServer::UnexpectedExits().find(report), std::string::npos);
  // A new start is a new server with nothing to report.
  std::string error;
  ASSERT_TRUE(server.Start(&error)) << error;
  EXPECT_EQ(server.ExitReport(), "");
  EXPECT_EQ(CRtspTestServer::UnexpectedExits(), "");
}

TEST_F(RtspServerTest, StopAndKillAreNotReportedAsDeaths) {
  server.Kill();
  EXPECT_EQ(server.ExitReport(), "");
  std::string error;
  ASSERT_TRUE(server.Start(&error)) << error;
  server.Stop();
  EXPECT_EQ(server.ExitReport(), "");
  EXPECT_EQ(CRtspTestServer::UnexpectedExits(), "");
}

TEST(RtspServerStartTest, ServerThatCannotListenReportsItsExitStatusAndWhy) {
  std::string why;
  if (!CRtspTestServer::Available(&why)) GTEST_SKIP() << why;
  int port = 0;
  int fd = BindLoopback(SOCK_STREAM, &port);
  ASSERT_GE(fd, 0);
  CRtspTestServer server;
  std::string error;
  EXPECT_FALSE(server.Start(&error, port));
  close(fd);
  EXPECT_NE(error.find("exited with status 1"), std::string::npos) << error;
  EXPECT_NE(error.find("| FAILED to listen"), std::string::npos) << error;
  EXPECT_FALSE(server.Running());
}

// Run only as the child of the test below: its server dies in the middle,
// and the test fails far from it, as a stream that stopped would.
TEST_F(RtspServerTest, DISABLED_ServerDiesUnderTheTest) {
  kill(server.Pid(), SIGABRT);
  WaitForExit(server);
  ADD_FAILURE() << "the stream stopped";
}

TEST(RtspServerDeathTest, TestWhoseServerDiesFailsWithTheServersReport) {
  std::string why;
  if (!CRtspTestServer::Available(&why)) GTEST_SKIP() << why;
  int status = 0;
  std::string out = RunCommand("'" + SelfPath() +
                                   "' --gtest_also_run_disabled_tests "
                                   "--gtest_filter=RtspServerTest.DISABLED_ServerDiesUnderTheTest 2>&1",
                               &status);
  EXPECT_NE(status, 0) << out;
  EXPECT_NE(out.find("[  FAILED  ] RtspServerTest.DISABLED_ServerDiesUnderTheTest"), std::string::npos) << out;
  // Beside the far failure, and as a failure of its own at the end.
  const size_t far = out.find("the stream stopped");
  const size_t note = out.find("[   NOTE   ] the test RTSP server (pid ");
  ASSERT_NE(far, std::string::npos) << out;
  ASSERT_NE(note, std::string::npos) << out;
  EXPECT_LT(far, note);
  EXPECT_NE(out.find("killed by signal " + std::to_string(SIGABRT), note), std::string::npos) << out;
  EXPECT_NE(out.find("| READY ", note), std::string::npos) << out;
  EXPECT_NE(out.find("MediaTestSupport.cpp", note), std::string::npos) << "the fixture's own failure: " << out;
}

}  // namespace
}  // namespace kavo::test
