// The audio broadcast page and its file: the device trees, moving devices
// between them, OK storing the choice before it says so, and the file's
// default, codec inversion and device matching.
#include <gtest/gtest.h>

#include <QApplication>
#include <QRadioButton>

#include <filesystem>

#include "core/BroadcastInfo.h"
#include "core/GlobalLists.h"
#include "devices/CTreeCtrl.h"
#include "settings/CDlgBroadcast.h"
#include "settings/ISettingsHost.h"
#include "sys/StringTable.h"
#include "tests/settings/SettingsHostBase.h"
#include "tests/support/TestSupport.h"

using namespace kavo::test;

namespace {

// Tests the broadcast page through its own handlers and compares what the trees show, what the
// Broadcast() settings hold and what the file stores. BroadcastHost is the page's view of the main
// window: it says whether a broadcast runs, counts stops and collects message ids. The fixture
// builds the shared state before each test: no file, four device records, default settings and the
// host. A page must be created after that, because it fills its trees from the global lists and
// settings.
struct BroadcastHost : kavo::test::SettingsHostBase {
  bool BroadcastRunning() override { return running; }
  void StopBroadcast() override {
    running = false;
    ++stops;
  }
  void ShowMainMessage(const QString& text) override {
    // The page hands over finished text, so the id is found by comparing with the loaded strings.
    // A text outside these three is dropped silently and would not show up in messages.
    for (unsigned id : {1080u, 1906u, 10102u})
      if (text == LoadString(id)) messages.push_back(id);
  }
  bool running = false;
  int stops = 0;
  std::vector<unsigned> messages;
};

// Starts from a zeroed record, so fields not set here stay zero. The names are copied without a
// length check and must fit the record's arrays. Channel 0 makes a recorder's own record, a higher
// number one of its channels.
DevInfo Dev(const char* name, const char* id, int type = DEV_TYPE_IPC, int channel = 0) {
  DevInfo d = MakeZeroDevInfo();
  std::strcpy(d.DevName, name);
  std::strcpy(d.DevId, id);
  d.DevType = type;
  d.CurNVRChannel = channel;
  d.Online = 1;
  return d;
}

class BroadcastTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Tests write this file directly, so its folder must exist. Removing an absent file is no
    // error.
    std::filesystem::create_directories(std::filesystem::path(BroadcastFilePath()).parent_path());
    std::filesystem::remove(BroadcastFilePath());
    // The recorder and its channel share the id nvr-1 and differ in name and channel number, so an
    // id alone does not tell which record is meant.
    g_lstDevInfo = {Dev("Door", "door-1"), Dev("Recorder", "nvr-1", DEV_TYPE_NVR, 0),
                    Dev("Channel-1", "nvr-1", DEV_TYPE_NVR, 1), Dev("Decoder", "dec-1", DEV_TYPE_DECODER)};
    Broadcast() = BroadcastSettings{};
    SetSettingsHost(&host);
  }
  void TearDown() override {
    // The host is a member of the fixture and dies with it, so the global pointer must be cleared
    // first.
    SetSettingsHost(nullptr);
    g_lstDevInfo.clear();
    Broadcast() = BroadcastSettings{};
  }
  // Gives the direct children's texts in tree order, and an empty vector for a null root.
  std::vector<std::string> Texts(CTreeCtrl* tree, QTreeWidgetItem* root) {
    std::vector<std::string> out;
    for (int i = 0; root && i < root->childCount(); ++i) out.push_back(tree->GetItemText(root->child(i)));
    return out;
  }
  BroadcastHost host;
};

TEST_F(BroadcastTest, FileDefaultInversionAndMatching) {
  BroadcastSettings s;
  // Set to the value that loading must change, so the 1 expected below cannot be a leftover.
  s.nAudioCodec = 0;
  EXPECT_EQ(LoadBroadcastInfo(s), -1);
  const std::string bytes = ReadFile(BroadcastFilePath());
  // The file has a fixed length with the XML at its front; the text is therefore cut at the first
  // zero byte before it is compared.
  ASSERT_EQ(bytes.size(), 2048u);
  EXPECT_EQ(bytes.substr(0, bytes.find('\0')),
            "<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n<BroadcastList audio=\"0\">\n</BroadcastList>");
  EXPECT_EQ(s.nAudioCodec, 1) << "the page follows the default file's audio=\"0\" (AAC) at once";
  s.lstDev = {{"door-1", "Door"}, {"nvr-1", "Channel-1"}};
  s.nAudioCodec = 0;
  ASSERT_TRUE(SaveBroadcastInfo(s));
  EXPECT_NE(ReadFile(BroadcastFilePath()).find("audio=\"1\""), std::string::npos) << "G.711 is stored as 1";
  BroadcastSettings back;
  // Starts at the opposite of the saved codec: memory 0 goes out as audio="1" and must come back
  // as 0.
  back.nAudioCodec = 1;
  EXPECT_EQ(LoadBroadcastInfo(back), 0);
  EXPECT_EQ(back.nAudioCodec, 0);
  ASSERT_EQ(back.lstDev.size(), 2u);
  EXPECT_EQ(back.lstDev.back().DevName, "Channel-1");
  // Any child name with DevId; an NVR's own record and unknown devices are dropped; no audio keeps the codec.
  WriteFile(BroadcastFilePath(),
            "<?xml version=\"1.0\" ?>\n<List><X DevId=\"door-1\" DevName=\"Door\"/>"
            "<DevInfo DevId=\"nvr-1\" DevName=\"Recorder\"/><DevInfo DevId=\"gone\" DevName=\"G\"/>"
            "<DevInfo DevName=\"Door\"/></List>");
  back.nAudioCodec = 1;
  EXPECT_EQ(LoadBroadcastInfo(back), 0);
  EXPECT_EQ(back.nAudioCodec, 1);
  ASSERT_EQ(back.lstDev.size(), 1u);
  EXPECT_EQ(back.lstDev.front().DevId, "door-1");
  // A declaration without a root element. Saving must still produce a file from which both devices
  // of s load again.
  WriteFile(BroadcastFilePath(), "<?xml version=\"1.0\" ?>\n");
  EXPECT_TRUE(SaveBroadcastInfo(s)) << "a file without root gets one";
  EXPECT_EQ(LoadBroadcastInfo(back), 0);
  EXPECT_EQ(back.lstDev.size(), 2u);
}

