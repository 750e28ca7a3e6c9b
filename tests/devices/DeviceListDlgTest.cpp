// The device list panel offscreen: layout and views, the click rules, drag
// and drop, double click, platform requests, search and keys, the menus and
// their commands, with screenshots of the panel.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

#include <cstdlib>
#include <filesystem>

#include "core/AppUtils.h"
#include "core/DevInfoFile.h"
#include "core/GlobalLists.h"
#include "core/Settings.h"
#include "devices/CDevTree.h"
#include "devices/CDeviceListDlg.h"
#include "devices/CStreamSessions.h"
#include "devices/DevListRules.h"
#include "devices/DevTreeRules.h"
#include "sys/DialogService.h"
#include "sys/StringTable.h"
#include "sys/TextCodec.h"
#include "tests/devices/DevicesTestSupport.h"
#include "tests/support/TestSupport.h"
#include "ui/CGdipButton.h"
#include "ui/CResMsgDlg.h"

namespace {

using namespace devices_test;

// A platform server with a video server, an NVR and a camera.
struct PlatformFixture {
  // The fixture hands out the address of this list through _VSS_NODE_INFO::pDevList, so it has to
  // outlive the nodes in g_lstVssNode and any dialog that still shows them.
  std::list<_VSS_DEV_INFO> items;
  // The last argument is the state the click rules depend on. "Dark" with 0 is refused as offline,
  // and "Channel-9" with 2 counts as already shown, so a double click first stops its watch.
  // "NVR-A" and "Channel-9" share one address, so only their names tell them apart.
  PlatformFixture() {
    Add(0, "10.1.1.1", "DVS-12", 1);
    Add(4, "10.1.1.2", "NVR-A", 1);
    Add(4, "10.1.1.2", "Channel-9", 2);
    Add(1, "10.1.1.3", "Gate", 1);
    Add(1, "10.1.1.4", "Dark", 0);
  }
  void Add(int type, const char* ip, const char* name, int state) {
    items.push_back(MakeVssItem(type, ip, name, state));
  }
};

// Builds the panel over global device lists and a recording host. A test sets page, login and
// record state through globals, drives the dialog's handlers directly, then compares the calls the
// host recorded or the text of the message panel.
class DeviceListDlgTest : public ::testing::Test {
 protected:
  // The order matters: the model is reset and filled with file records and the platform node
  // before the dialog is created, so the first tree already holds them. The host's log is cleared
  // last, which lets tests compare the complete call list without calls left from setup.
  void SetUp() override {
    ResetDeviceModel();
    UseFakeSessionComponents();
    LoadDevInfoXml(DevInfoFixture());
    // Each record starts online with a name and password, so the refusals for offline devices and
    // empty passwords appear only where a test changes a record on purpose.
    for (DevInfo& d : g_lstDevInfo) {
      d.Online = 1;
      kavo::CopyField(d.LoginName, "admin");
      kavo::CopyField(d.LoginPsw, "pw");
    }
    _VSS_NODE_INFO server{};
    // This handle comes back as the result of GetVssUserId and as the first argument of
    // InviteDeviceVideo, for example InviteDeviceVideo(55,...).
    server.lLoginHandle = 55;
    kavo::CopyField(server.DevName, "Relay-1");
    // push_back copies the node but not the items: the copy in g_lstVssNode still points at
    // platform.items, so SelectVssDevItem and GetVssUserId can be given addresses from that list.
    server.pDevList = &platform.items;
    g_lstVssNode.push_back(server);
    dlg = std::make_unique<CDeviceListDlg>();
    dlg->resize(219, 700);
    dlg->show();
    // The flag is read at the time of the call, so a test can set memoryFull after the dialog
    // exists and the next open attempt sees it.
    dlg->m_fnMemoryOverLimit = [this] { return memoryFull; };
    dlg->OnBnClickedBtnOriginal();
    host.Clear();
  }
  // The dialog goes first, while the records and sessions it works with still exist. The message
  // box handler is dropped because tests install lambdas that capture their own locals by
  // reference, which are gone by now.
  void TearDown() override {
    dlg.reset();
    kavo::SetMsgBoxHandler(nullptr);
    CStreamSessions::Instance().DeleteAll(nullptr);
    ResetDeviceModel();
  }
  CTreeCtrl& Tree() { return *dlg->Tree(); }
  HTREEITEM Item(const std::string& utf8) {
    // EXPECT is used because GoogleTest's ASSERT macros need a function returning void. An unknown
    // text therefore fails the test but still returns null to the caller.
    HTREEITEM i = Find(Tree(), utf8);
    EXPECT_NE(i, nullptr) << utf8;
    return i;
  }
  // The cursor over an item, in the tree's viewport.
  QPoint At(const std::string& utf8) {
    HTREEITEM i = Item(utf8);
    // visualItemRect is relative to the viewport, so an item scrolled out of view would give a
    // point outside it. The point holds only until the next scroll or rebuild, so call At again
    // for each click.
    Tree().scrollToItem(i);
    return Tree().visualItemRect(i).center();
  }
  // A hidden message panel reads as an empty string, so text left from an earlier message does not
  // count as a new one.
  QString Message() const { return dlg->MsgDlg()->isVisible() ? dlg->MsgDlg()->Text() : QString(); }
  void HideMessage() { dlg->MsgDlg()->hide(); }
  // Returns the live record in g_lstDevInfo, not a copy, so edits affect the dialog's next action.
  // With duplicate names the first one wins; an unknown name throws, since there is no record to
  // refer to.
  DevInfo& Record(const std::string& utf8) {
    for (DevInfo& d : g_lstDevInfo)
      if (Utf8(d.DevName) == utf8) return d;
    throw std::runtime_error(utf8);
  }
  // Reads the names from the saved file instead of g_lstDevInfo, which proves that a command wrote
  // its result to disk and in which order.
  std::vector<std::string> FileOrder() {
    std::vector<std::string> names;
    const std::string xml = kavo::test::ReadFile(kavo::test::HomeDir() + "Config/DevInfo.xml");
    // The opening tag is 9 characters long. With a tag at position 100 and the closing tag at 113,
    // the name starts at 109 and has 113 - 100 - 9 = 4 bytes. Adding 9 to p then moves the search
    // past this tag.
    for (size_t p = 0; (p = xml.find("<DevName>", p)) != std::string::npos; p += 9)
      names.push_back(Utf8(xml.substr(p + 9, xml.find("</DevName>", p) - p - 9)));
    return names;
  }
  // Saves a screenshot where KAVO_SHOT_DIR says (else into the test's folder).
  void Shot(const char* name) {
    const char* dir = std::getenv("KAVO_SHOT_DIR");
    const std::string path = (dir ? std::string(dir) + "/" : kavo::test::HomeDir()) + name;
    QImage image = dlg->grab().toImage();
    EXPECT_TRUE(image.save(QString::fromStdString(path)));
    // Counts distinct colours on a grid of every seventh pixel, which is 32 by 86 samples for a
    // 219 by 600 image. An empty panel would have one or very few colours, so more than 20 shows
    // that something was painted.
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); y += 7)
      for (int x = 0; x < image.width(); x += 7) colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 20u) << name << " is not a drawn panel";
  }
  PlatformFixture platform;
  RecordingHost host;
  // Takes the address of host, so it must stay declared after it: members are constructed in
  // declaration order and destroyed in reverse.
  ScopedHost scoped{&host};
  std::unique_ptr<CDeviceListDlg> dlg;
  bool memoryFull = false;
};

