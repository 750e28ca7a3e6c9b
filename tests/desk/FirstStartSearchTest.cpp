// The first start with an empty device list, as the operator meets it: the
// program searches the LAN (devsim's devices on loopback), counts down, and
// its box says what it found and why a found device was not added: one that
// refused the factory login, one that never answered it.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/desk/DemoRecorderDesk.h"
#include "tests/desk/Desk.h"
#include "tests/desk/KavoOnDesk.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace kavo::desk;

// A control port that takes connections and never says a word.
class SilentPort {
 public:
  explicit SilentPort(const char* address) {
    m_fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, address, &a.sin_addr);
    socklen_t length = sizeof a;
    if (m_fd < 0 || bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(m_fd, 8) != 0 ||
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &length) != 0)
      return;
    m_port = ntohs(a.sin_port);
  }
  ~SilentPort() {
    if (m_fd >= 0) close(m_fd);
  }
  int Port() const { return m_port; }

 private:
  int m_fd = -1;
  int m_port = 0;
};

constexpr const char* kFarAddress = "127.0.1.24";  // outside the program's /24 (127.0.0.1)

class FirstStartSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(desk.Ready(&why)) << why;
    ASSERT_GT(silent.Port(), 0);
  }

  // One camera on the factory login, one with a password of its own, one
  // whose control port never answers; with `farDevice` one more on the
  // factory login in another network segment.
  void StartDevices(bool farDevice) {
    const std::string config = kavo::test::MakeTempDir("first-start-devsim") + "devsim.ini";
    std::string devices =
        "[search]\nport = 0\n"
        "[device gate]\nkind = ipc\naddress = 127.0.0.21\nport = 0\nserial = GATE0001\n"
        "[device own]\nkind = ipc\naddress = 127.0.0.22\nport = 0\nserial = OWN00001\n"
        "password = changed-Pw1\n"
        "[device mute]\nkind = ipc\naddress = 127.0.0.23\nport = 0\nserial = MUTE0001\n"
        "answer_control_port = " +
        std::to_string(silent.Port()) + "\n";
    if (farDevice)
      devices += std::string("[device far]\nkind = ipc\naddress = ") + kFarAddress +
                 "\nport = 0\nserial = FAR00001\nnetmask = 255.255.255.0\ngateway = 127.0.1.1\n";
    kavo::test::WriteFile(config, devices);
    simulator = std::make_unique<kavo::test::ChildProcess>(
        std::vector<std::string>{DEVSIM_PATH, "--config", config, "--journal", "-"});
    const std::string search = simulator->ReadUntil("devsim: search port ");
    searchPort = std::atoi(search.substr(search.rfind(' ') + 1).c_str());
    ASSERT_GT(searchPort, 0) << simulator->Output();
    ASSERT_NE(simulator->ReadUntil("ready"), "") << simulator->Output();
  }

  // Kavo's first start in English with an empty device list: the search's
  // count-down shows.
  void StartKavoAndSeeTheCountDown() {
    kavo.WriteConfig("DevInfo.xml", DevInfoWith(""));
    kavo.WriteConfig("Recover.xml", RecoverFor({}));
    kavo.SetLanguage("English");
    ASSERT_TRUE(kavo.Start({"autologin"}, {"KAVO_FINDRA_PORT=" + std::to_string(searchPort)}));
    ASSERT_TRUE(kavo.WaitForMainWindow()) << kavo.Log();
    bool counting = false;
    for (int look = 0; look < 120 && !counting; ++look) {
      for (const Control& c : desk.Controls(KavoOnDesk::App()))
        counting = counting || c.name.rfind("Searching for devices, please wait...", 0) == 0;
      if (!counting) std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    ASSERT_TRUE(counting) << "no count-down\n" << kavo.Log();
  }

  std::function<void()> ScreenshotTo(const std::string& name) {
    return [this, name] { desk.Screenshot().SavePng("/tmp/desk-first-start-" + name + ".png"); };
  }

  SilentPort silent{"127.0.0.23"};
  Desk desk;
  std::unique_ptr<kavo::test::ChildProcess> simulator;
  int searchPort = 0;
  KavoOnDesk kavo{desk};
};

// Each device of this network segment has its own line, the reason named.
void ExpectTheReasons(const std::string& told) {
  EXPECT_NE(told.find("127.0.0.22: Wrong user name or password"), std::string::npos) << told;
  EXPECT_NE(told.find("127.0.0.23: The device did not answer"), std::string::npos) << told;
  EXPECT_EQ(told.find("127.0.0.22: The device did not answer"), std::string::npos) << told;
}

TEST_F(FirstStartSearch, TheBoxTellsARefusedLoginFromASilentDevice) {
  StartDevices(false);
  StartKavoAndSeeTheCountDown();
  ASSERT_FALSE(HasFatalFailure());
  const std::string told = desk.AnswerMessage(KavoOnDesk::App(), 60, ScreenshotTo("reasons"));
  std::printf("the box said:\n%s\n", told.c_str());
  ASSERT_NE(told, "") << kavo.Log();
  ExpectTheReasons(told);
  EXPECT_EQ(told.find("127.0.0.21"), std::string::npos) << "the added camera is no failure\n" << told;
  EXPECT_EQ(0, kavo.Stop());
}

// With a device in another network segment the first box asks to move it;
// before it asks, it names every device found and what came of it. "No"
// leaves the far device where it is, and it is added at its address.
TEST_F(FirstStartSearch, TheQuestionAboutAnotherSegmentNamesWhatWasFoundFirst) {
  StartDevices(true);
  StartKavoAndSeeTheCountDown();
  ASSERT_FALSE(HasFatalFailure());
  const std::string asked = desk.AnswerMessageWith(KavoOnDesk::App(), "No", 60, ScreenshotTo("question"));
  std::printf("the question said:\n%s\n", asked.c_str());
  const size_t question = asked.find("Change their IP addresses?");
  ASSERT_NE(question, std::string::npos) << asked;
  EXPECT_NE(asked.find("127.0.0.21: Added"), std::string::npos) << asked;
  EXPECT_LT(asked.find(std::string(kFarAddress) + ": In another network segment"), question) << asked;
  ExpectTheReasons(asked.substr(0, question));
  // The far device takes the factory login: nothing more to tell.
  EXPECT_EQ(desk.AnswerMessage(KavoOnDesk::App(), 5), "");
  EXPECT_EQ(0, kavo.Stop());
  const std::string listed = kavo::test::ReadFile(kavo.Home() + "Config/DevInfo.xml");
  EXPECT_NE(listed.find("127.0.0.21"), std::string::npos);
  EXPECT_NE(listed.find(kFarAddress), std::string::npos) << "the far device was not added after \"No\"";
  EXPECT_EQ(listed.find("127.0.0.22"), std::string::npos);
}

}  // namespace
