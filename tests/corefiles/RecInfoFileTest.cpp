#include <gtest/gtest.h>

#include <filesystem>

#include "core/DevInfoFile.h"
#include "core/GlobalLists.h"
#include "core/RecInfoFile.h"
#include "core/RecoverFile.h"
#include "sys/TextCodec.h"
#include "tests/corefiles/CoreFilesSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace kavo::test;

DevInfo Device(const std::string& name, const char* id, int type) {
  DevInfo d = MakeZeroDevInfo();
  kavo::CopyField(d.DevName, name);
  kavo::CopyField(d.DevId, id);
  d.DevType = type;
  return d;
}

std::string Doc(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n<RecInfo>" + body + "</RecInfo>\n";
}

std::vector<std::string> MemberIds(const RecSchemeInfo& s) {
  std::vector<std::string> ids;
  for (const DevInfo& d : s.lstDevInfo) ids.push_back(std::string(d.DevName) + "@" + d.DevId);
  return ids;
}

class RecInfoFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kavo::test::FreshStart();
    path = ConfigFile("RecInfo.xml");
    AddDevices();
  }
  // The strategy list owns its objects: free them before the process ends.
  void TearDown() override { kavo::test::ResetDataModel(); }
  static void AddDevices() {
    g_lstDevInfo = {Device("Cam1", "127.0.0.4", DEV_TYPE_NVR), Device("Cam1", "127.0.0.5", DEV_TYPE_IPC),
                    Device("Cam1", "127.0.0.6", DEV_TYPE_IPC), Device("ch1", "127.0.0.9", DEV_TYPE_NVR)};
    g_lstDevInfo.back().CurNVRChannel = 1;
  }
  std::string path;
};

TEST_F(RecInfoFileTest, MissingFileIsCreatedEmptyAndNothingIsLoaded) {
  kavo::test::LogCapture log;
  LoadRecInfo();
  EXPECT_EQ(ReadFile(path), "<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n<RecInfo />\n");
  EXPECT_TRUE(g_lstRecSchemeInfo.empty());
  EXPECT_NE(log.Text().find("  AppInit: Get record info...\n"), std::string::npos);
}

TEST_F(RecInfoFileTest, MembersAreMatchedByNameAndId) {
  WriteFile(path, Doc("<RecScheme><SchemeName>s</SchemeName><Dev>"
                      "<DevName DevId=\"127.0.0.6\">Cam1</DevName>"  // name and id
                      "<DevName>Cam1</DevName>"                      // first non-NVR Cam1
                      "<DevName>ch1</DevName>"                       // an NVR channel without its id
                      "<DevName DevId=\"127.0.0.9\">ch1</DevName>"   // the same with it
                      "<DevName>Gone</DevName>"                      // no such device
                      "<DevName DevId=\"127.0.0.7\">Cam1</DevName>"  // wrong id
                      "</Dev></RecScheme>"));
  LoadRecInfo();
  ASSERT_EQ(g_lstRecSchemeInfo.size(), 1u);
  EXPECT_EQ(MemberIds(*g_lstRecSchemeInfo.front()),
            (std::vector<std::string>{"Cam1@127.0.0.6", "Cam1@127.0.0.5", "ch1@127.0.0.9"}));
}

// A name longer than the device record holds was cut when the device file
// was read: the strategy's member is the same device, and the log says so.
TEST_F(RecInfoFileTest, AMemberNameTooLongForTheDeviceRecordIsComparedAsCut) {
  const std::string longName(300, 'n');
  g_lstDevInfo.push_back(Device(longName, "127.0.0.8", DEV_TYPE_IPC));  // cut as the device file's reader cuts
  ASSERT_EQ(std::string(g_lstDevInfo.back().DevName).size(), sizeof(DevInfo::DevName) - 1);
  WriteFile(path, Doc("<RecScheme><SchemeName>s</SchemeName><Dev><DevName DevId=\"127.0.0.8\">" + longName +
                      "</DevName></Dev></RecScheme>"));
  kavo::test::LogCapture log;
  LoadRecInfo();
  ASSERT_EQ(g_lstRecSchemeInfo.size(), 1u);
  ASSERT_EQ(g_lstRecSchemeInfo.front()->lstDevInfo.size(), 1u) << "the device is a member, and is recorded";
  EXPECT_STREQ(g_lstRecSchemeInfo.front()->lstDevInfo.front().DevId, "127.0.0.8");
  EXPECT_TRUE(g_lstRecSchemeInfo.front()->lstUnresolved.empty());
  EXPECT_NE(log.Text().find("RecInfo.xml member DevName is longer than 255 bytes, compared as cut"), std::string::npos)
      << log.Text();
}