TEST_F(DeviceListDlgTest, LayoutViewsAndScreenshots) {
  dlg->resize(219, 600);
  // The three view buttons are 73 wide and start at 1, 74 and 147, so the last one ends one pixel
  // beyond the 219 wide panel. They stand on the bottom edge (577 + 23 = 600), and the tree ends
  // at 24 + 551 = 575, two pixels above them.
  EXPECT_EQ(dlg->ViewButton(1032)->geometry(), QRect(1, 577, 73, 23));
  EXPECT_EQ(dlg->ViewButton(1033)->geometry(), QRect(74, 577, 73, 23));
  EXPECT_EQ(dlg->ViewButton(1255)->geometry(), QRect(147, 577, 73, 23));
  EXPECT_EQ(dlg->SearchEdit()->geometry(), QRect(1, 1, 195, 22));
  EXPECT_EQ(dlg->ViewButton(1218)->geometry(), QRect(197, 1, 22, 22));
  EXPECT_EQ(Tree().geometry(), QRect(1, 24, 217, 551));
  // This caption colour marks the button of the current view, and the other view's button goes
  // back to 0. SetUp chose the group view, so 1032 is marked here.
  EXPECT_EQ(dlg->ViewButton(1032)->CaptionColor(), 0x2171F7u);
  EXPECT_EQ(dlg->ViewButton(1033)->CaptionColor(), 0u);
  EXPECT_EQ(Tree().GetItemImage(Item("大门摄像机")), 3);
  Shot("devlist-groups.png");

  dlg->OnBnClickedBtnProperty();
  EXPECT_EQ(dlg->m_nViewMode, 2);
  EXPECT_EQ(dlg->ViewButton(1033)->CaptionColor(), 0x2171F7u);
  EXPECT_EQ(dlg->ViewButton(1032)->CaptionColor(), 0u);
  // The fixture file holds 17 records, eight of them channels of the NVR; 9 is the count without
  // those channels.
  EXPECT_NE(Find(Tree(), "在线(9)"), nullptr) << Dump(Tree());
  Shot("devlist-online.png");

  // The map has to be in the host before the button is clicked, because the click fills the tree
  // from it and shows the first entry at once.
  host.maps = {{Gbk("一楼平面"), ""}};
  dlg->OnBnClickedBtnMapList();
  EXPECT_EQ(dlg->m_nViewMode, 3);
  EXPECT_EQ(host.CallsOf("ShowMap"), std::vector<std::string>{"ShowMap(一楼平面)"}) << "the first map becomes current";
  EXPECT_EQ(Tree().GetSelectedItem(), Item("一楼平面"));
  dlg->RefreshDevState();  // nothing to refresh in the map list

  // The recording scheme tree replaces the normal views and hides their buttons. RebuildTree is
  // the way back: it shows the buttons again and clears m_bRecSchemeTree.
  dlg->ShowRecSchemeTree();
  EXPECT_TRUE(dlg->ViewButton(1032)->isHidden());
  EXPECT_TRUE(dlg->m_bRecSchemeTree);
  dlg->RebuildTree();
  EXPECT_FALSE(dlg->ViewButton(1032)->isHidden());
  EXPECT_FALSE(dlg->m_bRecSchemeTree);
}

