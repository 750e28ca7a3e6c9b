// The page itself on the offscreen platform: its controls, layout, group
// commands, field rules through the real widgets, and bad input in every
// field of the device form.
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>

#include <cstring>

#include "core/GlobalLists.h"
#include "core/Settings.h"
#include "devices/DevGroupRules.h"
#include "live/LiveControls.h"
#include "sdk/mirtel/FakeMirtelCtrl.h"
#include "sdk/relk/Relk.h"
#include "sys/StringTable.h"
#include "sys/TextCodec.h"
#include "tests/devsettings/DevSettingsSupport.h"
#include "tests/devsettings/PageTestSupport.h"
#include "ui/CReportCtrl.h"
#include "ui/CResMsgDlg.h"

using namespace devsettings_test;

namespace {

// The global control pointer refers to a member of the fixture, so it is set before the page is
// made and cleared only after the page is gone.
class Page : public PageTest {
 protected:
  // The group is added after the base set-up, which resets the lists, and before MakePage, so that
  // the page finds it when it initialises.
  void SetUp() override {
    PageTest::SetUp();
    AddGroup("Lobby");
    g_pMirtelCtrl = &mirtel;
    MakePage();
  }
  // Base first: it destroys the page and deletes the stream sessions while g_pMirtelCtrl still
  // points at the live fake.
  void TearDown() override {
    PageTest::TearDown();
    g_pMirtelCtrl = nullptr;
  }
  // Leaves the port fields 1051 and 1053 as they are, so a test that clears one has to put it back
  // itself.
  void FillIpc(const char* name, const char* ip) {
    Type(1054, name);
    Type(1049, ip);
    Type(1050, "admin");
    Type(1052, "pw");
  }
  FakeMirtelCtrl mirtel;
};

TEST_F(Page, ControlsLayoutAndInitialTexts) {
  // MakePage sizes the page to 1000 x 625, which makes this rectangle x 14, y 425, width 967,
  // height 183.
  EXPECT_EQ(page->SearchList()->geometry(), QRect(14, 15 + 300 + 110, 1000 - 33, 625 - (142 + 300)));
  EXPECT_EQ(page->SearchList()->columnCount(), 8);
  EXPECT_EQ(page->SearchList()->horizontalHeaderItem(0)->text(), LoadString(578));
  EXPECT_EQ(Text(1286), "IPC");
  EXPECT_EQ(Text(1051), "554");
  EXPECT_EQ(Text(1117), "TCP");
  EXPECT_TRUE(page->Ctrl(1397)->property("checked").toBool());
  EXPECT_FALSE(page->Ctrl(1380)->isVisible()) << "the separate cloud-add row stays hidden";
  EXPECT_FALSE(Enabled(1118));
  EXPECT_EQ(page->Ctrl(1122)->geometry(), QRect(1000 - 174, 15 + 300 + 77, 77, 28));
  Screenshot("page-initial");
}

// The steps build on each other: Hall is added, refused as a duplicate, then deleted, which leaves
// Default and Lobby for the last two parts.
TEST_F(Page, GroupButtons) {
  Type(1099, "Hall");
  Click(1082);
  EXPECT_EQ(page->LastMessage(), 597);
  EXPECT_EQ(static_cast<QComboBox*>(page->Ctrl(1114))->count(), 3);
  Type(1099, "Hall");
  Click(1082);
  EXPECT_EQ(page->LastMessage(), 596);

  // Puts a device into Hall, so that deleting the group has to move it; it is expected in Default
  // afterwards.
  kavo::CopyField(AddDev("cam", "cam", "127.0.0.2").GroupName, "Hall");
  answer = kavo::MsgBoxAnswer::Cancel;
  Click(1081);
  EXPECT_TRUE(Asked(600));
  EXPECT_EQ(g_lstDevGroupInfo.size(), 3u) << "cancelled";
  answer = kavo::MsgBoxAnswer::Ok;
  Click(1081);
  EXPECT_EQ(page->LastMessage(), 601);
  EXPECT_STREQ(g_lstDevInfo.front().GroupName, "Default");
  EXPECT_EQ(Text(1099), "");

  // Typing the default group's name cannot delete it.
  Type(1099, "Default");
  Click(1081);
  EXPECT_EQ(page->LastMessage(), IDS_DEFAULT_GROUP_UNDELETABLE);
  EXPECT_EQ(g_lstDevGroupInfo.size(), 2u);

  // Taken by value, so the rename below changes the list entry and not the object handed to the
  // page. Lobby is last again now that Hall is gone.
  const DevGroupInfo lobby = g_lstDevGroupInfo.back();
  page->ShowGroupInfo(&lobby);
  Type(1099, "Yard");
  Click(1080);
  EXPECT_EQ(page->LastMessage(), 605);
  EXPECT_STREQ(g_lstDevGroupInfo.back().GroupName, "Yard");
  EXPECT_STREQ(page->CurGroup().GroupName, "Yard");
  // One add, one delete and one rename succeeded, so three refreshes are the minimum; more are
  // allowed.
  EXPECT_GE(host.Count("RefreshDevTree"), 3);
}

TEST_F(Page, TypeAndProtocolCombosApplyTheFieldRules) {
  // The device type constants double as row indexes of combo 1286.
  Choose(1286, kTypeNvr);
  EXPECT_EQ(Text(1051), "555");
  EXPECT_EQ(Text(1053), "556");
  EXPECT_EQ(Text(1116), "Vek");
  EXPECT_FALSE(Enabled(1116));
  EXPECT_EQ(Text(1117), "TCP");
  EXPECT_FALSE(Enabled(1117));
  Choose(1286, kTypeDvs);
  EXPECT_FALSE(Enabled(1115));
  EXPECT_EQ(Text(1115), LoadString(587));
  Choose(1286, kTypeIpc);
  Choose(1116, 0);
  EXPECT_EQ(Text(1117), "TCP");
  // Button 1398 switches the page to the cloud source, which locks the port field; 1397 further
  // down switches back and unlocks it.
  Click(1398);
  EXPECT_EQ(page->DevSource(), kSourceCloud);
  EXPECT_FALSE(Enabled(1051));
  EXPECT_EQ(Text(1050), "admin");
  Screenshot("page-cloud-source");
  Click(1397);
  EXPECT_TRUE(Enabled(1051));
  Choose(1286, kTypeNvr);
  Screenshot("page-nvr-type");
}

TEST_F(Page, BadInputGivesTheMessageAndChangesNothing) {
  AddDev("cam", "cam", "127.0.0.2");
  // Each case refills the form and spoils one thing: a required field left empty gives 607, a '#'
  // in the name or user gives 630, and a name already in the list gives 608 even though the
  // address differs.
  struct Case {
    std::function<void()> fill;
    int message;
  } cases[] = {
      {[&] { FillIpc("", "127.0.0.3"); }, 607},
      {[&] { FillIpc("x", ""); }, 607},
      {[&] { FillIpc("x", "127.0.0.3"), Type(1050, ""); }, 607},
      {[&] { FillIpc("x", "127.0.0.3"), Type(1053, ""); }, 607},
      {[&] { FillIpc("a#b", "127.0.0.3"); }, 630},
      {[&] { FillIpc("x", "127.0.0.3"), Type(1050, "ad#min"); }, 630},
      {[&] { FillIpc("cam", "127.0.0.3"); }, 608},
  };
  for (const Case& c : cases) {
    c.fill();
    Click(1121);
    EXPECT_EQ(page->LastMessage(), c.message);
    EXPECT_EQ(g_lstDevInfo.size(), 1u);
    // FillIpc does not touch the ports, so the case that empties 1053 would otherwise leak into
    // the ones after it, which expect 630 and 608.
    Type(1051, "554");
    Type(1053, "8091");
  }
  // Bad input has to be caught before the device control is asked to add anything.
  EXPECT_TRUE(mirtel.CallsOf("AddDevice").empty());
  // The port fields take digits only.
  Type(1051, "");
  // insert() runs the field's validator, whereas the setText() behind Type() bypasses it. "12" is
  // accepted, and "a" is dropped because "12a" would be invalid.
  static_cast<QLineEdit*>(page->Ctrl(1051))->insert("12");
  static_cast<QLineEdit*>(page->Ctrl(1051))->insert("a");
  EXPECT_EQ(Text(1051), "12");
  // ONVIF and cloud sources check their own fields.
  Click(1399);
  Type(1054, "");
  Click(1121);
  EXPECT_EQ(page->LastMessage(), 613);
  Click(1119);  // nothing shown: no device of that id
  EXPECT_EQ(page->LastMessage(), 611);
  Click(1398);
  Type(1049, "");
  Click(1119);
  EXPECT_EQ(page->LastMessage(), 613);
  EXPECT_EQ(g_lstDevInfo.size(), 1u);
}

// Adds a camera and then a decoder through the same page. Both log in, but only the camera gets a
// stream session and a time sync, so the SetTimeSync count stays at 1 after the second add.
TEST_F(Page, LocalAddOfEachTypeLogsInAndReportsSuccess) {
  FillIpc("front", "127.0.0.2");
  Click(1121);
  EXPECT_EQ(page->LastMessage(), 609);
  const DevInfo* cam = FindDev("front");
  // Fatal on failure, because the pointer is dereferenced right below.
  ASSERT_TRUE(cam);
  EXPECT_STREQ(cam->DevId, "front");
  EXPECT_NE(cam->pRtspEvent1, nullptr);
  EXPECT_EQ(mirtel.CallsOf("SetTimeSync").size(), 1u);
  Choose(1286, kTypeDecoder);
  FillIpc("dec", "127.0.0.5");
  Click(1121);
  EXPECT_EQ(page->LastMessage(), 609);
  EXPECT_EQ(FindDev("dec")->pRtspEvent1, nullptr);
  EXPECT_EQ(mirtel.CallsOf("AddDevice").size(), 2u);
  EXPECT_EQ(mirtel.CallsOf("SetTimeSync").size(), 1u) << "decoders get no time sync";
  EXPECT_EQ(host.Count("NotifyUpdateDeviceList"), 2);
}

// A relay server that refuses the login: the page names its reason.
TEST_F(Page, ARefusedRelayServerIsToldWithItsReason) {
  Choose(1286, kTypeVss);
  FillIpc("relay", "127.0.0.9");
  // A login of 0 means refused, and makes PageHost::RelkLogin hand out relkVerdict as the reason.
  host.results["RelkLogin"] = 0;
  // The server name reaches the text in two ways: put in front for 1904, or filled into the
  // string's placeholder for 10103 and 9860. The unanswered case does not name the server.
  const struct {
    int32_t verdict;
    int message;
    QString text;
  } cases[] = {{kRelkLoginRefused, 1904, "relay: " + LoadString(1904)},
               {kRelkLoginFull, 10103, LoadString(10103).arg("relay")},
               {kRelkLoginChainTooLong, 9860, LoadString(9860).arg("relay")},
               {kRelkLoginUnanswered, 1066, LoadString(1066)}};
  // The form is filled only once, so the page must keep its entries after a refusal for the next
  // click to try again.
  for (const auto& c : cases) {
    host.relkVerdict = c.verdict;
    Click(1121);
    EXPECT_EQ(page->LastMessage(), c.message) << c.verdict;
    EXPECT_EQ(page->MsgDlg()->Text(), c.text) << c.verdict;
  }
  EXPECT_TRUE(g_lstVssNode.empty());
}

TEST_F(Page, RelayServerAddKeepsNoLoginWhenTheListIsRefused) {
  Choose(1286, kTypeVss);
  FillIpc("relay", "127.0.0.9");
  // Any non-zero value counts as a login; 77 is picked so that it can be recognised in the logout
  // call below.
  host.results["RelkLogin"] = 77;
  host.results["RelkInviteDeviceList"] = 0;
  Click(1121);
  EXPECT_EQ(page->LastMessage(), 1066);
  // Comparing the whole list checks both that the login was released exactly once and that it was
  // the right one.
  EXPECT_EQ(host.CallsOf("RelkLoginOut"), (std::vector<std::string>{"RelkLoginOut(77)"}));
  EXPECT_TRUE(g_lstVssNode.empty());
  // Same form, but now the list is granted, so the node is kept. Its port 8899 was not typed by
  // the test; the page supplies it.
  host.results["RelkInviteDeviceList"] = 1;
  Click(1121);
  ASSERT_EQ(g_lstVssNode.size(), 1u);
  EXPECT_EQ(g_lstVssNode.front().nPort, 8899);
  // Shown, it can only be deleted; the delete logs out.
  page->DisplayVssInfo("relay");
  EXPECT_FALSE(Enabled(1049));
  Click(1119);
  EXPECT_EQ(page->LastMessage(), 610);
  EXPECT_TRUE(g_lstVssNode.empty());
}

// The filter is called directly because its return value is what counts: true makes Qt drop the
// event, false lets it go on to the widget. The plain letter at the end shows that ordinary typing
// still gets through.
TEST_F(Page, EscapeEnterAndAltF4NeverReachThePage) {
  QLineEdit* edit = static_cast<QLineEdit*>(page->Ctrl(1054));
  for (auto [key, mods] : {std::pair{Qt::Key_Escape, Qt::NoModifier}, std::pair{Qt::Key_Return, Qt::NoModifier},
                           std::pair{Qt::Key_F4, Qt::AltModifier}}) {
    QKeyEvent press(QEvent::KeyPress, key, mods);
    EXPECT_TRUE(page->eventFilter(edit, &press)) << key;
  }
  QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
  EXPECT_FALSE(page->eventFilter(edit, &letter));
}

}  // namespace
