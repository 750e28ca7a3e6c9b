/*
 * Runs the real kavoctl program as a separate process on a temporary data folder and judges it by
 * its output, exit status and the files it leaves. The commands covered are init, dump and
 * roundtrip, which loads the configuration and saves it again. Fixture files supply hand-made data
 * with known passwords, so the tests can also prove that these appear in neither the dump, the
 * saved files nor the log. A local UDP listener receives the log copies of the child process.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/corefiles/CoreFilesSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using kavo::test::ReadFile;
using kavo::test::RunCommand;
using kavo::test::WriteFile;

class ConfigCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    home = kavo::test::MakeTempDir("cli-home");
    config = home + "Config/";
  }
  // Runs kavoctl on this test's folder; its log copies go to a private port.
  std::string Kavoctl(const std::string& op, int* status = nullptr) {
    // The shell gets the port as a variable for this one command. Error output is merged in, so an
    // unexpected message breaks the exact comparisons. The folder is not quoted and must contain
    // no blanks.
    return RunCommand("KAVO_LOG_PORT=" + std::to_string(sink.port()) + " " + KAVOCTL_PATH + " config " + op +
                          " --home " + home + " 2>&1",
                      status);
  }
  void WriteFixtures() {
    std::filesystem::create_directories(config);
    WriteFile(config + "UserInfo.xml", kavo::test::UserInfoFixture());
    WriteFile(config + "DevInfo.xml", kavo::test::DevInfoFixture());
    WriteFile(config + "RecInfo.xml", kavo::test::RecInfoFixture());
    WriteFile(config + "Recover.xml", kavo::test::RecoverFixture());
  }
  void CheckFilesAreWellFormedGbk() {
    for (const char* f : {"UserInfo.xml", "DevInfo.xml", "RecInfo.xml", "Recover.xml"}) {
      // Starts at -1 so that a command that never reported a status cannot pass for a success.
      int status = -1;
      RunCommand(std::string(XMLLINT) + " --noout " + config + f + " 2>&1", &status);
      EXPECT_EQ(status, 0) << f;
      // The files declare gb2312 but are checked as GBK, which contains it and has more
      // characters.
      RunCommand(std::string(ICONV) + " -f GBK -t UTF-8 " + config + f + " > /dev/null 2>&1", &status);
      EXPECT_EQ(status, 0) << f;
      // Searching backwards from position 0 can match just at the start, so this tests for a
      // prefix.
      EXPECT_EQ(ReadFile(config + f).rfind("<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n", 0), 0u) << f;
    }
  }
  kavo::test::UdpListener sink;
  std::string home, config;
};

TEST_F(ConfigCommands, InitCreatesTheDefaultFilesOnce) {
  int status = -1;
  EXPECT_EQ(Kavoctl("init", &status),
            "created UserInfo.xml\ncreated DevInfo.xml\ncreated RecInfo.xml\ncreated Recover.xml\n");
  EXPECT_EQ(status, 0);
  CheckFilesAreWellFormedGbk();
  EXPECT_EQ(ReadFile(config + "RecInfo.xml"), "<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n<RecInfo />\n");
  // A second init finds the files and must not overwrite what the user has changed since.
  EXPECT_EQ(Kavoctl("init"), "kept UserInfo.xml\nkept DevInfo.xml\nkept RecInfo.xml\nkept Recover.xml\n");
}

TEST_F(ConfigCommands, DumpShowsEverythingReadableAndNoPassword) {
  WriteFixtures();
  int status = -1;
  const std::string out = Kavoctl("dump", &status);
  EXPECT_EQ(status, 0);
  // The fragments are searched for one by one, so their order is not checked. A stored password
  // shows as "(set)", and an empty group or login as nothing after the equals sign.
  for (const char* expected :
       {"settings: Title=Kavo DispInfo=欢迎使用 AutoSwitchStream=1 DefDisplayMode=16 FullDisp=0 LoginType=0 "
        "ExitConfirm=1 BufferCount=12 BufferTick=300 AutoLogin=0 AlarmAudio=1 SyncTime=1/120/5\n",
        "  张三 server=127.0.0.1:8000 save=1 last=0\n", "  张三 group=值班 role=操作员 desc=夜班\n",
        "  操作员 SurPTZ=1 Record=0 Alarm=1 PTZ=1 UserManager=0 HighLeve=0\n", "  一楼\n",
        "  [IPC] 大门摄像机 id=127.0.0.5 ip=127.0.0.5 group=一楼 login=admin password=(set) online=1\n",
        "    alarm link 8: type=9 on=1 cause=3 time=80 voice=/声音/报警8.wav\n",
        "  [NVR] 录像机 id=127.0.0.9 ip= group= login= password=(set) online=1 channels=4\n", "    channel 4: 通道4\n",
        "  白天录像 on=1 start=0 type=1 days=30 path1=/录像/一\n", "    member 通道2 (127.0.0.9)\n",
        "    slot 1 day=8 08:00:00-18:30:00\n", "  admin: window 0 monitor 1 mode 9 通道1 (127.0.0.9)\n",
        "  张三: window 1 monitor 0 mode 4 大门摄像机 (127.0.0.5)\n"})
    EXPECT_NE(out.find(expected), std::string::npos) << expected << "\nin:\n" << out;
  // Both passwords are in the device fixture, so their absence means that the dump hides them.
  EXPECT_EQ(out.find("门口密码1"), std::string::npos);
  EXPECT_EQ(out.find("nvr-pass"), std::string::npos);
}

TEST_F(ConfigCommands, RoundTripKeepsTheDataAndSettlesAfterTheFirstSave) {
  WriteFixtures();
  // Taken before the first save, as the reference for the comparison after two round trips.
  const std::string before = Kavoctl("dump");

  int status = -1;
  EXPECT_EQ(Kavoctl("roundtrip", &status),
            "UserInfo.xml changed\nDevInfo.xml changed\nRecInfo.xml changed\nRecover.xml unchanged\n")
      << "hand-made files are rewritten in the program's own layout";
  EXPECT_EQ(status, 0);
  CheckFilesAreWellFormedGbk();
  std::string devInfo = ReadFile(config + "DevInfo.xml");
  EXPECT_EQ(devInfo.find(kavo::test::Gbk("门口密码1")), std::string::npos) << "passwords are stored protected";
  EXPECT_EQ(devInfo.find("nvr-pass"), std::string::npos);
  EXPECT_EQ(ReadFile(config + "Recover.xml"), kavo::test::RecoverFixture()) << "the main window's file";

  // Joins the three rewritten files into one text. The second round trip must reproduce it byte
  // for byte, or saving would alter the files on every run.
  const std::string files = ReadFile(config + "UserInfo.xml") + devInfo + ReadFile(config + "RecInfo.xml");
  EXPECT_EQ(Kavoctl("roundtrip"),
            "UserInfo.xml unchanged\nDevInfo.xml unchanged\nRecInfo.xml unchanged\nRecover.xml unchanged\n");
  EXPECT_EQ(ReadFile(config + "UserInfo.xml") + ReadFile(config + "DevInfo.xml") + ReadFile(config + "RecInfo.xml"),
            files);
  // The channels were saved offline (they always load so); all else is as it was.
  std::string after = Kavoctl("dump");
  EXPECT_EQ(after, before);

  // The log lies beside the configuration in the same home folder, so the child process must have
  // followed the given path.
  const std::string log = ReadFile(home + "Kavo-Log/clientlog.txt");
  EXPECT_NE(log.find("  ==================================Start Kavo2================================="),
            std::string::npos);
  EXPECT_EQ(log.find("nvr-pass"), std::string::npos);
  EXPECT_FALSE(sink.Received().empty()) << "the other process's log copies arrived on the private port";
}

TEST_F(ConfigCommands, DamagedFilesAreKeptAsideAndTheDefaultsLoad) {
  std::filesystem::create_directories(config);
  // Cutting the text at 500 bytes leaves elements open, so the file cannot be parsed. The other
  // file lacks its closing tags.
  WriteFile(config + "DevInfo.xml", kavo::test::DevInfoFixture().substr(0, 500));
  WriteFile(config + "RecInfo.xml", "<RecInfo><RecScheme>");
  int status = -1;
  std::string out = Kavoctl("dump", &status);
  EXPECT_EQ(status, 0);
  // The two headings follow each other directly, so both lists are empty. The status stays 0:
  // damaged files do not make the command fail.
  EXPECT_NE(out.find("devices:\nstrategies:\n"), std::string::npos) << out;
  int aside = 0;
  for (const auto& e : std::filesystem::directory_iterator(config))
    aside += e.path().filename().string().find(".bad-") != std::string::npos;
  // One renamed copy for each damaged file. The files that are merely missing are not set aside.
  EXPECT_EQ(aside, 2);
  EXPECT_NE(ReadFile(home + "Kavo-Log/clientlog.txt").find("Config file DevInfo.xml cannot be parsed"),
            std::string::npos);
}

}  // namespace