// The expected calls are compared in order. A group shows its group info first and then clears the
// device selection, while a device is selected first and then the group info is cleared.
TEST_F(DeviceListDlgTest, ClickRules) {
  struct Case {
    const char* item;
    int page;
    std::vector<std::string> calls;
  } cases[] = {
      {"设备列表", 0, {"ShowDevGroupInfo(null)", "OnDevTreeSelDev(null)"}},
      {"一楼", 0, {"ShowDevGroupInfo(一楼)", "OnDevTreeSelDev(null)"}},
      {"录像机", 0, {"OnDevTreeSelDev(录像机)", "ShowDevGroupInfo(null)"}},
      {"大门摄像机", 0, {"OnDevTreeSelDev(大门摄像机)", "ShowDevGroupInfo(null)"}},
      {"Channel-3", 0, {"OnDevTreeSelDev(Channel-3)"}},
      {"Channel-3", 1, {"SetSearchDevInfo(Channel-3)"}},
      {"Gate", 0, {"OnDevTreeSelRemoteDev(Gate)"}},
      {"Relay-1", 0, {"OnDevTreeSelDev(null)", "ShowDevGroupInfo(null)"}},
      {"Relay-1", 3, {"OnDevTreeSelDev(null)", "ShowDevGroupInfo(null)", "DisplayVssInfo(Relay-1)"}},
  };
  for (const Case& c : cases) {
    g_nCurPage = c.page;
    g_nCfgPage = 0;
    // The clicked record is kept in a global between clicks, so it is zeroed to keep one case from
    // leaking into the next.
    std::memset(&g_stClickedDevInfo, 0, sizeof g_stClickedDevInfo);
    host.Clear();
    dlg->OnNMClickTreeDev(At(c.item));
    EXPECT_EQ(host.Calls(), c.calls) << c.item << " on page " << c.page;
    // The clicked item is highlighted whatever the page and whichever calls were made.
    EXPECT_EQ(Tree().GetDropHilightItem(), Item(c.item));
  }
  g_nCurPage = 0;
  dlg->OnNMClickTreeDev(At("大门摄像机"));
  EXPECT_EQ(Utf8(g_stClickedDevInfo.DevName), "大门摄像机");
  // A platform server node carries no record: nothing is copied.
  dlg->OnNMClickTreeDev(At("Relay-1"));
  EXPECT_EQ(Utf8(g_stClickedDevInfo.DevName), "大门摄像机");

  auto* scheme = new RecSchemeInfo;
  kavo::CopyField(scheme->SchemeName, "Day");
  g_lstRecSchemeInfo.push_back(scheme);
  dlg->ShowRecSchemeTree();
  host.Clear();
  dlg->OnNMClickTreeDev(At("Day"));
  EXPECT_EQ(host.Calls(), std::vector<std::string>{"ShowRecSchemeInfo(Day)"});
}

TEST_F(DeviceListDlgTest, DragStartsOnlyOnLeavesBelowTheTopLevel) {
  struct Case {
    const char* item;
    bool drags;
  } cases[] = {{"一楼", false},      {"录像机", false},   {"Relay-1", false},
               {"大门摄像机", true}, {"Channel-2", true}, {"Gate", true}};
  for (const Case& c : cases) {
    dlg->OnTvnBegindragTreeDev(At(c.item));
    EXPECT_EQ(dlg->m_bDragging != 0, c.drags) << c.item;
    // A started drag stays active and holds the mouse until the button is released. No release is
    // sent here, so the test ends the drag by hand before the next case.
    if (dlg->m_bDragging) {
      EXPECT_EQ(Tree().GetSelectedItem(), Item(c.item));
      dlg->m_bDragging = FALSE;
      dlg->releaseMouse();
    }
  }
  dlg->ShowRecSchemeTree();
  // Any point will do, because the recording scheme tree starts no drags at all.
  dlg->OnTvnBegindragTreeDev(QPoint(5, 5));
  EXPECT_FALSE(dlg->m_bDragging);
}