TEST_F(RecInfoFileTest, SaveThenLoadKeepsStrategiesMembersAndSlotsInOrder) {
  WriteFile(path, Doc("<Other>kept</Other>"));
  for (int n = 0; n < 2; ++n) {
    auto* s = new RecSchemeInfo;
    kavo::CopyField(s->SchemeName, Gbk(n == 0 ? "白天" : "夜间"));
    kavo::CopyField(s->StoragePath1, Gbk("/录像/一"));
    s->SaveDate = 30;
    s->StartType = n;
    s->OnOff = 1;
    s->ReccordType = 1;
    s->lstDevInfo = {*std::next(g_lstDevInfo.begin(), 2), *std::next(g_lstDevInfo.begin(), 3)};
    if (n == 1) std::swap(s->lstDevInfo.front(), s->lstDevInfo.back());
    RecTime a{}, b{};
    a.TimeDuration = 1;
    a.DayOfWeek = 8;
    a.StartTime = OleDate::FromTime(8, 0, 0);
    a.EndTime = OleDate::FromTime(18, 30, 0);
    b.TimeDuration = 2;
    b.DayOfWeek = 1;
    b.StartTime = OleDate::FromTime(0, 0, 1);
    b.EndTime = OleDate::FromTime(23, 59, 59);
    s->lstRecTime = {a, b};
    g_lstRecSchemeInfo.push_back(s);
  }
  SaveRecInfo();
  const std::string text = ReadFile(path);
  EXPECT_NE(text.find("<Other>kept</Other>"), std::string::npos);
  EXPECT_NE(text.find("\t\t<RecStreamType>0</RecStreamType>\n"
                      "\t\t<ReccordType>1</ReccordType>\n"
                      "\t\t<Dev>\n"
                      "\t\t\t<DevName DevId=\"127.0.0.6\">Cam1</DevName>\n"
                      "\t\t\t<DevName DevId=\"127.0.0.9\">ch1</DevName>\n"
                      "\t\t</Dev>\n"
                      "\t\t<RecTimeList>\n"
                      "\t\t\t<RecTime>\n"
                      "\t\t\t\t<TimeDuration>1</TimeDuration>\n"
                      "\t\t\t\t<DayOfWeek>8</DayOfWeek>\n"
                      "\t\t\t\t<StartTime>08:00:00</StartTime>\n"
                      "\t\t\t\t<EndTime>18:30:00</EndTime>\n"
                      "\t\t\t</RecTime>\n"),
            std::string::npos);
  // Child order of a strategy.
  TiXmlDocument doc;
  ASSERT_TRUE(doc.LoadFile(path.c_str(), TIXML_ENCODING_LEGACY));
  std::vector<std::string> names;
  for (const TiXmlElement* c = doc.RootElement()->FirstChildElement("RecScheme")->FirstChildElement(); c;
       c = c->NextSiblingElement())
    names.push_back(c->Value());
  EXPECT_EQ(names,
            (std::vector<std::string>{"SchemeName", "StoragePath1", "StoragePath2", "StoragePath3", "SaveDate",
                                      "StorageScheme", "StartType", "OnOff", "PreRecTime", "RecFileTime", "DetRecTime",
                                      "RecAudio", "RecStreamType", "ReccordType", "Dev", "RecTimeList"}));

  kavo::test::ResetDataModel();
  AddDevices();
  LoadRecInfo();
  ASSERT_EQ(g_lstRecSchemeInfo.size(), 2u);
  const RecSchemeInfo& first = *g_lstRecSchemeInfo.front();
  const RecSchemeInfo& second = *g_lstRecSchemeInfo.back();
  EXPECT_EQ(std::string(first.SchemeName), Gbk("白天"));
  EXPECT_EQ(std::string(second.SchemeName), Gbk("夜间"));
  EXPECT_EQ(std::string(first.StoragePath1), Gbk("/录像/一"));
  EXPECT_EQ(first.SaveDate, 30);
  EXPECT_EQ(second.StartType, 1);
  EXPECT_EQ(MemberIds(first), (std::vector<std::string>{"Cam1@127.0.0.6", "ch1@127.0.0.9"}));
  EXPECT_EQ(MemberIds(second), (std::vector<std::string>{"ch1@127.0.0.9", "Cam1@127.0.0.6"}));
  ASSERT_EQ(first.lstRecTime.size(), 2u);
  const RecTime& slot = first.lstRecTime.front();
  EXPECT_EQ(slot.DayOfWeek, 8);
  EXPECT_EQ(FormatTimeOfDay(slot.StartTime), "08:00:00");
  EXPECT_EQ(FormatTimeOfDay(slot.EndTime), "18:30:00");
  EXPECT_EQ(FormatTimeOfDay(first.lstRecTime.back().EndTime), "23:59:59");
  SaveRecInfo();
  EXPECT_EQ(ReadFile(path), text);
}

