// Configuration files and firmware over loopback: byte-identical transfers,
// the end events, progress, a recorder that fails or vanishes half way, and
// the reboot after an upgrade.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/dravik/DravikTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tools/nvrsim/Firmware.h"

using namespace dravik_test;
using kavo::test::ReadFile;
using kavo::test::WriteFile;

namespace {

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// A configuration file of some size, so that it takes several chunks.
std::string BigConfigFile() {
  std::string body;
  // Runs until the body reaches 307200 bytes. The running index makes each item different, so a
  // lost, repeated or swapped chunk shows in the comparison.
  for (int i = 0; body.size() < 300 * 1024; ++i) body += "<Item\r\nIndex=\"" + std::to_string(i) + "\"\r\n/>\r\n";
  return "<?xml version=\"1.0\" encoding=\"gb2312\" ?>\r\n<NvrConfig>\r\n" + body + "</NvrConfig>\r\n";
}

}  // namespace

TEST(DravikTransfer, AnExportedFileIsTheRecordersFileAndAnImportReplacesIt) {
  Bench bench;
  int h = bench.Login();
  ASSERT_GT(h, 0);
  std::string dir = kavo::test::MakeTempDir("export");
  // A 0 means the transfer has started; its end comes as a status event, and the file is read only
  // after that.
  ASSERT_EQ(bench.sdk->GetConfigFile(h, (dir + "Trevo.cfg").c_str()), 0);
  ASSERT_TRUE(bench.log.WaitForStatus(h, DRAVIK_EVENT_DOWNLOAD_DONE));
  EXPECT_EQ(ReadFile(dir + "Trevo.cfg"), bench.sim->State().configFile);
  // The download is written under the .part name, which must be gone once the file is complete.
  EXPECT_FALSE(Exists(dir + "Trevo.cfg.part"));

  std::string big = BigConfigFile();
  WriteFile(dir + "big.cfg", big);
  ASSERT_EQ(bench.sdk->SetConfigFile(h, (dir + "big.cfg").c_str()), 0);
  ASSERT_TRUE(bench.log.WaitForStatus(h, DRAVIK_EVENT_UPLOAD_DONE));
  EXPECT_EQ(bench.sim->State().configFile, big);
  ASSERT_EQ(bench.sdk->GetConfigFile(h, (dir + "again.cfg").c_str()), 0);
  // The log still holds the first download's event, so the second one is awaited with a count of
  // 2.
  ASSERT_TRUE(bench.log.WaitForStatus(h, DRAVIK_EVENT_DOWNLOAD_DONE, 2));
  EXPECT_EQ(ReadFile(dir + "again.cfg"), big);
}

// Failures come in two ways: a local file that cannot be opened is returned by the call at once,
// while a refusal by the recorder or a break on the way arrives as an event.
TEST(DravikTransfer, RefusedOrImpossibleTransfersEndWithTheirFailureAndLeaveNoFile) {
  Bench bench;
  int h = bench.Login();
  ASSERT_GT(h, 0);
  std::string dir = kavo::test::MakeTempDir("refused");
  WriteFile(dir + "notconfig.cfg", "this is no configuration file");
  ASSERT_EQ(bench.sdk->SetConfigFile(h, (dir + "notconfig.cfg").c_str()), 0);
  ASSERT_TRUE(bench.log.WaitForStatus(h, DRAVIK_EVENT_UPLOAD_FAILED));
  std::string before = bench.sim->State().configFile;
  // The refused text must not have replaced the recorder's stored file.
  EXPECT_EQ(before.find("this is no"), std::string::npos);

  EXPECT_EQ(bench.sdk->SetConfigFile(h, (dir + "missing.cfg").c_str()), DRAVIK_E_FILE);
  EXPECT_EQ(bench.sdk->GetConfigFile(h, (dir + "no/such/folder/x.cfg").c_str()), DRAVIK_E_FILE);

  bench.sim->SetFailTransfers(true);
  // A file of several chunks, so that the transfer can fail after part of it has been written.
  bench.sim->EditState([](NvrState& s) { s.configFile = BigConfigFile(); });
  ASSERT_EQ(bench.sdk->GetConfigFile(h, (dir + "out.cfg").c_str()), 0);
  ASSERT_TRUE(bench.log.WaitForStatus(h, DRAVIK_EVENT_DOWNLOAD_FAILED));
  EXPECT_FALSE(Exists(dir + "out.cfg"));
  EXPECT_FALSE(Exists(dir + "out.cfg.part"));
  EXPECT_EQ(bench.sdk->GetConfig(h, 2500), 0) << "the session goes on";
}