TEST_F(DeviceListDlgTest, DropsGoWhereThePageSays) {
  QWidget screen;
  screen.setGeometry(400, 100, 300, 300);
  auto* wnd = new QWidget(&screen);
  wnd->setObjectName("VideoWnd");
  wnd->setGeometry(0, 0, 300, 300);
  screen.show();
  // The release handler gets global coordinates, here (400 + 150, 100 + 150) = (550, 250), the
  // middle of the child window it must find.
  const QPoint overWnd = wnd->mapToGlobal(QPoint(150, 150));
  // Clears the recorded calls and the message before each drag, so the checks that follow see only
  // the outcome of this drop.
  auto drop = [&](const char* item) {
    host.Clear();
    HideMessage();
    dlg->OnTvnBegindragTreeDev(At(item));
    dlg->OnLButtonUp(overWnd);
  };
  // Emptied first so that the check below can see the drop itself fill in "cif".
  kavo::CopyField(Record("大门摄像机").Resolution, "");
  drop("大门摄像机");
  EXPECT_EQ(host.CallsOf("OnDropDevOnVideoWnd"), std::vector<std::string>{"OnDropDevOnVideoWnd(VideoWnd,大门摄像机)"});
  EXPECT_STREQ(Record("大门摄像机").Resolution, "cif") << "a camera opens with its default stream";
  EXPECT_FALSE(dlg->m_bDragging);

  g_nCurPage = 4;
  drop("大门摄像机");
  EXPECT_EQ(host.Count("OnDropCameraOnTVWall"), 1);
  // The page type is set before the rebuild so that the tree offers the decoder for dragging.
  dlg->m_nPageType = 4;
  dlg->RebuildTree();
  drop("解码器");
  EXPECT_EQ(host.Count("OnDropDecoderOnTVWall"), 1);
  // g_nCurPage is still 4 here, yet the drop goes to the map: the panel's own page type is
  // considered before the current page.
  dlg->m_nPageType = 5;
  drop("大门摄像机");
  EXPECT_EQ(host.Count("OnDropDevOnMap"), 1);
  dlg->m_nPageType = 0;
  g_nCurPage = 1;
  drop("大门摄像机");
  EXPECT_TRUE(host.Calls().empty()) << "other pages take no drops";

  // Each refusal is tested alone: the camera is put back online before the password check. Message
  // 821 stands for offline, 1432 for an empty password with login type 1, and 1424 for the memory
  // limit.
  g_nCurPage = 0;
  Record("大门摄像机").Online = 0;
  drop("大门摄像机");
  EXPECT_EQ(Message(), LoadString(821));
  EXPECT_TRUE(host.CallsOf("OnDropDevOnVideoWnd").empty());
  Record("大门摄像机").Online = 1;
  g_nLoginType = 1;
  Record("大门摄像机").LoginPsw[0] = '\0';
  drop("大门摄像机");
  EXPECT_EQ(Message(), LoadString(1432));
  g_nLoginType = 0;
  memoryFull = true;
  // The camera's password is still empty from the case above, so another record is dragged and the
  // login type is 0 again. Only the memory limit can stop this drop.
  drop("Channel-1");
  EXPECT_EQ(Message(), LoadString(1424));
  EXPECT_TRUE(host.Calls().empty());
}

