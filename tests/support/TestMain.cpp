#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "sys/DialogService.h"
#include "tests/support/FailureNotes.h"
#include "tests/support/TestSupport.h"
#include "tools/rtspserver/RtspTestServer.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
  setenv("KAVO_NET_SCOPE", "loopback", 1);
  // A private data folder per process, removed at the end.
  std::string home = (std::filesystem::temp_directory_path() / ("kavo-test-" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(home);
  setenv("KAVO_HOME", home.c_str(), 1);

  QApplication app(argc, argv);
  kavo::SetFallbackMsgBoxHandler(kavo::test::AnswerWithFirstButton);  // no test may hang on a modal box
  ::testing::InitGoogleTest(&argc, argv);
  kavo::test::InstallFailureNotes();
  // A test whose RTSP test server died says so beside its first failure.
  kavo::test::AddFailureNote([] { return kavo::CRtspTestServer::UnexpectedExits(); });
  int rc = RUN_ALL_TESTS();
  std::error_code ec;
  if (!std::getenv("KAVO_KEEP_TEST_HOME")) std::filesystem::remove_all(home, ec);
  return rc;
}
