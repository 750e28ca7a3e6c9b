#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QLabel>
#include <QLineEdit>
#include <QWidget>

#include <cstdlib>
#include <vector>

#include "sys/AppPaths.h"
#include "sys/DialogService.h"
#include "sys/DlgItems.h"
#include "sys/NetScope.h"
#include "sys/OwnedProcess.h"
#include "sys/SysLog.h"

namespace {

TEST(AppPaths, DataDirFollowsKavoHome) {
  const char* home = std::getenv("KAVO_HOME");
  ASSERT_NE(home, nullptr);
  EXPECT_EQ(kavo::DataDir(), std::string(home) + "/");
  EXPECT_EQ(kavo::DataPath("Config/DevInfo.xml"), std::string(home) + "/Config/DevInfo.xml");
  EXPECT_FALSE(kavo::ExecutablePath().empty());
}

TEST(NetScope, LoopbackScopeAllowsOnly127) {
  setenv("KAVO_NET_SCOPE", "loopback", 1);
  EXPECT_TRUE(kavo::NetScopeAllows("127.0.0.1"));
  EXPECT_TRUE(kavo::NetScopeAllows("127.44.3.2"));
  EXPECT_FALSE(kavo::NetScopeAllows("192.168.1.10"));
  EXPECT_FALSE(kavo::NetScopeAllows("not an address"));
  EXPECT_EQ(kavo::NetScopeBroadcastAddress("255.255.255.255"), "127.255.255.255");
  EXPECT_EQ(kavo::NetScopeMulticastAddress("239.255.255.250"), "127.0.0.1");
  unsetenv("KAVO_NET_SCOPE");
  EXPECT_TRUE(kavo::NetScopeAllows("192.168.1.10"));
  EXPECT_EQ(kavo::NetScopeBroadcastAddress("255.255.255.255"), "255.255.255.255");
  setenv("KAVO_NET_SCOPE", "loopback", 1);
}

TEST(DialogService, TestsAnswerMessageBoxes) {
  QString seen;
  auto previous = kavo::SetMsgBoxHandler([&](const kavo::MsgBoxRequest& r) {
    seen = r.text;
    return r.buttons == kavo::MsgBoxButtons::OkCancel ? kavo::MsgBoxAnswer::Cancel : kavo::MsgBoxAnswer::Ok;
  });
  EXPECT_EQ(kavo::AskUser({nullptr, "", "sure?", kavo::MsgBoxButtons::OkCancel}), kavo::MsgBoxAnswer::Cancel);
  EXPECT_EQ(seen, "sure?");
  kavo::SetMsgBoxHandler(previous);
}

// A box asked for without a caption is shown with the program's title, read
// when the box is asked for (the title is a setting).
TEST(DialogService, ABoxWithoutACaptionGetsTheProgramsTitle) {
  std::vector<QString> captions;
  auto previous = kavo::SetMsgBoxHandler([&](const kavo::MsgBoxRequest& r) {
    captions.push_back(r.caption);
    return kavo::MsgBoxAnswer::Ok;
  });
  QString title = "Kavo";
  kavo::SetDefaultMsgBoxCaption([&] { return title; });
  kavo::AskUser({nullptr, "", "Saved!"});
  title = "Control Room";
  kavo::AskUser({nullptr, QString(), "Saved!"});
  kavo::AskUser({nullptr, "Own caption", "Saved!"});
  kavo::SetDefaultMsgBoxCaption(nullptr);
  kavo::SetMsgBoxHandler(previous);
  EXPECT_EQ(captions, (std::vector<QString>{"Kavo", "Control Room", "Own caption"}));
}

TEST(SysLog, CredentialsNeverReachTheSink) {
  std::string line;
  kavo::SetLogSink([&](int, const std::string& l) { line = l; });
  kavo::SysLog(6, "open %s", "rtsp://admin:secret@127.0.0.1:554/live");
  kavo::SetLogSink(nullptr);
  EXPECT_EQ(line, "open rtsp://***@127.0.0.1:554/live");
  EXPECT_EQ(kavo::RedactUrlCredentials("http://10.0.0.5/onvif"), "http://10.0.0.5/onvif");
}

// A held process gets the signal while it runs; once it has ended, nothing
// is sent, whatever process has its number by then.
TEST(OwnedProcess, SignalsOnlyTheProcessItHolds) {
  auto start = [](const char* seconds) {
    pid_t pid = fork();
    if (pid == 0) {
      execlp("sleep", "sleep", seconds, nullptr);
      _exit(127);
    }
    return pid;
  };
  kavo::OwnedProcess running;
  const pid_t pid = start("30");
  ASSERT_TRUE(running.Hold(pid));
  EXPECT_TRUE(running.SignalAndRelease(SIGTERM));
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  EXPECT_FALSE(running.SignalAndRelease(SIGTERM)) << "released";

  kavo::OwnedProcess ended;
  const pid_t gone = start("0");
  ASSERT_TRUE(ended.Hold(gone));
  ASSERT_EQ(waitpid(gone, &status, 0), gone);
  EXPECT_FALSE(ended.SignalAndRelease(SIGTERM)) << "the process had ended";
}

TEST(DlgItems, ControlsAreFoundByTheirIds) {
  QWidget dialog;
  auto* label = new QLabel(&dialog);
  auto* edit = new QLineEdit(&dialog);
  kavo::SetDlgCtrlID(label, 1004);
  kavo::SetDlgCtrlID(edit, 1003);
  EXPECT_EQ(kavo::GetDlgItem(&dialog, 1003), edit);
  EXPECT_EQ(kavo::GetDlgItem(&dialog, 9), nullptr);
  EXPECT_TRUE(kavo::SetControlText(label, "x"));
  EXPECT_EQ(label->text(), "x");
}

}  // namespace