TEST_F(DeviceListDlgTest, PlatformItemsAreAskedForFromTheRelay) {
  // The flag takes effect when the tree is built, hence the rebuild. It is a global, so the test
  // sets it back to 0 at its end.
  g_bDevTreeShowChannel = 1;
  dlg->RebuildTree();
  QWidget screen;
  screen.setGeometry(400, 100, 300, 300);
  auto* wnd = new QWidget(&screen);
  wnd->setGeometry(0, 0, 300, 300);
  screen.show();
  host.mgrCount = 2;
  // The managers are asked in turn: 0 does not know the window and 1 answers 5. That pair leads to
  // SelectAndClearWnd(1,5), and manager 1 is then marked by SetVssToExtScreen. The same item
  // "DVS-12" yields channel 2 here but 12 on a double click.
  host.results["FindVideoWnd1"] = 5;  // the window sits on an extension screen
  host.wndCount[0] = 9;
  dlg->OnTvnBegindragTreeDev(At("DVS-12"));
  dlg->OnLButtonUp(wnd->mapToGlobal(QPoint(10, 10)));
  EXPECT_EQ(host.Calls(),
            (std::vector<std::string>{"FindVideoWnd(0)", "FindVideoWnd(1)", "SelectAndClearWnd(1,5)",
                                      "InviteDeviceVideo(55,AA-BB:10.1.1.1,0,2)", "SetVssToExtScreen(1)"}))
      << "a drop reads a video server's channel from the last character";

  host.Clear();
  dlg->OnNMDblclkTreeDev(At("DVS-12"));
  EXPECT_EQ(host.CallsOf("InviteDeviceVideo"), std::vector<std::string>{"InviteDeviceVideo(55,AA-BB:10.1.1.1,0,12)"})
      << "a double click reads the text after the last dash";

  host.Clear();
  // With automatic stream switching on and only four windows, the third argument of the request
  // becomes 1, where the requests above with nine windows had 0.
  host.wndCount[0] = 4;
  g_nAutoSwitchStream = 1;
  dlg->OnNMDblclkTreeDev(At("Channel-9"));
  EXPECT_EQ(host.Calls(),
            (std::vector<std::string>{"StopVssWatchOf(Channel-9)", "InviteDeviceVideo(55,AA-BB:10.1.1.2,1,9)"}))
      << "a shown item is closed first; four windows ask for the main stream";

  host.Clear();
  dlg->OnNMDblclkTreeDev(At("Dark"));
  EXPECT_EQ(Message(), LoadString(821));
  EXPECT_TRUE(host.Calls().empty());
  g_bDevTreeShowChannel = 0;
}

TEST_F(DeviceListDlgTest, DoubleClickOpensInTheCurrentWindow) {
  g_nCurPage = 1;
  dlg->OnNMDblclkTreeDev(At("大门摄像机"));
  EXPECT_TRUE(host.Calls().empty()) << "only on the preview page";
  g_nCurPage = 0;
  Record("Channel-5").CurNVRChannel = 0;  // the item's text decides the channel
  dlg->OnNMDblclkTreeDev(At("Channel-5"));
  // Channel 5 comes from the text "Channel-5", although the record's own channel number was just
  // set to 0.
  EXPECT_EQ(host.CallsOf("OpenWatchInCurWnd"), std::vector<std::string>{"OpenWatchInCurWnd(Channel-5,5,)"});
  host.Clear();
  dlg->OnNMDblclkTreeDev(At("一楼"));
  dlg->OnNMDblclkTreeDev(At("录像机"));
  EXPECT_TRUE(host.Calls().empty()) << "groups and nodes with children open nothing";
  Record("大门摄像机").Online = 0;
  dlg->OnNMDblclkTreeDev(At("大门摄像机"));
  EXPECT_EQ(Message(), LoadString(821));
}

TEST_F(DeviceListDlgTest, SearchAndKeys) {
  dlg->OnBnClickedBtnSearch();
  EXPECT_EQ(Message(), QString()) << "an empty text searches nothing";
  // "zl" are the pinyin initials of 走廊 (zou lang), so the search finds Chinese names by Latin
  // letters too. Return in the edit field starts the search just as the button does.
  dlg->SearchEdit()->setText(QString::fromUtf8("zl"));
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  EXPECT_TRUE(QApplication::sendEvent(dlg->SearchEdit(), &enter) && enter.isAccepted());
  EXPECT_EQ(Tree().GetSelectedItem(), Item("走廊"));
  dlg->SearchEdit()->setText("nothing-like-it");
  dlg->OnBnClickedBtnSearch();
  EXPECT_EQ(Message(), LoadString(330));
  // Escape closes a plain QDialog; the panel has to stay visible when the key reaches its tree.
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(&Tree(), &esc);
  EXPECT_TRUE(dlg->isVisible());
}

TEST_F(DeviceListDlgTest, SelectionOperations) {
  // Names in the model and the tree's lookup are GBK, so literals with Chinese text are converted
  // before they are passed in.
  dlg->SelectItemByText(Gbk("走廊").c_str());
  EXPECT_EQ(Tree().GetSelectedItem(), Item("走廊"));
  dlg->SelectDevItem(&Record("Channel-7"));
  EXPECT_EQ(Tree().GetSelectedItem(), Item("Channel-7"));
  dlg->SelectVssDevItem(&platform.items.back());
  EXPECT_EQ(Tree().GetSelectedItem(), Item("Dark"));
  // Returns 1 or 0 for found or not, and also stores the item in m_hGroupMenuItem, the target of
  // the group menu commands.
  EXPECT_EQ(dlg->SelectTopItem("Default"), 1);
  EXPECT_EQ(dlg->m_hGroupMenuItem, Item("Default"));
  EXPECT_EQ(dlg->SelectTopItem("None"), 0);
  EXPECT_EQ(dlg->GetVssUserId(&platform.items.front()), 55);
  // An item that is in no server's list gives -1, the same as a null pointer, while a listed item
  // gives its server's login handle.
  _VSS_DEV_INFO stranger{};
  EXPECT_EQ(dlg->GetVssUserId(&stranger), -1);
  EXPECT_EQ(dlg->GetVssUserId(nullptr), -1);
  EXPECT_TRUE(dlg->IsVssChildItem(Item("Relay-1")));
  EXPECT_TRUE(dlg->IsVssLeafItem(Item("Gate")));
  EXPECT_FALSE(dlg->IsVssLeafItem(Item("Relay-1")));
  EXPECT_FALSE(dlg->IsUnderVssNode(Item("大门摄像机")));
}