// Loses the recorder once in a download and once in an upload. Logins are counted from the start:
// 1 is the test's own, 2 and 3 are the reconnects after each loss.
TEST(DravikTransfer, ARecorderThatVanishesMidTransferFailsItCleanly) {
  Bench bench;
  bench.sdk->SetAutoReconnect(true);
  int h = bench.Login();
  ASSERT_GT(h, 0);
  std::string dir = kavo::test::MakeTempDir("vanish");
  bench.sim->EditState([](NvrState& s) { s.configFile = BigConfigFile(); });
  bench.sim->SetVanishMidTransfer(true);
  ASSERT_EQ(bench.sdk->GetConfigFile(h, (dir + "half.cfg").c_str()), 0);
  ASSERT_TRUE(bench.log.WaitForStatus(h, DRAVIK_EVENT_DOWNLOAD_FAILED));
  EXPECT_FALSE(Exists(dir + "half.cfg"));
  EXPECT_FALSE(Exists(dir + "half.cfg.part"));

  ASSERT_TRUE(bench.log.WaitForStatus(h, DRAVIK_EVENT_LOGIN_OK, 2)) << "reconnected";
  WriteFile(dir + "big.cfg", BigConfigFile());
  // Noted before the upload, to show that a half-received file does not replace the stored one.
  std::string stored = bench.sim->State().configFile;
  ASSERT_EQ(bench.sdk->SetConfigFile(h, (dir + "big.cfg").c_str()), 0);
  ASSERT_TRUE(bench.log.WaitForStatus(h, DRAVIK_EVENT_UPLOAD_FAILED));
  EXPECT_EQ(bench.sim->State().configFile, stored);
  // Switched off before the last download, which has to run to its end on the same handle h.
  bench.sim->SetVanishMidTransfer(false);
  ASSERT_TRUE(bench.log.WaitForStatus(h, DRAVIK_EVENT_LOGIN_OK, 3)) << "back again after the second loss";
  ASSERT_EQ(bench.sdk->GetConfigFile(h, (dir + "whole.cfg").c_str()), 0);
  ASSERT_TRUE(bench.log.WaitForStatus(h, DRAVIK_EVENT_DOWNLOAD_DONE));
  EXPECT_EQ(ReadFile(dir + "whole.cfg"), stored);
}

TEST(DravikTransfer, OneTransferAtATimePerSession) {
  Bench bench;
  int h = bench.Login();
  ASSERT_GT(h, 0);
  // Slows the first transfer, so that it is still running when the next two calls are made.
  bench.sim->SetTransferDelayMs(50);
  bench.sim->EditState([](NvrState& s) { s.configFile = BigConfigFile(); });
  std::string dir = kavo::test::MakeTempDir("busy");
  ASSERT_EQ(bench.sdk->GetConfigFile(h, (dir + "a.cfg").c_str()), 0);
  EXPECT_EQ(bench.sdk->GetConfigFile(h, (dir + "b.cfg").c_str()), DRAVIK_E_BUSY);
  // An upload is turned away as well: downloads and uploads share the session's one place.
  EXPECT_EQ(bench.sdk->SetConfigFile(h, (dir + "a.cfg.part").c_str()), DRAVIK_E_BUSY);
  EXPECT_FALSE(Exists(dir + "a.cfg")) << "not there before it is complete";
  ASSERT_TRUE(bench.log.WaitForStatus(h, DRAVIK_EVENT_DOWNLOAD_DONE));
  EXPECT_TRUE(Exists(dir + "a.cfg"));
}