TEST_F(BroadcastTest, TreesAddRemoveAndParentChecks) {
  CDlgBroadcast page(nullptr);
  QTreeWidgetItem* all = page.m_treeAll->GetRootItem();
  ASSERT_TRUE(all);
  EXPECT_EQ(Texts(page.m_treeAll, all), (std::vector<std::string>{"Door", "Recorder-Channel-1"}))
      << "no NVR record, no decoder; channels under their recorder's name, as the device tree shows them";
  // A click on the root (whose box Qt has just checked) checks every child.
  all->setCheckState(0, Qt::Checked);
  // setCheckState does not emit itemClicked, so the click is sent by hand, with the root already
  // checked as after a real click.
  emit page.m_treeAll->itemClicked(all, 0);
  EXPECT_EQ(all->child(1)->checkState(0), Qt::Checked);
  page.OnBnClickedAdd();
  page.OnBnClickedAdd();
  EXPECT_EQ(Texts(page.m_treeBroadcast, page.m_hBroadcastRoot),
            (std::vector<std::string>{"Door", "Recorder-Channel-1"}))
      << "a device already listed is not added again";
  // Remove takes the checked children; the channel is unchecked here and stays.
  page.m_hBroadcastRoot->child(0)->setCheckState(0, Qt::Checked);
  page.OnBnClickedRemove();
  EXPECT_EQ(Texts(page.m_treeBroadcast, page.m_hBroadcastRoot), (std::vector<std::string>{"Recorder-Channel-1"}));
}

// OK with no device in the broadcast list stores that, and does not say a
// device was added.
TEST_F(BroadcastTest, OkWithNothingListedSaysNothingWasAdded) {
  // SetUp removed the file, so this load writes the default one and fills the settings from it.
  LoadBroadcastInfo(Broadcast());
  CDlgBroadcast page(nullptr);
  page.OnBnClickedOk();
  // The whole list is compared, so a success message beside 10102 would fail too.
  EXPECT_EQ(host.messages, std::vector<unsigned>{10102});
  EXPECT_TRUE(Broadcast().lstDev.empty());
}

TEST_F(BroadcastTest, OkStopsARunningBroadcastAndSavesBeforeSayingSo) {
  LoadBroadcastInfo(Broadcast());
  CDlgBroadcast page(nullptr);
  page.m_treeAll->GetRootItem()->child(0)->setCheckState(0, Qt::Checked);
  page.OnBnClickedAdd();
  page.m_radG711->setChecked(true);
  page.OnBnClickedOk();
  EXPECT_EQ(host.messages, std::vector<unsigned>{1080});
  EXPECT_EQ(host.stops, 0) << "nothing listed before: nothing to stop";
  ASSERT_EQ(Broadcast().lstDev.size(), 1u);
  EXPECT_EQ(Broadcast().nAudioCodec, 0);
  BroadcastSettings back;
  LoadBroadcastInfo(back);
  EXPECT_EQ(back.lstDev.size(), 1u);

  // The device goes from the device list: the kept keys do not dangle.
  g_lstDevInfo.pop_front();
  page.InitBroadcastTree();
  EXPECT_TRUE(Texts(page.m_treeBroadcast, page.m_hBroadcastRoot).empty());

  host.running = true;
  host.messages.clear();
  page.m_radAac->setChecked(true);
  // Unparsable content makes the save fail, while the stop and the new codec must still take
  // effect.
  WriteFile(BroadcastFilePath(), "not xml at all <");
  page.OnBnClickedOk();
  EXPECT_EQ(host.stops, 1);
  EXPECT_EQ(Broadcast().nAudioCodec, 1) << "in effect even when it cannot be stored";
  EXPECT_EQ(host.messages, std::vector<unsigned>{1906}) << "a failed save is told, not reported as success";
}

TEST_F(BroadcastTest, TheFileIsReadThreeSecondsAfterCreation) {
  BroadcastSettings s;
  s.lstDev = {{"door-1", "Door"}};
  s.nAudioCodec = 1;
  LoadBroadcastInfo(Broadcast());
  SaveBroadcastInfo(s);
  // The settings are emptied after saving, so the page opens with codec 0, shown as G.711. The
  // later change to AAC and the one device can then come only from the file.
  Broadcast() = BroadcastSettings{};
  CDlgBroadcast page(nullptr);
  EXPECT_TRUE(page.m_radG711->isChecked());
  page.LoadBroadcastInfo();  // what the one-shot timer runs
  EXPECT_TRUE(page.m_radAac->isChecked());
  EXPECT_EQ(Broadcast().lstDev.size(), 1u);
}

}  // namespace