// Page 3 with configuration page 0 offers the editing menus by kind of item. On page 0 the login
// type decides: with 1 a camera can be renamed, with 0 a group or platform server can be auto
// played. The root and other pages give no menu.
TEST_F(DeviceListDlgTest, WhichMenuARightClickOpens) {
  struct Case {
    int page, cfgPage, loginType;
    const char* item;
    DevListMenu menu;
  } cases[] = {
      {3, 0, 0, "一楼", kMenuGroup},       {3, 0, 0, "大门摄像机", kMenuDevice},  {3, 0, 0, "录像机", kMenuDevice},
      {3, 0, 0, "Channel-2", kMenuRename}, {3, 0, 0, "设备列表", kMenuNone},      {3, 0, 0, "Gate", kMenuNone},
      {3, 1, 0, "一楼", kMenuNone},        {0, -1, 1, "大门摄像机", kMenuRename}, {0, -1, 1, "一楼", kMenuNone},
      {0, -1, 1, "Channel-2", kMenuNone},  {0, -1, 0, "一楼", kMenuAutoPlay},     {0, -1, 0, "Relay-1", kMenuAutoPlay},
      {0, -1, 0, "VSS", kMenuNone},        {0, -1, 0, "大门摄像机", kMenuNone},   {2, -1, 0, "一楼", kMenuNone},
  };
  for (const Case& c : cases) {
    g_nCurPage = c.page;
    g_nCfgPage = c.cfgPage;
    g_nLoginType = c.loginType;
    EXPECT_EQ(dlg->ChooseRClickMenu(At(c.item)), c.menu) << c.item << " page " << c.page << " login " << c.loginType;
  }
  g_nCurPage = 0;
  g_nLoginType = 1;
  // Choosing the menu also remembers the clicked name in g_strRClickItemName, as well as returning
  // which menu to open.
  dlg->ChooseRClickMenu(At("走廊"));
  EXPECT_EQ(Utf8(g_strRClickItemName), "走廊");
  g_nLoginType = 0;

  // The menus' commands and their texts.
  EXPECT_EQ(MenuCommands(kMenuGroup), (std::vector<std::pair<int, int>>{{32887, 1473}, {32888, 1474}, {32889, 1475}}));
  EXPECT_EQ(MenuCommands(kMenuDevice), (std::vector<std::pair<int, int>>{{32895, 1483}, {32896, 1484}}));
  EXPECT_EQ(MenuCommands(kMenuRename), (std::vector<std::pair<int, int>>{{32898, 1485}}));
  EXPECT_EQ(MenuCommands(kMenuAutoPlay), (std::vector<std::pair<int, int>>{{32784, 869}}));
  EXPECT_EQ(LoadString(1473), QString::fromUtf8("升序排序"));
  EXPECT_EQ(LoadString(1485), QString::fromUtf8("修改别名"));
}

TEST_F(DeviceListDlgTest, SortAndMoveRewriteTheDeviceFile) {
  g_nCurPage = 3;
  g_nCfgPage = 0;
  // The right click picks the group that the following command works on, so it must come first.
  // Only "Default" is sorted; the records of the other group keep their places in front.
  dlg->ChooseRClickMenu(At("Default"));
  dlg->OnCommand(ID_SORT_DESCENDING);
  // In GBK 走 starts with 0xD7 and 解 with 0xBD, while the stream names start with the digit 0x31,
  // which gives this descending order. The five streams move as one block, so they still count up
  // from 1 to 5.
  EXPECT_EQ(FileOrder(), (std::vector<std::string>{"大门摄像机", "录像机", "Channel-1", "Channel-2", "Channel-3",
                                                   "Channel-4", "Channel-5", "Channel-6", "Channel-7", "Channel-8",
                                                   "走廊", "解码器", "127.0.0.7-Stream1", "127.0.0.7-Stream2",
                                                   "127.0.0.7-Stream3", "127.0.0.7-Stream4", "127.0.0.7-Stream5"}))
      << "GBK names sort by their bytes; streams follow their first record";
  EXPECT_EQ(host.Count("RefreshDevTree"), 1);
  // The command only asks the host for a refresh, so the test rebuilds the tree itself before
  // clicking in the new order.
  dlg->RebuildTree();

  dlg->ChooseRClickMenu(At("录像机"));
  dlg->OnCommand(ID_MOVE_UP);
  auto order = FileOrder();
  EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + 3),
            (std::vector<std::string>{"录像机", "Channel-1", "Channel-2"}))
      << "an NVR moves with its channels";
  dlg->RebuildTree();
  const std::string before = kavo::test::ReadFile(kavo::test::HomeDir() + "Config/DevInfo.xml");
  host.Clear();
  dlg->ChooseRClickMenu(At("录像机"));
  dlg->OnCommand(ID_MOVE_UP);
  EXPECT_EQ(kavo::test::ReadFile(kavo::test::HomeDir() + "Config/DevInfo.xml"), before)
      << "first stays first, unwritten";
  EXPECT_EQ(host.Count("RefreshDevTree"), 0);
}

