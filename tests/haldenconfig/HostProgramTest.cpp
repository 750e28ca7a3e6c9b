// The shared library as a host process loads it: halden_host against the
// simulated recorder (the container drawn, requests sent, the pop-up path,
// logout at close), and the library's exported symbols.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <set>
#include <sstream>

#include "sdk/dravik/DravikProtocol.h"
#include "sys/MsgTarget.h"
#include "sys/SysLog.h"
#include "tests/haldenconfig/HaldenTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"

using namespace halden_test;
using kavo::test::ChildProcess;

namespace {

// The order is the host program's command line: address, port, user, password. The password can be
// replaced to provoke a refused login.
std::vector<std::string> HostArgs(int port, const char* password = kPassword) {
  return {HALDEN_HOST_PATH, "127.0.0.1", std::to_string(port), kUser, password};
}

// Drives the host by text commands and checks each step twice where it can: by the host's reply
// line and by what the simulated recorder saw. The steps build on one another, from login through
// a second session to logout.
TEST(HostProgramTest, HostShowsTheContainerAgainstTheRecorderAndLogsOutAtClose) {
  auto sim = StartRecorder(4);
  ASSERT_TRUE(sim);
  const std::string port = std::to_string(sim->Port());
  ChildProcess host(HostArgs(sim->Port()));
  EXPECT_EQ(host.ReadUntil("init "), "init 0") << "the login runs on after the connect's answer";
  ASSERT_EQ(host.ReadUntil("show "), "show 1");
  // "init 0" comes before the login is complete, so the recorder's own count is polled.
  ASSERT_TRUE(PumpUntil([&] { return sim->LoginCount() == 1; }));
  ASSERT_TRUE(PumpUntil([&] { return CountRequests(*sim, dravik::kGet, 2500) == 1; })) << "the General page asks";

  const std::string shot = kavo::test::HomeDir() + "host.png";
  host.Send("grab " + shot);
  // Waiting for the reply matters: the picture is loaded from disk straight afterwards.
  ASSERT_EQ(host.ReadUntil("grab"), "grabbed " + shot);
  QImage image(QString::fromStdString(shot));
  ASSERT_EQ(image.size(), QSize(1016, 758));
  if (const char* dir = std::getenv("KAVO_SCREENSHOT_DIR")) image.save(QString(dir) + "/halden_host.png");
  // Gives (108, 79), so the page sample at (500, 300) is read at pixel (608, 379) of the picture
  // and the tree sample at (168, 639).
  const QPoint origin((1016 - 800) / 2, (758 - 600) / 2);  // the window's own size, centred
  EXPECT_EQ(QColor(image.pixel(origin + QPoint(500, 300))), QColor(230, 229, 227)) << "the page area";
  EXPECT_EQ(QColor(image.pixel(origin + QPoint(2, 2))), QColor(230, 229, 227)) << "the container's margin";
  EXPECT_EQ(QColor(image.pixel(origin + QPoint(60, 560))), QColor(Qt::white)) << "the tree";

  host.Send("select 系统信息");
  EXPECT_EQ(host.ReadUntil("selected"), "selected 1");
  EXPECT_TRUE(PumpUntil([&] { return CountRequests(*sim, dravik::kSysCtl, 3000) == 1; }));

  host.Send("reopen 127.0.0.1 " + port + " " + kUser + " " + kPassword);
  EXPECT_EQ(host.ReadUntil("init "), "init 0") << "the old session has ended";
  EXPECT_EQ(host.ReadUntil("show "), "show 1");
  host.Send("windows");
  EXPECT_EQ(host.ReadUntil("windows"), "windows 1");
  // LoginCount adds up over the recorder's life while ConnectionCount is the present number, so 2
  // and 1 together mean that the second login arrived and the first connection is gone.
  EXPECT_TRUE(PumpUntil([&] { return sim->LoginCount() == 2 && sim->ConnectionCount() == 1; }));

  host.Send("close");
  EXPECT_EQ(host.ReadUntil("close"), "close 1");
  EXPECT_TRUE(PumpUntil([&] { return sim->ConnectionCount() == 0; })) << "close logs out";
  // A second close finds nothing open and reports 0.
  host.Send("close");
  EXPECT_EQ(host.ReadUntil("close"), "close 0");
  host.Send("quit");
  EXPECT_EQ(host.Wait(), 0);
}

TEST(HostProgramTest, RefusedLoginLeavesNoSessionAndThePageAsksToLogIn) {
  auto sim = StartRecorder(4);
  ASSERT_TRUE(sim);
  sim->SetRefuseLogin(true);
  ChildProcess host(HostArgs(sim->Port(), "not-the-password"));
  EXPECT_EQ(host.ReadUntil("init "), "init 0");
  EXPECT_EQ(host.ReadUntil("show "), "show 1");
  host.Send("message");
  EXPECT_EQ(host.ReadUntil("message"), "message 设备拒绝了登录：用户名或密码错误") << "the reason, on the screen";
  host.Send("quit");
  EXPECT_EQ(host.Wait(), 0);
  // Counted after the host has exited, so no late request can slip past the check.
  EXPECT_EQ(CountRequests(*sim, dravik::kGet, 2500), 0);
}

// Starts a recorder on a given port, 0 meaning a free one that Port() then reports. Its keys live
// in the given folder, so a different folder gives a recorder with a different certificate.
// Returns null when it cannot start.
std::unique_ptr<CNvrSim> RecorderAt(int port, const std::string& keys, bool impostor) {
  NvrSimOptions options;
  options.channels = 4;
  options.user = kUser;
  options.password = kPassword;
  options.port = port;
  options.keyFolder = keys;
  options.impostor = impostor;
  auto sim = std::make_unique<CNvrSim>(options);
  std::string error;
  return sim->Start(&error) ? std::move(sim) : nullptr;
}

// A host that answers at a recorder's address, takes any login and proves
// nothing, met first or after the operator removed the recorder's pin line:
// its certificate is not pinned, the host's log says which recorder failed
// which check, and the real recorder logs in afterwards.
TEST(HostProgramTest, AnImpostorMetFirstIsNotPinnedAndTheRealRecorderStillLogsIn) {
  // One home serves both rounds, so the second runs with the pin file the first left behind,
  // emptied at the end of the loop.
  const std::string home = kavo::test::MakeTempDir("halden-pins");
  const std::string pins = home + "Config/DevicePins.txt";
  const std::string keys = kavo::test::MakeTempDir("halden-keys");
  for (bool pinRemoved : {false, true}) {
    SCOPED_TRACE(pinRemoved ? "after the pin line was removed" : "first contact");
    auto impostor = RecorderAt(0, keys + "impostor", true);
    ASSERT_TRUE(impostor);
    const int port = impostor->Port();
    // Read before the host starts, so any line added because of the impostor would show as a
    // difference.
    const std::string before = kavo::test::ReadFile(pins);
    ChildProcess host(HostArgs(port), {"KAVO_HOME=" + home});
    EXPECT_EQ(host.ReadUntil("init "), "init 0");
    EXPECT_NE(host.ReadUntil("recorder 127.0.0.1:" + std::to_string(port) + " failed the password proof check"), "")
        << host.Output();
    EXPECT_EQ(kavo::test::ReadFile(pins), before) << "the impostor's certificate was not pinned";
    host.Send("message");
    EXPECT_EQ(host.ReadUntil("message"), "message 该地址上的主机接受了登录却无法证明它知道密码（不是该设备），已拒绝")
        << "the reason, on the screen";
    // The refusal comes before the page has asked for anything.
    EXPECT_EQ(impostor->Requests().size(), 0u);
    // Frees the port: the real recorder must answer at the same address and port, since the pin
    // line is keyed by both.
    impostor.reset();

    auto real = RecorderAt(port, keys + "real", false);
    ASSERT_TRUE(real);
    // The same host process logs in again, which shows that the refusal left nothing behind that
    // blocks the address.
    host.Send(std::string("reopen 127.0.0.1 ") + std::to_string(port) + " " + kUser + " " + kPassword);
    EXPECT_EQ(host.ReadUntil("init "), "init 0") << host.Output();
    EXPECT_TRUE(PumpUntil([&] { return real->LoginCount() == 1; })) << host.Output();
    // Polled, because the pin may reach the file after the recorder has counted the login. The
    // space after the port makes it a whole match: 4100 would otherwise also be found in 41001.
    EXPECT_TRUE(PumpUntil([&] {
      return kavo::test::ReadFile(pins).find("dravik:127.0.0.1:" + std::to_string(port) + " ") != std::string::npos;
    })) << "pinned once it proved the password";
    host.Send("quit");
    EXPECT_EQ(host.Wait(), 0);
    // The operator removes the recorder's line, as the log tells them to
    // when a recorder was replaced.
    kavo::test::WriteFile(pins, "");
  }
}

// And one with another certificate at a pinned recorder's address: refused
// before any login leaves, the pin kept, the reason in the host's log.
TEST(HostProgramTest, AnotherCertificateAtAPinnedRecordersAddressIsRefusedAndLogged) {
  const std::string home = kavo::test::MakeTempDir("halden-pinned");
  const std::string keys = kavo::test::MakeTempDir("halden-pinned-keys");
  auto real = RecorderAt(0, keys + "real", false);
  ASSERT_TRUE(real);
  const int port = real->Port();
  {
    // The block ends this host before the recorder is replaced; its successor starts afresh and
    // knows the recorder by the pin file alone.
    ChildProcess host(HostArgs(port), {"KAVO_HOME=" + home});
    ASSERT_EQ(host.ReadUntil("init "), "init 0") << host.Output();
    ASSERT_TRUE(PumpUntil([&] { return real->LoginCount() == 1; })) << host.Output();
    host.Send("quit");
    ASSERT_EQ(host.Wait(), 0);
  }
  real.reset();
  const std::string pinned = kavo::test::ReadFile(home + "Config/DevicePins.txt");
  // Without a stored pin the next contact would be a first one and the test would prove nothing.
  ASSERT_FALSE(pinned.empty());
  // Same port, user and password as before, so the certificate is the one thing that can cause the
  // refusal.
  auto other = RecorderAt(port, keys + "other", false);
  ASSERT_TRUE(other);
  ChildProcess host(HostArgs(port), {"KAVO_HOME=" + home});
  EXPECT_EQ(host.ReadUntil("init "), "init 0");
  EXPECT_NE(host.ReadUntil("dravik:127.0.0.1:" + std::to_string(port) + " failed the certificate check"), "")
      << host.Output();
  EXPECT_EQ(kavo::test::ReadFile(home + "Config/DevicePins.txt"), pinned);
  EXPECT_EQ(other->LoginCount(), 0);
  host.Send("message");
  // rfind with position 0 tests for a prefix, as the message may go on after these words.
  EXPECT_EQ(host.ReadUntil("message").rfind("message 该设备的证书与以前记下的不同", 0), 0u)
      << "the reason, on the screen";
  host.Send("quit");
  EXPECT_EQ(host.Wait(), 0);
}

// The program offers its log to the libraries it opens under the name they
// look for.
TEST(LibraryExportsTest, TheProgramExportsItsLogForTheLibraries) {
  int status = -1;
  const std::string out = kavo::test::RunCommand(std::string("nm -D --defined-only ") + KAVO_PATH, &status);
  ASSERT_EQ(status, 0) << out;
  // " T " marks a defined global function in nm's output; with the newline behind it the name must
  // match whole, so a longer name starting alike does not pass.
  EXPECT_NE(out.find(std::string(" T ") + kavo::kHostLogSymbol + "\n"), std::string::npos);
}

TEST(LibraryExportsTest, OnlyTheSixEntryPointsAreExported) {
  int status = -1;
  const std::string out = kavo::test::RunCommand(std::string("nm -D --defined-only ") + HALDEN_LIBRARY_PATH, &status);
  ASSERT_EQ(status, 0) << out;
  std::set<std::string> names;
  std::istringstream lines(out);
  // Each line reads as address, type and name. A line with fewer fields leaves the name empty and
  // is skipped.
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string address, type, name;
    fields >> address >> type >> name;
    if (!name.empty()) names.insert(name);
  }
  // Comparing whole sets fails for an additional export as well as for a lost one.
  EXPECT_EQ(names, (std::set<std::string>{"DllPreTranslateMessage", "Halden_CloseDlgByKavo", "Halden_ConfigInitKavo",
                                          "Halden_LoadLanguage", "Halden_MoveWindow", "Halden_ShowConfigByKavo"}));
}

}  // namespace