TEST_F(RecInfoFileTest, LoadAppendsAndEmptyPartsGiveEmptyLists) {
  WriteFile(path, Doc("<RecScheme><SchemeName>bare</SchemeName><OnOff>x</OnOff></RecScheme>"));
  LoadRecInfo();
  LoadRecInfo();  // callers that reload empty the list first
  ASSERT_EQ(g_lstRecSchemeInfo.size(), 2u);
  EXPECT_TRUE(g_lstRecSchemeInfo.front()->lstDevInfo.empty());
  EXPECT_TRUE(g_lstRecSchemeInfo.front()->lstRecTime.empty());
  EXPECT_EQ(g_lstRecSchemeInfo.front()->OnOff, 0);
}

// Members whose device is not in the list now (another device list came
// with a cloud login) are written back as the file had them; a member whose
// device is back in the list is the list's to keep or drop.
TEST_F(RecInfoFileTest, MembersOfDevicesNotInTheListAreKeptAtSave) {
  WriteFile(path, Doc("<RecScheme><SchemeName>s</SchemeName><Dev>"
                      "<DevName DevId=\"127.0.0.5\">Cam1</DevName><DevName>ch1</DevName>"
                      "</Dev></RecScheme>"));
  LoadRecInfo();
  ASSERT_EQ(g_lstRecSchemeInfo.size(), 1u);
  ASSERT_EQ(MemberIds(*g_lstRecSchemeInfo.front()).size(), 1u);
  // The strategies read again against the cloud's devices.
  g_lstDevInfo = {Device("cloud-cam", "C-77", DEV_TYPE_IPC)};
  kavo::test::ResetDataModel();
  g_lstDevInfo = {Device("cloud-cam", "C-77", DEV_TYPE_IPC)};
  LoadRecInfo();
  EXPECT_TRUE(g_lstRecSchemeInfo.front()->lstDevInfo.empty());
  SaveRecInfo();
  const std::string saved = ReadFile(path);
  EXPECT_NE(saved.find("<DevName DevId=\"127.0.0.5\">Cam1</DevName>"), std::string::npos) << saved;
  EXPECT_NE(saved.find("<DevName>ch1</DevName>"), std::string::npos) << saved;

  // Back on the local list, where the operator has taken Cam1 out of the strategy.
  kavo::test::ResetDataModel();
  AddDevices();
  LoadRecInfo();
  g_lstRecSchemeInfo.front()->lstDevInfo.clear();
  SaveRecInfo();
  EXPECT_EQ(ReadFile(path).find("127.0.0.5"), std::string::npos);
}

// With DevInfo.xml unreadable the device list is empty for no reason: the
// strategies and the open windows are not written from it.
TEST_F(RecInfoFileTest, AnUnreadableDeviceFileLeavesStrategiesAndWindowsAsTheyAre) {
  const std::string strategies = Doc(
      "<RecScheme><SchemeName>s</SchemeName><Dev>"
      "<DevName DevId=\"127.0.0.5\">Cam1</DevName></Dev></RecScheme>");
  const std::string windows = RecoverFixture();
  WriteFile(path, strategies);
  WriteFile(ConfigFile("Recover.xml"), windows);
  std::filesystem::create_directories(ConfigFile("DevInfo.xml"));  // a folder where the file should be
  g_lstDevInfo.clear();
  EXPECT_EQ(LoadDevInfo(), -1);
  LoadRecInfo();
  LoadRecoverInfo();
  g_lstRecoverInfo.clear();  // no window could be opened
  SaveRecInfo();
  SaveRecoverInfo();
  EXPECT_EQ(ReadFile(path), strategies);
  EXPECT_EQ(ReadFile(ConfigFile("Recover.xml")), windows);
}

TEST(TimeOfDay, ParsesTheFixedFormatOnly) {
  const struct {
    const char* text;
    const char* back;
  } cases[] = {{"08:00:00", "08:00:00"}, {"8:5:7", "08:05:07"}, {"18:30", "18:30:00"}, {" 23:59:59 ", "23:59:59"},
               {"24:00:00", ""},         {"12:60:00", ""},      {"noon", ""},          {"", ""},
               {"08:00:00 PM", ""},      {"-1:00:00", ""},      {"123:00:00", ""}};
  for (const auto& c : cases) {
    OleDate t = ParseTimeOfDay(c.text);
    EXPECT_EQ(FormatTimeOfDay(t), c.back) << c.text;
    EXPECT_EQ(t.IsValid(), *c.back != '\0') << c.text;
  }
}

}  // namespace
