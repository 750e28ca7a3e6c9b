/*
 * Runs the program's start and exit against a throwaway data folder and checks the files, globals
 * and log lines they leave. AppInit loads or creates the configuration and registers the
 * components; AppExit saves, releases the strategies and closes the log. The remaining tests take
 * single steps of that path: component registration, language, vendor number and automatic start.
 * Results travel through global variables and the registry store, so the fixture resets them
 * before a test and removes the installed fakes afterwards.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>

#include "core/AppInit.h"
#include "core/AppUtils.h"
#include "core/AutoStartEntry.h"
#include "core/CRegistry.h"
#include "core/ComponentLoader.h"
#include "core/GlobalLists.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "sys/RegistryStore.h"
#include "sys/TextCodec.h"
#include "tests/corefiles/CoreFilesSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using kavo::test::Gbk;
using kavo::test::ReadFile;

const std::string kMachine = "HKEY_LOCAL_MACHINE\\";

// Writes to the store directly, so the code under test meets a value it did not write itself. The
// key is created first because it may not exist yet.
void SetMachineValue(const char* key, const char* name, const std::string& value) {
  kavo::RegistryStore::CreateKey(kMachine + key);
  kavo::RegistryStore::WriteValue(kMachine + key, name, value);
}

// Lines of the log without their time stamps.
std::vector<std::string> LogMessages(const std::string& text) {
  std::vector<std::string> lines;
  // The first 29 characters of a line are the time stamp and its spacing, so 29 is added to the
  // start and taken off the length. A line must be at least that long, or the unsigned subtraction
  // wraps. Text after the last newline is ignored.
  for (size_t pos = 0, nl; (nl = text.find('\n', pos)) != std::string::npos; pos = nl + 1)
    lines.push_back(text.substr(pos + 29, nl - pos - 29));
  return lines;
}

class AppInitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kavo::test::FreshStart();
    // A fixed size keeps the screen globals and the logged size line the same on any machine, with
    // or without a display.
    SetScreenSizeSource([](int& w, int& h) {
      w = 1920;
      h = 1080;
      return true;
    });
  }
  void TearDown() override {
    CloseLog();
    SetScreenSizeSource(nullptr);
    // Tests install loaders that live on their own stack, so the pointer must not stay set for the
    // next test.
    SetComponentLoader(nullptr);
  }
};

TEST_F(AppInitTest, FirstStartInAnEmptyFolderThenExit) {
  kavo::test::UdpListener sink;
  // Sends the log copies to a private port, where they are counted at the end.
  SetLogViewer("127.0.0.1", sink.port());
  // A value AppInit has to overwrite; finding 10 later shows that it was really set.
  g_nSyncTimeDiff = 99;
  AppInit();
  const std::string config = kavo::test::HomeDir() + "Config/";
  EXPECT_TRUE(std::filesystem::exists(config + "UserInfo.xml"));
  EXPECT_TRUE(std::filesystem::exists(config + "DevInfo.xml"));
  EXPECT_TRUE(std::filesystem::exists(config + "RecInfo.xml"));
  EXPECT_FALSE(std::filesystem::exists(config + "Recover.xml")) << "read by the main window, not here";
  EXPECT_EQ(g_nSyncTimeDiff, 10);
  EXPECT_EQ(g_nSyncTimeInterval, 60);
  ASSERT_EQ(g_lstUserInfo.size(), 1u);
  EXPECT_STREQ(g_lstUserInfo.front().UserName, "admin");
  ASSERT_EQ(g_lstDevGroupInfo.size(), 1u);
  EXPECT_STREQ(g_lstDevGroupInfo.front().GroupName, "Default");
  EXPECT_TRUE(g_lstDevInfo.empty());
  EXPECT_TRUE(g_lstRecSchemeInfo.empty());
  EXPECT_EQ(g_nScreenWidth, 1920);
  EXPECT_EQ(g_nScreenHeight, 1080);
  EXPECT_EQ(g_nMainWndHeight, 1080);

  // The list holds raw pointers and takes over this object: AppExit frees it, and nothing here
  // does.
  g_lstRecSchemeInfo.push_back(new RecSchemeInfo);
  // The closing log line quotes this name.
  std::snprintf(g_szCurUserName, sizeof g_szCurUserName, "%s", "admin");
  AppExit();
  EXPECT_TRUE(g_lstRecSchemeInfo.empty()) << "no null entries are left behind";
  EXPECT_FALSE(IsLogOpen());
  EXPECT_NE(ReadFile(config + "RecInfo.xml").find("<RecScheme>"), std::string::npos);
  // Locking the global mutex shows that AppExit neither destroyed it nor left it held by another
  // thread.
  std::unique_lock<std::recursive_mutex> stillUsable(g_csDevInfo);

  // The whole log in order. No loader is installed and no component is linked in, so all six
  // libraries fail to load, and the start still goes on.
  const std::vector<std::string> expected = {
      "==================================Start Kavo2=================================",
      "LoadLibrary mirtel failed.",
      "LoadLibrary Pulvex failed.",
      "LoadLibrary Corda failed.",
      "LoadLibrary Findra failed.",
      "LoadLibrary Rewo failed.",
      "LoadLibrary Flowen failed.",
      "Get screen size: width=1920, height=1080",
      "AppInit: Get device info...",
      "AppInit: Get device info...",
      "AppInit: Get Device Info, load xml file OK, parse filed.",
      "AppInit: Get record info...",
      "Prepare Exit: begin release RecSchemeInfo list ",
      "====================================End Kavo2 (USERS:admin)=================================",
  };
  EXPECT_EQ(LogMessages(ReadFile(kavo::test::HomeDir() + "Kavo-Log/clientlog.txt")), expected);
  EXPECT_EQ(sink.WaitFor(expected.size()).size(), expected.size());
}

// A data folder the first start makes, its configuration folder and the
// files holding password digests and device logins are the user's alone.
TEST_F(AppInitTest, TheDataFolderAndItsConfigurationArePrivate) {
  // This folder does not exist yet, so AppInit has to create it and its permissions are the
  // program's own choice.
  const std::string home = kavo::test::HomeDir() + "fresh-home/";
  // Copied into a string because setenv may invalidate the pointer getenv returned. The variable
  // must already be set.
  const std::string previous = std::getenv("KAVO_HOME");
  setenv("KAVO_HOME", home.c_str(), 1);
  AppInit();
  g_lstDevInfo.push_back(MakeZeroDevInfo());
  AppExit();
  auto mode = [](const std::string& path) {
    struct stat st {};
    // A missing file gives -1, which matches no expected mode, so the check also proves that the
    // file exists.
    return stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
  };
  EXPECT_EQ(mode(home), 0700);
  EXPECT_EQ(mode(home + "Config"), 0700);
  for (const char* file : {"UserInfo.xml", "DevInfo.xml", "RecInfo.xml"})
    EXPECT_EQ(mode(home + "Config/" + file), 0600) << file;
  // The environment outlives the test, so the old folder is restored before the state is reset.
  setenv("KAVO_HOME", previous.c_str(), 1);
  kavo::test::FreshStart();
}

TEST_F(AppInitTest, ExitAfterACloudLoginDoesNotWriteTheDevices) {
  AppInit();
  const std::string devInfo = kavo::test::HomeDir() + "Config/DevInfo.xml";
  // Read after AppInit, which creates the file, and before the cloud device enters the list.
  const std::string before = ReadFile(devInfo);
  DevInfo cloud = MakeZeroDevInfo();
  kavo::CopyField(cloud.DevName, "cloud-cam");
  g_lstDevInfo.push_back(cloud);
  // Marks the session as a cloud login. The device in memory must then not reach the local file,
  // which stays the same byte for byte.
  g_nLoginType = 1;
  AppExit();
  EXPECT_EQ(ReadFile(devInfo), before);
}

// Records what is asked and fails the way it is told to.
class FakeLoader : public IComponentLoader {
 public:
  std::map<std::string, int> failAt;  // 1 load, 2 export, 3 registration (negative result)
  std::vector<std::string> calls;
  bool Load(const std::string& lib) override {
    calls.push_back("load " + lib);
    // Looking up a library that was not configured inserts 0, which means success at every step.
    return failAt[lib] != 1;
  }
  RegisterEntry FindRegisterEntry(const std::string& lib) override {
    if (failAt[lib] == 2) return nullptr;
    // The returned function keeps a pointer to this loader, so the loader must outlive it.
    return [this, lib] {
      calls.push_back("register " + lib);
      return failAt[lib] == 3 ? -2147467259L : 0L;
    };
  }
  void Unload(const std::string& lib) override { calls.push_back("unload " + lib); }
};

TEST_F(AppInitTest, ComponentRegistrationLogsEachFailureAndGoesOn) {
  // The two arrays run in parallel: file names for loading, and the names the log uses. They are
  // not derived from each other, as "mirtel" is lower case in the log.
  const char* libs[] = {"Mirtel.dll", "Pulvex.dll", "Corda.dll", "Findra.dll", "Rewo.dll", "Flowen.dll"};
  const char* names[] = {"mirtel", "Pulvex", "Corda", "Findra", "Rewo", "Flowen"};
  // Goes through all 18 pairs of failing step and library, with a new loader for each so that no
  // recorded call carries over.
  for (int step = 1; step <= 3; ++step) {
    for (int failing = 0; failing < 6; ++failing) {
      FakeLoader loader;
      loader.failAt[libs[failing]] = step;
      SetComponentLoader(&loader);
      kavo::test::LogCapture log;
      RegisterActiveXCtrls();
      std::string n = names[failing];
      const std::string message = step == 1   ? "LoadLibrary " + n + " failed."
                                  : step == 2 ? "get " + n + " dllregister proc address failed."
                                              : n + " dllregister failed.";
      EXPECT_EQ(LogMessages(log.Text()), std::vector<std::string>{message});
      int registered = 0;
      for (const std::string& c : loader.calls) registered += c.rfind("register ", 0) == 0;
      // A call that returns a failure was still made, so step 3 counts 6. With a failed load or a
      // missing export it never happens, which leaves 5.
      EXPECT_EQ(registered, step == 3 ? 6 : 5) << "one failure does not stop the others";
    }
  }
  FakeLoader all;
  SetComponentLoader(&all);
  RegisterActiveXCtrls();
  // A library is loaded, registered and unloaded before the next one is touched.
  EXPECT_EQ(all.calls.front(), "load Mirtel.dll");
  EXPECT_EQ(all.calls[1], "register Mirtel.dll");
  EXPECT_EQ(all.calls[2], "unload Mirtel.dll");
  EXPECT_EQ(all.calls.back(), "unload Flowen.dll");
}

TEST_F(AppInitTest, LinkedComponentsRegisterWhenTheyCanBeCreated) {
  // With no loader installed, registration falls back on this table. A result of 0 passes
  // silently, a negative one is a failed registration, a null function is a missing export, and a
  // library never added counts as not loaded.
  CLinkedComponents& linked = CLinkedComponents::Instance();
  linked.Add("Mirtel.dll", [] { return 0L; });
  linked.Add("Pulvex.dll", [] { return -1L; });
  linked.Add("Corda.dll", nullptr);
  kavo::test::LogCapture log;
  RegisterActiveXCtrls();
  // The table is a single shared object, so its entries would otherwise reach later tests.
  linked.Clear();
  EXPECT_EQ(LogMessages(log.Text()),
            (std::vector<std::string>{"Pulvex dllregister failed.", "get Corda dllregister proc address failed.",
                                      "LoadLibrary Findra failed.", "LoadLibrary Rewo failed.",
                                      "LoadLibrary Flowen failed."}));
}

TEST_F(AppInitTest, LanguageSetting) {
  const struct {
    const char* value;
    int language;
  } cases[] = {{"", 0},
               {"English", 1},
               {"Simplified Chinese", 0},
               {"Traditional Chinese", 2},
               {"Russian", 3},
               {"Turkish", 5},
               {"German", 0},
               {"english", 0}};
  // 7 is not a result of any case, so a setting that was not written would show up. It is set
  // again before each read.
  g_nLanguage = 7;
  ReadLanguageSetting();
  EXPECT_EQ(g_nLanguage, 0) << "no key: empty";
  for (const auto& c : cases) {
    SetMachineValue(kUninstallKey, "Language", c.value);
    g_nLanguage = 7;
    ReadLanguageSetting();
    EXPECT_EQ(g_nLanguage, c.language) << c.value;
  }
}

TEST_F(AppInitTest, VendorNumberIsUpperCasedAndLeftAloneWhenAbsent) {
  char buf[64] = "keep";
  ReadVendorNumber(buf, sizeof buf);
  EXPECT_STREQ(buf, "keep");
  // The second byte of a GBK character can have the value of a lower-case letter, so converting
  // byte by byte could turn it into another character.
  SetMachineValue(kVendorKey, "Number", "ab12" + Gbk("号码") + "x");
  ReadVendorNumber(buf, sizeof buf);
  EXPECT_EQ(std::string(buf), "AB12" + Gbk("号码") + "X") << "double-byte characters are left as they are";
}

TEST_F(AppInitTest, AutoRunSettingAndRegistration) {
  g_nAutoLogin = 0;
  g_bAutoRun = TRUE;
  ReadAutoRunSetting();
  EXPECT_EQ(g_bAutoRun, FALSE) << "no value";
  // An empty value is treated like a missing one: automatic start is off.
  SetMachineValue(kRunKey, "Kavo", "");
  g_bAutoRun = TRUE;
  ReadAutoRunSetting();
  EXPECT_EQ(g_bAutoRun, FALSE);
  EXPECT_EQ(g_nAutoLogin, 0) << "an empty value leaves the automatic login alone";

  SetAutoRun();
  CRegistry reg(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenReadOnly(HKEY_LOCAL_MACHINE, kRunKey));
  std::string value;
  ASSERT_TRUE(reg.ReadString("Kavo", value));
  EXPECT_EQ(value, GetModuleFilePath()) << "the real program file, never a name taken from a file";
  // Turning automatic start on writes two places, the registry value and the desktop entry, and
  // both must name the running program.
  EXPECT_EQ(ReadFile(AutoStartEntryPath()), BuildAutoStartEntry(GetModuleFilePath()));
  ReadAutoRunSetting();
  EXPECT_EQ(g_bAutoRun, TRUE);
  EXPECT_EQ(g_nAutoLogin, 1) << "a program started with the session logs in by itself";

  DeleteAutoRun();
  // The key opened earlier is still usable and sees the deletion at once.
  EXPECT_FALSE(reg.ReadString("Kavo", value));
  EXPECT_FALSE(std::filesystem::exists(AutoStartEntryPath()));
  ReadAutoRunSetting();
  EXPECT_EQ(g_bAutoRun, FALSE);
}

TEST(AutoStartEntry, ExecQuotesAndEscapesThePath) {
  EXPECT_EQ(BuildAutoStartEntry("/opt/kavo/Kavo"),
            "[Desktop Entry]\nType=Application\nName=Kavo\nExec=\"/opt/kavo/Kavo\"\nTerminal=false\n"
            "X-GNOME-Autostart-enabled=true\n");
  // The path is escaped twice, once for the quoted argument and once for the text value. A quote
  // or dollar sign gets two backslashes in front, one backslash becomes four, and a percent sign
  // is doubled so that it is not read as a field code.
  EXPECT_NE(BuildAutoStartEntry("/opt/my apps/100% \"k\"$x\\y/Kavo")
                .find("Exec=\"/opt/my apps/100%% \\\\\"k\\\\\"\\\\$x\\\\\\\\y/Kavo\"\n"),
            std::string::npos);
  EXPECT_EQ(AutoStartEntryPath(), kavo::test::HomeDir() + "autostart/Kavo.desktop");
}

}  // namespace