TEST_F(DeviceListDlgTest, RenameAChannel) {
  g_nCurPage = 3;
  g_nCfgPage = 0;
  std::vector<QString> asked;
  // Answers message boxes at once, so none of them blocks the test, and keeps their texts for the
  // checks below.
  kavo::SetMsgBoxHandler([&](const kavo::MsgBoxRequest& r) {
    asked.push_back(r.text);
    return kavo::MsgBoxAnswer::Ok;
  });
  // The rename box opens with the channel's name, whichever item was
  // right-clicked before.
  for (const char* channel : {"Channel-2", "Channel-3", "Channel-2"}) {
    dlg->ChooseRClickMenu(At(channel));
    QString shown = QStringLiteral("(no box)");
    // The timer is queued before the command because the rename box runs its own event loop and
    // OnCommand returns only after it closes. The callback runs inside that loop, reads the edit
    // field and closes the box. If no box opens, the placeholder text makes the check fail.
    QTimer::singleShot(0, [&] {
      if (QWidget* box = QApplication::activeModalWidget()) {
        if (auto* edit = box->findChild<QLineEdit*>()) shown = edit->text();
        box->close();
      }
    });
    dlg->OnCommand(ID_MODIFY_NAME);
    EXPECT_EQ(shown, QString(channel));
  }
  // The last right click was on "Channel-2", so this tries to give it a name that another channel
  // already has. It is refused with message 1522 and the tree keeps the old name.
  dlg->RenameSelected("Channel-3");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], LoadString(1522));
  EXPECT_NE(Find(Tree(), "Channel-2"), nullptr);
  dlg->RenameSelected(Gbk("后门").c_str());
  EXPECT_NE(Find(Tree(), "后门"), nullptr) << "the tree is rebuilt";
  EXPECT_EQ(asked.size(), 1u);

  // In cloud mode a camera is renamed through the platform, in UTF-8.
  g_nLoginType = 1;
  g_nCurPage = 0;
  dlg->ChooseRClickMenu(At("大门摄像机"));
  // Any result other than 0 from the platform means refusal. The right-clicked item stays the
  // target, so the second attempt needs no new click.
  host.results["CloudSetDevName"] = 5;
  dlg->RenameSelected(Gbk("正门").c_str());
  EXPECT_NE(Find(Tree(), "大门摄像机"), nullptr) << "a refused rename changes nothing";
  host.results["CloudSetDevName"] = 0;
  dlg->RenameSelected(Gbk("正门").c_str());
  EXPECT_EQ(host.CallsOf("CloudSetDevName").back(), "CloudSetDevName(127.0.0.5,正门,admin,pw)");
  EXPECT_NE(Find(Tree(), "正门"), nullptr);
}