TEST(DravikTransfer, AnUpgradeReportsProgressRebootsAndComesBackWithTheNewVersion) {
  Bench bench;
  bench.sdk->SetAutoReconnect(true);
  int h = bench.Login();
  ASSERT_GT(h, 0);
  std::string dir = kavo::test::MakeTempDir("upgrade");
  // Random bytes do not compress, so the file takes many chunks.
  std::string body;
  uint32_t x = 7;
  // A linear congruential generator; the unsigned product wraps modulo 2^32. Only the top byte is
  // used, as the low bits repeat after short periods. From 7 the first state is 1025555898, which
  // gives the byte 61. The fixed start makes the same file in each run.
  for (int i = 0; i < 600 * 1024; ++i) body.push_back(static_cast<char>((x = x * 1664525u + 1013904223u) >> 24));
  WriteFile(dir + "fw.gz", MakeFirmware("V4.2.0", body));
  bench.sim->SetTransferDelayMs(20);
  ASSERT_EQ(bench.sdk->Upgrade(h, (dir + "fw.gz").c_str()), 0);
  std::vector<int> seen;
  // Polls for 10 seconds at most and notes a value only when it differs from the last one.
  for (int i = 0; i < 1000 && (seen.empty() || seen.back() < 100); ++i) {
    int p = bench.sdk->GetUpgradeProgress(h);
    if (seen.empty() || seen.back() != p) seen.push_back(p);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), 100);
  EXPECT_GE(seen.size(), 3u) << "progress rose in steps";
  // Neighbours already differ, so this fails only if the progress ever fell.
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_GT(seen[i], seen[i - 1]);
  ASSERT_TRUE(bench.log.WaitForStatus(h, DRAVIK_EVENT_UPLOAD_DONE));
  // Auto-reconnect meets the recorder while it is down, which shows as a failed login before the
  // second good one.
  ASSERT_TRUE(bench.log.WaitForStatus(h, DRAVIK_EVENT_LOGIN_FAILED)) << "the reboot";
  ASSERT_TRUE(bench.log.WaitForStatus(h, DRAVIK_EVENT_LOGIN_OK, 2)) << "logged in again";
  // Leaves only the answer asked for next in the log, so that Answers()[0] is the version text.
  bench.log.Clear();
  ASSERT_EQ(bench.sdk->SystemControl(h, 3000, "RESPONSE_PARAM"), 0);
  ASSERT_TRUE(bench.log.WaitForAnswer(3000));
  EXPECT_NE(bench.log.Answers()[0].text.find("SoftwareVersion=\"V4.2.0\""), std::string::npos);
  // The progress stays at 100 through the reboot and the new login.
  EXPECT_EQ(bench.sdk->GetUpgradeProgress(h), 100);
}

// The version cannot show the reboot here, since it is the same before and after, so the second
// login stands as the proof.
TEST(DravikTransfer, AnUpgradeToTheSameVersionStillReboots) {
  Bench bench;
  bench.sdk->SetAutoReconnect(true);
  int h = bench.Login();
  ASSERT_GT(h, 0);
  std::string dir = kavo::test::MakeTempDir("same");
  WriteFile(dir + "fw.gz", MakeFirmware("V4.1.0", "the same"));
  ASSERT_EQ(bench.sdk->Upgrade(h, (dir + "fw.gz").c_str()), 0);
  ASSERT_TRUE(bench.log.WaitForStatus(h, DRAVIK_EVENT_UPLOAD_DONE));
  ASSERT_TRUE(bench.log.WaitForStatus(h, DRAVIK_EVENT_LOGIN_OK, 2)) << "rebooted and logged in again";
  EXPECT_EQ(bench.sim->State().softwareVersion, "V4.1.0");
  EXPECT_EQ(bench.sim->LoginCount(), 2);
}

TEST(DravikTransfer, ABadFirmwareIsRefusedAndTheRecorderStays) {
  Bench bench;
  int h = bench.Login();
  ASSERT_GT(h, 0);
  std::string dir = kavo::test::MakeTempDir("badfw");
  std::string good = MakeFirmware("V4.3.0", "body");
  // Each case spoils the file in another way: no compression at all, the last 6 bytes missing, and
  // an empty version.
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"not gzip", "plain text, not compressed"},
      {"cut short", good.substr(0, good.size() - 6)},
      {"no version line", MakeFirmware("", "x").substr(0)},
  };
  for (const Case& c : cases) {
    // Without this the failure event of the case before would satisfy the wait below.
    bench.log.Clear();
    WriteFile(dir + "fw.gz", c.bytes);
    // The SDK does not judge the content: the upload starts, and the refusal comes as an event.
    ASSERT_EQ(bench.sdk->Upgrade(h, (dir + "fw.gz").c_str()), 0) << c.name;
    ASSERT_TRUE(bench.log.WaitForStatus(h, DRAVIK_EVENT_UPLOAD_FAILED)) << c.name;
    // A refused upgrade puts the progress back to -1, the same as when none was started.
    EXPECT_EQ(bench.sdk->GetUpgradeProgress(h), -1) << c.name;
  }
  // No case may have caused a reboot or changed the version.
  EXPECT_FALSE(bench.sim->IsDown());
  EXPECT_EQ(bench.sim->State().softwareVersion, "V4.1.0");
}

TEST(DravikTransfer, ARecorderThatNeverComesBackKeepsFailingToReconnect) {
  Bench bench;
  bench.sdk->SetAutoReconnect(true);
  int h = bench.Login();
  ASSERT_GT(h, 0);
  bench.sim->SetNeverReturn(true);
  ASSERT_EQ(bench.sdk->Reboot(h), 0);
  // Three failures show that the SDK keeps trying after the first one.
  ASSERT_TRUE(bench.log.WaitForStatus(h, DRAVIK_EVENT_LOGIN_FAILED, 3));
  EXPECT_TRUE(bench.sim->IsDown());
  // The last event is still a failure, so no login has succeeded since.
  EXPECT_EQ(bench.log.StatusTypes(h).back(), DRAVIK_EVENT_LOGIN_FAILED);
}
