/*
 * Drives LoadDevInfo and SaveDevInfo against real files in the test home folder. A typical test
 * writes chosen bytes to the path, loads them into the global device and group lists, compares the
 * records, then saves and inspects the resulting bytes. Because those lists, the alarm sound
 * setting and the log are global, the fixture resets them before each of its tests. Damage is
 * judged by three traces: the return value, the copy kept beside the file and the log text. The
 * last test needs no file and checks the node text helper on a parsed string.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

#include "core/DevInfoFile.h"
#include "core/DevPassword.h"
#include "core/GlobalLists.h"
#include "core/OperatorNotices.h"
#include "core/Settings.h"
#include "core/XmlConfig.h"
#include "sys/TextCodec.h"
#include "tests/corefiles/CoreFilesSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/xmlgate/HostileXml.h"

namespace {

using namespace kavo::test;

// Compared byte for byte with the file the loader creates, so the tabs, the line ends and the
// self-closing tags are part of the expectation. Other tests use it as a valid starting file for a
// save.
const char kDefault[] =
    "<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n"
    "<DevInfo>\n"
    "\t<DevList />\n"
    "\t<GroupList>\n"
    "\t\t<Group>\n"
    "\t\t\t<GroupName nType=\"1\">Default</GroupName>\n"
    "\t\t</Group>\n"
    "\t</GroupList>\n"
    "\t<AlarmAudio />\n"
    "</DevInfo>\n";

// The text is passed through unconverted although the declaration says gb2312, so a caller with
// Chinese text has to apply Gbk itself.
std::string Wrap(const std::string& devList, const std::string& rest = "") {
  return "<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n<DevInfo><DevList>" + devList + "</DevList>" + rest +
         "</DevInfo>\n";
}

// The names of the child elements of the first element `name` in the file.
std::vector<std::string> ChildNames(const std::string& path, const std::string& name) {
  TiXmlDocument doc;
  EXPECT_TRUE(doc.LoadFile(path.c_str(), TIXML_ENCODING_LEGACY));
  std::vector<std::string> names;
  TiXmlHandle h(&doc);
  // The handle chain gives null as soon as one step is missing, and the result is then an empty
  // list rather than a crash.
  const TiXmlElement* e =
      h.FirstChildElement("DevInfo").FirstChildElement("DevList").FirstChildElement("Dev").ToElement();
  // Any name other than Dev is looked up among the direct children of the first device.
  if (name != "Dev" && e) e = e->FirstChildElement(name.c_str());
  for (const TiXmlElement* c = e ? e->FirstChildElement() : nullptr; c; c = c->NextSiblingElement())
    names.push_back(c->Value());
  return names;
}

// Starting from the zeroed record gives the fields not set here a known value. The address doubles
// as DevId, which keeps devices with different addresses distinct.
DevInfo Device(const std::string& utf8Name, const char* ip, int type = DEV_TYPE_IPC) {
  DevInfo d = MakeZeroDevInfo();
  kavo::CopyField(d.DevName, Gbk(utf8Name));
  kavo::CopyField(d.DevId, ip);
  kavo::CopyField(d.IPAddr, ip);
  d.DevType = type;
  return d;
}

class DevInfoFileTest : public ::testing::Test {
 protected:
  // FreshStart deletes the Config folder and ConfigFile recreates it empty, so a test starts with
  // a valid path but no file there.
  void SetUp() override {
    kavo::test::FreshStart();
    path = ConfigFile("DevInfo.xml");
  }
  std::string path;
};

TEST_F(DevInfoFileTest, MissingFileGetsTheDefaultAndTheSecondLoadReadsIt) {
  kavo::test::LogCapture log;
  // A value the default file does not contain: if it is still 7 after both loads, the empty
  // AlarmAudio element left the setting alone.
  g_nAlarmAudio = 7;
  // The first load reports -1 although it has just written a usable default; the next one finds
  // that file and returns 0.
  EXPECT_EQ(LoadDevInfo(), -1);
  EXPECT_EQ(ReadFile(path), kDefault);
  EXPECT_EQ(LoadDevInfo(), 0);
  EXPECT_TRUE(g_lstDevInfo.empty());
  ASSERT_EQ(g_lstDevGroupInfo.size(), 1u);
  EXPECT_STREQ(g_lstDevGroupInfo.front().GroupName, "Default");
  EXPECT_EQ(g_lstDevGroupInfo.front().nType, 1);
  EXPECT_EQ(g_nAlarmAudio, 7) << "the default's empty AlarmAudio sets nothing";
  std::string text = log.Text();
  EXPECT_NE(text.find("  AppInit: Get device info...\n"), std::string::npos);
  EXPECT_NE(text.find("  AppInit: Get Device Info, load xml file OK, parse filed.\n"), std::string::npos);
}

TEST_F(DevInfoFileTest, WriterEmitsTheFieldsInFileOrder) {
  WriteFile(path, kDefault);
  g_lstDevInfo.push_back(Device("Cam1", "127.0.0.5"));
  SaveDevInfo();
  // The comparison is exact in names and order, so a field added to the writer, removed or moved
  // has to be changed here as well.
  const std::vector<std::string> devOrder = {
      "DevType",        "DevSN",      "DevId",        "DevName",    "GroupName",     "LoginName",  "LoginPsw",
      "MACAddr",        "IPAddr",     "NetMask",      "GateWay",    "DNS1",          "DNS2",       "ProtocolType",
      "Resolution",     "DefRes",     "Status",       "VisitMod",   "Online",        "UseP2P",     "VekNvr",
      "p2pSvr",         "p2pSvrList", "Auth",         "EnableDHCP", "PtzPort",       "CfgPort",    "NVRChannels",
      "CurNVRChannel",  "PtzAddr",    "RtpOverRtsp",  "nPltDev",    "DevDomainName", "VideoPort",  "WebPort",
      "CurStoragePath", "OnvifDev",   "OnvifSerAddr", "AlarmLink0", "AlarmLink1",    "AlarmLink2", "AlarmLink3",
      "AlarmLink4",     "AlarmLink5", "AlarmLink6",   "AlarmLink7", "AlarmLink8"};
  EXPECT_EQ(ChildNames(path, "Dev"), devOrder);
  const std::vector<std::string> linkOrder = {"AlarmType", "OnOff", "CauseType", "AlarmTime", "VoiceFilePath"};
  EXPECT_EQ(ChildNames(path, "AlarmLink8"), linkOrder);
  // An empty field is written as an opening and a closing tag, not as a self-closing one, and the
  // fields sit three tabs deep.
  EXPECT_NE(ReadFile(path).find("\t\t\t<DevType>1</DevType>\n\t\t\t<DevSN></DevSN>\n"), std::string::npos);
}

TEST_F(DevInfoFileTest, GbkFixtureRoundTripsAndPasswordsAreProtectedInTheFile) {
  WriteFile(path, kavo::test::DevInfoFixture());
  ASSERT_EQ(LoadDevInfo(), 0);
  // One camera, one recorder and its four channels.
  ASSERT_EQ(g_lstDevInfo.size(), 6u);
  const DevInfo& cam = g_lstDevInfo.front();
  EXPECT_EQ(std::string(cam.DevName), Gbk("大门摄像机"));
  EXPECT_EQ(std::string(cam.LoginPsw), Gbk("门口密码1")) << "a plain value from an older file is read";
  EXPECT_EQ(cam.Online, 1);
  EXPECT_EQ(cam.PtzPort, 5000);
  // Link 8 is the last of the nine; the fixture gives it type 8 + 1 = 9 and time 10 * 8 = 80.
  EXPECT_EQ(cam.AlarmLink[8].AlarmType, 9);
  EXPECT_EQ(cam.AlarmLink[8].AlarmTime, 80);
  EXPECT_EQ(std::string(cam.AlarmLink[3].VoiceFilePath), Gbk("/声音/报警3.wav"));
  EXPECT_EQ(std::next(g_lstDevInfo.begin())->Online, 1) << "the NVR itself keeps its state";
  EXPECT_EQ(g_lstDevInfo.back().Online, 0) << "channels always load offline";
  EXPECT_EQ(g_lstDevInfo.back().CurNVRChannel, 4);
  EXPECT_EQ(g_nAlarmAudio, 1);
  ASSERT_EQ(g_lstDevGroupInfo.size(), 2u);

  // Copied after the load, so the channels are already offline in it and the later comparison
  // needs no exception for them.
  DevInfoList before = g_lstDevInfo;
  SaveDevInfo();
  const std::string saved = ReadFile(path);
  // rfind with position 0 can match only at the very start, which makes this a prefix test.
  EXPECT_EQ(saved.rfind("<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n", 0), 0u);
  EXPECT_EQ(saved.find(Gbk("门口密码1")), std::string::npos) << "no plain password in the file";
  EXPECT_EQ(saved.find("nvr-pass"), std::string::npos);
  EXPECT_NE(saved.find(Gbk("<DevName>大门摄像机</DevName>")), std::string::npos);
  int status = -1;
  // An outside parser confirms that the saved bytes are well-formed XML, independently of the
  // library that wrote them.
  RunCommand(std::string(XMLLINT) + " --noout " + path + " 2>&1", &status);
  EXPECT_EQ(status, 0);
  // iconv stops with an error status on bytes that are not valid GBK, so the status checked below
  // covers the whole file and not just the channel name.
  EXPECT_NE(RunCommand(std::string(ICONV) + " -f GBK -t UTF-8 " + path, &status).find("<DevName>通道3</DevName>"),
            std::string::npos);
  EXPECT_EQ(status, 0);
  struct stat st;
  ASSERT_EQ(stat(DevPasswordKeyPath().c_str(), &st), 0);
  // The key file may be read and written by its owner alone; group and others get no access.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  g_lstDevInfo.clear();
  ASSERT_EQ(LoadDevInfo(), 0);
  ASSERT_EQ(g_lstDevInfo.size(), before.size());
  auto a = before.begin();
  for (const DevInfo& b : g_lstDevInfo) {
    // Channels were saved online 0 by the rule above; everything else is equal.
    EXPECT_EQ(std::memcmp(&*a, &b, sizeof b), 0) << b.DevName;
    ++a;
  }
  SaveDevInfo();
  // Byte equality includes the stored passwords, so an unchanged password must not appear as a
  // different cipher text.
  EXPECT_EQ(ReadFile(path), saved) << "an unchanged list saves to the same bytes";
}

TEST_F(DevInfoFileTest, OnlineLoadRules) {
  // Elements take effect in file order. OnvifDev after Online turns the device offline, while an
  // Online that follows OnvifDev still counts. For a recorder channel the order makes no
  // difference: type 4 with channel 3 ends up offline either way, and type 4 without a channel
  // number keeps its state.
  const struct {
    const char* children;
    int online;
  } cases[] = {
      {"<Online>-1</Online>", 0},
      {"<Online>5</Online>", 1},
      {"<Online>1</Online><OnvifDev>1</OnvifDev>", 0},
      {"<OnvifDev>1</OnvifDev><Online>1</Online>", 1},
      {"<DevType>4</DevType><CurNVRChannel>3</CurNVRChannel><Online>1</Online>", 0},
      {"<Online>1</Online><DevType>4</DevType><CurNVRChannel>3</CurNVRChannel>", 0},
      {"<DevType>4</DevType><Online>1</Online>", 1},
  };
  for (const auto& c : cases) {
    WriteFile(path, Wrap(std::string("<Dev>") + c.children + "</Dev>"));
    ASSERT_EQ(LoadDevInfo(), 0);
    ASSERT_EQ(g_lstDevInfo.size(), 1u);
    EXPECT_EQ(g_lstDevInfo.front().Online, c.online) << c.children;
  }
}

TEST_F(DevInfoFileTest, AChannelBeyondTheNvrChannelCountIsNotSaved) {
  WriteFile(path, kDefault);
  DevInfo ch4 = Device("ch4", "127.0.0.9", DEV_TYPE_NVR), ch5 = ch4;
  // Channel numbers start at 1, so with a count of 4 channel 4 is the last one saved and channel 5
  // is left out.
  ch4.NVRChannels = ch5.NVRChannels = 4;
  ch4.CurNVRChannel = 4;
  ch5.CurNVRChannel = 5;
  kavo::CopyField(ch5.DevName, "ch5");
  g_lstDevInfo = {ch4, ch5};
  SaveDevInfo();
  ASSERT_EQ(LoadDevInfo(), 0);
  // The list held two records before the load and holds one after it, so loading replaces the list
  // instead of appending to it.
  ASSERT_EQ(g_lstDevInfo.size(), 1u);
  EXPECT_STREQ(g_lstDevInfo.front().DevName, "ch4");
}

TEST_F(DevInfoFileTest, GroupRules) {
  // If no group has type 1, the first one is promoted: types 0, 0 load as 1, 0. A missing nType
  // reads as 0, and a later group that already has type 1 prevents the promotion, giving 0, 1. An
  // empty list stays empty.
  const struct {
    const char* groups;
    std::vector<int> types;
  } cases[] = {
      {"<Group><GroupName nType=\"0\">a</GroupName></Group><Group><GroupName nType=\"0\">b</GroupName></Group>",
       {1, 0}},
      {"", {}},
      {"<Group><GroupName>a</GroupName></Group><Group><GroupName nType=\"1\">b</GroupName></Group>", {0, 1}},
  };
  for (const auto& c : cases) {
    WriteFile(path, Wrap("", std::string("<GroupList>") + c.groups + "</GroupList>"));
    ASSERT_EQ(LoadDevInfo(), 0);
    std::vector<int> types;
    for (const DevGroupInfo& g : g_lstDevGroupInfo) types.push_back(g.nType);
    EXPECT_EQ(types, c.types) << c.groups;
  }
}

TEST_F(DevInfoFileTest, SaveKeepsForeignElementsAndSkipsAMissingAlarmAudio) {
  WriteFile(path,
            "<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n<DevInfo><!-- site notes --><Vendor id=\"7\">x</Vendor>"
            "<GroupList /></DevInfo>\n");
  // The setting is on, yet the save does not create the absent AlarmAudio element, whereas the
  // absent DevList is created. What the program does not know stays in place, because the save
  // edits the loaded document.
  g_nAlarmAudio = 1;
  g_lstDevInfo.push_back(Device("Cam1", "127.0.0.5"));
  SaveDevInfo();
  const std::string text = ReadFile(path);
  EXPECT_NE(text.find("<!-- site notes -->"), std::string::npos);
  EXPECT_NE(text.find("<Vendor id=\"7\">x</Vendor>"), std::string::npos);
  EXPECT_EQ(text.find("AlarmAudio"), std::string::npos);
  EXPECT_NE(text.find("<DevName>Cam1</DevName>"), std::string::npos) << "a missing DevList is created";
}

// The close saves the list whatever happened: a list that did not change
// leaves a file the program wrote untouched, and anything that changed, in
// memory or on the disk, is written.
TEST_F(DevInfoFileTest, ASaveRewritesTheFileOnlyWhenTheListOrTheFileChanged) {
  struct Case {
    const char* what;
    std::function<void()> change;
    bool written;
  };
  // The last case changes nothing in memory, so comparing the lists alone would miss it; the save
  // also has to notice that the file is no longer the one it wrote.
  const std::vector<Case> cases = {
      {"nothing changed", [] {}, false},
      {"a device renamed", [] { kavo::CopyField(g_lstDevInfo.front().DevName, "Renamed"); }, true},
      {"a device added", [] { g_lstDevInfo.push_back(Device("Cam3", "127.0.0.7")); }, true},
      {"a group added",
       [] {
         g_lstDevGroupInfo.push_back(DevGroupInfo{"Lobby", 0});
       },
       true},
      {"the alarm sound changed", [] { g_nAlarmAudio = g_nAlarmAudio ? 0 : 1; }, true},
      {"the file replaced on the disk", [&] { WriteFile(path, kDefault); }, true},
  };
  for (const Case& c : cases) {
    kavo::test::FreshStart();
    path = ConfigFile("DevInfo.xml");
    WriteFile(path, kDefault);
    g_lstDevInfo = {Device("Cam1", "127.0.0.5"), Device("Cam2", "127.0.0.6")};
    // Saving and then loading sets the baseline: the file is one the program wrote, and the lists
    // match it before the change is applied.
    SaveDevInfo();
    ASSERT_EQ(LoadDevInfo(), 0) << c.what;
    // The program writes a new file in place of the old one: a write shows as another inode.
    const auto inode = [&] {
      struct stat st {};
      return stat(path.c_str(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    c.change();
    // Taken after the change and not before it, because one case rewrites the file itself and only
    // the effect of the save is to be measured.
    const ino_t afterChange = inode();
    SaveDevInfo();
    EXPECT_EQ(inode() != afterChange, c.written) << c.what;
    // A new inode proves only that something was written. Reading it back shows that the change
    // arrived, and that both devices return after the default had replaced the file.
    if (c.written) {
      const DevInfoList saved = g_lstDevInfo;
      ASSERT_EQ(LoadDevInfo(), 0);
      EXPECT_EQ(g_lstDevInfo.size(), saved.size()) << c.what;
      EXPECT_STREQ(g_lstDevInfo.front().DevName, saved.front().DevName) << c.what;
    }
  }
}

TEST_F(DevInfoFileTest, OddButParseableInputLoadsWithDefaultsOrClippedValues) {
  kavo::test::LogCapture log;
  std::string longName;
  for (int i = 0; i < 200; ++i) longName += "摄";  // 400 GBK bytes into a 256-byte field
  std::string text = Wrap(Gbk("<!-- c --><Dev/><Dev><Unknown>1</Unknown><DevName>" + longName +
                              "</DevName><PtzPort>abc</PtzPort><WebPort>99999999999</WebPort>"
                              "<VideoPort>554x</VideoPort></Dev>"));
  // Zero bytes after the root element are tolerated and do not count as damage.
  text.append(16, '\0');  // trailing zero bytes after the document
  WriteFile(path, text);
  ASSERT_EQ(LoadDevInfo(), 0);
  ASSERT_EQ(g_lstDevInfo.size(), 2u);
  DevInfo zero = MakeZeroDevInfo();
  EXPECT_EQ(std::memcmp(&g_lstDevInfo.front(), &zero, sizeof zero), 0) << "an empty Dev is an all-zero record";
  const DevInfo& d = g_lstDevInfo.back();
  // The 256-byte field has room for 255 bytes and the terminator. Each character takes two bytes,
  // so 255 would split one; the cut falls at 254, which is 127 whole characters.
  EXPECT_EQ(std::strlen(d.DevName), 254u) << "cut at a character boundary";
  EXPECT_EQ(std::string(d.DevName), Gbk(longName).substr(0, 254));
  // Three kinds of bad number: no digits at all gives 0, a value beyond int is clamped to
  // 2147483647, and digits followed by a letter keep the leading part, here 554.
  EXPECT_EQ(d.PtzPort, 0);
  EXPECT_EQ(d.WebPort, 2147483647);
  EXPECT_EQ(d.VideoPort, 554);
  std::string logText = log.Text();
  EXPECT_NE(logText.find("DevInfo.xml DevName is longer than 255 bytes, cut"), std::string::npos);
  EXPECT_NE(logText.find("DevInfo.xml PtzPort is not a number, read as 0"), std::string::npos);
  EXPECT_NE(logText.find("DevInfo.xml WebPort is out of range, clamped"), std::string::npos);
}

TEST_F(DevInfoFileTest, DamagedFileIsKeptAsideAndReplacedByTheDefault) {
  // The cut at 700 bytes falls within the alarm links of the first device, so there is no complete
  // device to recover and the default takes over. The other inputs are garbage, an empty file, a
  // declaration without a root, and extreme nesting.
  for (const std::string& bad : {kavo::test::DevInfoFixture().substr(0, 700), std::string("\x01\x02garbage<<<"),
                                 std::string(), std::string("<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n"),
                                 // Nested deeper than the tree parser's stack would take.
                                 kavo::test::DeepDevInfo(50000)}) {
    // Repeated for each input so that the copy kept from the previous round is gone and exactly
    // one is expected. It must precede LogCapture, since it closes the log.
    SetUp();
    kavo::test::LogCapture log;
    WriteFile(path, bad);
    EXPECT_EQ(LoadDevInfo(), -1);
    EXPECT_EQ(ReadFile(path), kDefault);
    std::vector<std::string> aside;
    // The rest of the copy's name is not fixed, so it is found by its prefix.
    for (const auto& e : std::filesystem::directory_iterator(kavo::test::HomeDir() + "Config"))
      if (e.path().filename().string().rfind("DevInfo.xml.bad-", 0) == 0) aside.push_back(e.path().string());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(ReadFile(aside[0]), bad) << "the damaged file is kept as it was";
    EXPECT_NE(log.Text().find("Config file DevInfo.xml cannot be parsed"), std::string::npos);
    EXPECT_EQ(LoadDevInfo(), 0);
    g_lstDevInfo.push_back(Device("Cam1", "127.0.0.5"));
    SaveDevInfo();
    EXPECT_NE(ReadFile(path).find("Cam1"), std::string::npos) << "later saves are not blocked";
  }
}

TEST_F(DevInfoFileTest, SaveWithoutAFileLogsAndStartsFromTheDefault) {
  kavo::test::LogCapture log;
  g_lstDevInfo.push_back(Device("Cam1", "127.0.0.5"));
  SaveDevInfo();
  // The missing file is logged with its full path, but the save goes on, and the load below finds
  // the device.
  EXPECT_NE(log.Text().find("  Failed to load file, " + path + "\n"), std::string::npos);
  ASSERT_EQ(LoadDevInfo(), 0);
  ASSERT_EQ(g_lstDevInfo.size(), 1u);
}

TEST_F(DevInfoFileTest, AnUnreadableFileIsNeitherLoadedNorReplaced) {
  std::filesystem::create_directories(path);  // a folder where the file should be
  EXPECT_EQ(LoadDevInfo(), -1);
  g_lstDevInfo.push_back(Device("Cam1", "127.0.0.5"));
  // The save must leave a path it cannot read as it is, even though the list now holds a device to
  // write.
  SaveDevInfo();
  EXPECT_TRUE(std::filesystem::is_directory(path));
}

// A file an editor saved as UTF-8, with its byte-order mark or only its
// declaration: its texts come into the program as GBK, and the file saved
// from it says the encoding it is written in.
TEST_F(DevInfoFileTest, AUtf8FileIsReadAsSuchAndSavedUnderTheDeclarationOfItsBytes) {
  for (const char* mark : {"\xEF\xBB\xBF", ""}) {
    SCOPED_TRACE(*mark ? "with the mark" : "declared only");
    g_lstDevInfo.clear();
    WriteFile(path, std::string(mark) +
                        "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<DevInfo><DevList>"
                        "<Dev><DevId>127.0.0.5</DevId><DevName>大门</DevName></Dev></DevList></DevInfo>\n");
    ASSERT_EQ(LoadDevInfo(), 0);
    ASSERT_EQ(g_lstDevInfo.size(), 1u);
    EXPECT_EQ(std::string(g_lstDevInfo.front().DevName), Gbk("大门"));
    SaveDevInfo();
    const std::string saved = ReadFile(path);
    const bool declaresUtf8 = saved.find("encoding=\"UTF-8\"") != std::string::npos;
    const bool holdsGbk = saved.find(Gbk("大门")) != std::string::npos;
    const bool holdsUtf8 = saved.find("大门") != std::string::npos;
    // Both encodings are accepted for the saved file as long as the declaration fits the bytes:
    // UTF-8 declared needs the UTF-8 name, otherwise the GBK name and the gb2312 declaration are
    // both needed.
    EXPECT_TRUE(declaresUtf8 ? holdsUtf8 : holdsGbk && saved.find("encoding=\"gb2312\"") != std::string::npos) << saved;
  }
}

// A second root after the first is damage: logged, and the file kept aside.
TEST_F(DevInfoFileTest, ASecondRootIsLoggedAndTheFileKeptAside) {
  kavo::test::LogCapture log;
  // The first root is intact, so the appended element is the sole reason for the file to be
  // refused.
  const std::string bad = kavo::test::DevInfoFixture() + "<DevInfo><DevList/></DevInfo>\n";
  WriteFile(path, bad);
  LoadDevInfo();
  std::vector<std::string> aside;
  for (const auto& e : std::filesystem::directory_iterator(kavo::test::HomeDir() + "Config"))
    if (e.path().filename().string().rfind("DevInfo.xml.bad-", 0) == 0) aside.push_back(e.path().string());
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(ReadFile(aside[0]), bad);
  EXPECT_NE(log.Text().find("Config file DevInfo.xml cannot be parsed (a second root element"), std::string::npos)
      << log.Text();
}

// A device file damaged after two whole devices: both come back, the
// damaged file is kept aside, and the operator hears of it once.
TEST_F(DevInfoFileTest, DamagedFileKeepsTheWholeDevicesBeforeTheDamageAndTellsTheOperatorOnce) {
  // Notices are held outside the fixture and repeat at most once per run, so those of earlier
  // tests have to be forgotten first.
  kavo::ResetOperatorNotices();
  const std::string dev = "<Dev><DevType>1</DevType><DevId>127.0.0.%d</DevId><DevName>Cam%d</DevName></Dev>";
  std::string devs;
  for (int i = 1; i <= 3; ++i) {
    char one[200];
    // The text in dev serves as the format string; its two placeholders both take the number of
    // the device.
    std::snprintf(one, sizeof one, dev.c_str(), i, i);
    devs += one;
  }
  // The third device is cut in the middle, and garbage follows.
  const std::string damaged = Wrap(devs).substr(0, Wrap(devs).find("Cam3")) + "\x01<<<";
  // The second round damages the file again. Its devices must be recovered once more, but no
  // further notice may be added.
  for (int round = 0; round < 2; ++round) {
    WriteFile(path, damaged);
    EXPECT_EQ(LoadDevInfo(), 0) << "what could be read is loaded";
    ASSERT_EQ(g_lstDevInfo.size(), 2u);
    EXPECT_STREQ(g_lstDevInfo.back().DevName, "Cam2");
    // Three children are DevType, DevId and DevName as they stood in the damaged file. A device
    // written by SaveDevInfo would have the full set of fields.
    EXPECT_EQ(ChildNames(path, "Dev").size(), 3u) << "the recovered file is written in its place";
  }
  const std::vector<QString> told = kavo::TakeOperatorNotices();
  ASSERT_EQ(told.size(), 1u) << "once per run";
  EXPECT_TRUE(told[0].contains("DevInfo.xml"));
  EXPECT_TRUE(told[0].contains("DevInfo.xml.bad-"));

  // Garbage between two whole devices ends the recovery there.
  WriteFile(path, Wrap(devs.substr(0, devs.find("<Dev>", 5)) + "<<junk" + devs.substr(devs.find("<Dev>", 5))));
  // The second and third devices are complete, but they come after the junk and are not recovered.
  EXPECT_EQ(LoadDevInfo(), 0);
  EXPECT_EQ(g_lstDevInfo.size(), 1u);

  // A device nested far too deep after a whole one: the recovery keeps the
  // whole one and never hands the deep one to the tree parser.
  std::string deep = "<Dev>";
  for (int i = 0; i < 50000; ++i) deep += "<a>";
  deep += "</Dev>";
  // Searching from offset 5 skips the first opening tag, which is five characters long, so the
  // substring is exactly the first device.
  WriteFile(path, Wrap(devs.substr(0, devs.find("<Dev>", 5)) + deep));
  EXPECT_EQ(LoadDevInfo(), 0);
  ASSERT_EQ(g_lstDevInfo.size(), 1u);
  EXPECT_STREQ(g_lstDevInfo.front().DevName, "Cam1");
}

// A stored password this machine cannot decrypt (its key file was lost) is
// written back as it was until the operator enters it again, and the
// operator is told once.
TEST_F(DevInfoFileTest, AnUndecryptablePasswordIsKeptAsStoredUntilEnteredAgain) {
  kavo::ResetOperatorNotices();
  WriteFile(path, kDefault);
  DevInfo d = Device("Cam1", "127.0.0.5");
  kavo::CopyField(d.LoginPsw, "s3cret-pw");
  g_lstDevInfo.push_back(d);
  SaveDevInfo();
  // Cuts out the stored value: from the ENC1: prefix up to the next tag, prefix included, so it
  // can be searched for literally later.
  const std::string stored = ReadFile(path).substr(ReadFile(path).find("ENC1:"));
  const std::string cipher = stored.substr(0, stored.find('<'));
  std::filesystem::remove(DevPasswordKeyPath());
  WriteFile(DevPasswordKeyPath(), std::string(32, 'k'));
  // The second round shows that the stored value survives a whole cycle of load and save, and that
  // the notice is not repeated.
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(LoadDevInfo(), 0);
    EXPECT_STREQ(g_lstDevInfo.front().LoginPsw, "");
    // The record holds an empty password at this point, yet the save writes the old cipher text
    // and not an empty element.
    SaveDevInfo();
    EXPECT_NE(ReadFile(path).find("<LoginPsw>" + cipher + "</LoginPsw>"), std::string::npos) << ReadFile(path);
  }
  EXPECT_EQ(kavo::TakeOperatorNotices().size(), 1u);
  kavo::CopyField(g_lstDevInfo.front().LoginPsw, "new-pw");
  SaveDevInfo();
  EXPECT_EQ(ReadFile(path).find(cipher), std::string::npos) << "the entered password replaces it";
  // The new password was stored under the replaced key, so this load can decrypt it again.
  ASSERT_EQ(LoadDevInfo(), 0);
  EXPECT_STREQ(g_lstDevInfo.front().LoginPsw, "new-pw");
}

TEST_F(DevInfoFileTest, APasswordThatCannotBeDecryptedIsEmptyAndNeverLogged) {
  WriteFile(path, kDefault);
  DevInfo d = Device("Cam1", "127.0.0.5");
  kavo::CopyField(d.LoginPsw, "s3cret-pw");
  g_lstDevInfo.push_back(d);
  SaveDevInfo();
  // Another machine's key: the stored value cannot be opened here.
  std::filesystem::remove(DevPasswordKeyPath());
  WriteFile(DevPasswordKeyPath(), std::string(32, 'k'));
  kavo::test::LogCapture log;
  ASSERT_EQ(LoadDevInfo(), 0);
  EXPECT_STREQ(g_lstDevInfo.front().LoginPsw, "");
  // The log has to name the field that failed, but may show neither the plain password nor its
  // stored form.
  std::string text = log.Text();
  EXPECT_NE(text.find("DevInfo.xml LoginPsw cannot be decrypted"), std::string::npos);
  EXPECT_EQ(text.find("s3cret"), std::string::npos);
  EXPECT_EQ(text.find("ENC1:"), std::string::npos);
}

TEST(GetXmlNodeText, TextOfTheFirstChildOnly) {
  TiXmlDocument doc;
  doc.Parse("<r><a>text</a><b/><c><x/>t</c><d>  spaced  </d></r>", nullptr, TIXML_ENCODING_LEGACY);
  const TiXmlElement* r = doc.RootElement();
  EXPECT_EQ(GetXmlNodeText(r->FirstChildElement("a")), "text");
  EXPECT_EQ(GetXmlNodeText(r->FirstChildElement("b")), "");
  // The text in this element follows a child element. Only the first child is looked at, so the
  // result is empty, as it is for an element without children and for a null pointer.
  EXPECT_EQ(GetXmlNodeText(r->FirstChildElement("c")), "");
  EXPECT_EQ(GetXmlNodeText(nullptr), "");
  kavo::xml::ConfigPath("x");  // loading keeps blanks: see the file tests
}

}  // namespace