TEST_F(DeviceListDlgTest, DeleteAllAsksWhenInUseAndKeepsServerRecords) {
  // A server record inside the group to be deleted: it must survive the command that removes its
  // neighbours.
  DevInfo vss = MakeDev("Relay", "127.0.0.20", DEV_TYPE_VSS, "一楼");
  g_lstDevInfo.push_back(vss);
  // A camera being watched makes the command ask before it deletes.
  Record("大门摄像机").IsWatching = 1;
  auto* scheme = new RecSchemeInfo;
  // The scheme holds copies of the records, so deleting from g_lstDevInfo alone would leave the
  // camera listed here. Only 走廊, which is in another group, may remain.
  scheme->lstDevInfo.push_back(Record("大门摄像机"));
  scheme->lstDevInfo.push_back(Record("走廊"));
  g_lstRecSchemeInfo.push_back(scheme);
  g_nCurPage = 3;
  g_nCfgPage = 0;
  dlg->RebuildTree();
  std::vector<QString> asked;
  // The handler captures this by reference, so changing it later switches the reply from No to Yes
  // without installing a new handler.
  kavo::MsgBoxAnswer answer = kavo::MsgBoxAnswer::No;
  kavo::SetMsgBoxHandler([&](const kavo::MsgBoxRequest& r) {
    asked.push_back(r.text);
    return answer;
  });
  dlg->ChooseRClickMenu(At("一楼"));
  dlg->OnCommand(ID_DELETE_ALL_DEV);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], LoadString(1466));
  EXPECT_EQ(g_lstDevInfo.size(), 18u) << "No deletes nothing";

  answer = kavo::MsgBoxAnswer::Yes;
  dlg->ChooseRClickMenu(At("一楼"));
  dlg->OnCommand(ID_DELETE_ALL_DEV);
  std::vector<std::string> left;
  for (const DevInfo& d : g_lstDevInfo)
    if (Utf8(d.GroupName) == "一楼") left.push_back(Utf8(d.DevName));
  EXPECT_EQ(left, std::vector<std::string>{"Relay"}) << "channels go with their NVR; server records stay";
  EXPECT_EQ(scheme->lstDevInfo.size(), 1u) << "strategies drop the removed members";
  EXPECT_EQ(host.Count("NotifyUpdateDeviceList"), 1);
  EXPECT_EQ(host.CallsOf("ReportDeviceState"),
            std::vector<std::string>{"ReportDeviceState(00-11-22-33-44-55:127.0.0.5,0,0)"})
      << "the relay hears the relay key";
  EXPECT_EQ(host.Count("RefreshDevTree"), 1);
  EXPECT_EQ(Message(), LoadString(610));
  // Of 18 records the camera, the NVR and its eight channels are gone, which leaves 18 - 10 = 8.
  EXPECT_EQ(FileOrder().size(), 8u) << "the file is written";
}

TEST_F(DeviceListDlgTest, AutoPlayFillsTheWindowsInOrder) {
  g_lstDevInfo.clear();
  // Numbers from 100 to 119 keep the names equally long, so sorting by name and by number gives
  // the same order.
  for (int i = 0; i < 20; ++i) {
    DevInfo d = MakeDev("Cam" + std::to_string(100 + i), ("10.0.0." + std::to_string(i)).c_str(), DEV_TYPE_IPC);
    d.Online = 1;
    g_lstDevInfo.push_back(d);
  }
  dlg->RebuildTree();
  g_nCurPage = 0;
  ASSERT_EQ(dlg->ChooseRClickMenu(At("Default")), kMenuAutoPlay);
  dlg->OnCommand(ID_AUTO_PLAY_GROUP);
  const auto adds = host.CallsOf("AddWatch");
  ASSERT_EQ(adds.size(), 17u);
  EXPECT_EQ(adds[0], "AddWatch(0,0,Cam100)");
  EXPECT_EQ(adds[15], "AddWatch(0,15,Cam115)");
  EXPECT_EQ(adds[16], "AddWatch(0,16,Cam116)") << "past the last window: no other manager, four stay closed";

  host.Clear();
  host.mgrCount = 2;
  // The first manager takes Cam100 to Cam115 in windows 0 to 15, and the second takes Cam116 to
  // Cam119 in windows 0 to 3. The group from the earlier right click is still the target.
  host.wndCount[1] = 4;
  dlg->OnCommand(ID_AUTO_PLAY_GROUP);
  EXPECT_EQ(host.CallsOf("AddWatch").back(), "AddWatch(1,3,Cam119)") << "the extension screen takes the rest";

  host.Clear();
  g_nCurPage = 1;
  dlg->OnAutoPlayGroup();
  EXPECT_TRUE(host.Calls().empty()) << "only on the preview page";
  g_nCurPage = 0;
  memoryFull = true;
  dlg->OnAutoPlayGroup();
  EXPECT_EQ(Message(), LoadString(1424));
}

TEST_F(DeviceListDlgTest, AutoPlayOfAPlatformServer) {
  g_bDevTreeShowChannel = 1;
  dlg->RebuildTree();
  g_nCurPage = 0;
  ASSERT_EQ(dlg->ChooseRClickMenu(At("Relay-1")), kMenuAutoPlay);
  // With two windows only two requests go out. "NVR-A" has no channel of its own and is passed
  // over, so "DVS-12" and "Channel-9" use up the windows and "Gate" is not asked for.
  host.wndCount[0] = 2;
  dlg->OnAutoPlayGroup();
  EXPECT_EQ(host.Count("ClearAllWatches"), 1);
  EXPECT_EQ(host.CallsOf("InviteDeviceVideo"), (std::vector<std::string>{"InviteDeviceVideo(55,AA-BB:10.1.1.1,0,12)",
                                                                         "InviteDeviceVideo(55,AA-BB:10.1.1.2,0,9)"}))
      << "requests until the windows are used up";
  g_bDevTreeShowChannel = 0;
}

}  // namespace
