// The main window as the relay SDK's message window, over a recording SDK
// that counts the blocks given back: every handler returns its blocks on
// every path, answers what it must, and keeps the remote servers' lists.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>

#include <cstring>
#include <filesystem>
#include <future>
#include <thread>
#include <vector>

#include "app/CLumoraDlg.h"
#include "core/AppUtils.h"
#include "core/GlobalLists.h"
#include "core/Settings.h"
#include "core/WindowMessages.h"
#include "devices/CDeviceListDlg.h"
#include "devices/CTreeCtrl.h"
#include "live/CVideoManagerDlg.h"
#include "live/CVideoWnd.h"
#include "playback/CSearchRecDlg.h"
#include "ptz/CPTZDlg.h"
#include "sdk/mirtel/FakeMirtelCtrl.h"
#include "sdk/relk/FakeRelk.h"
#include "sdk/relk/IRelk.h"
#include "sdk/relk/RelkRecordWire.h"
#include "tests/app/MainWindowSupport.h"
#include "tests/relk/RelkItems.h"
#include "tests/relk/RelkTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using kavo::relk::NewBlock;

constexpr char kMacB[] = "BB-BB-BB-BB-BB-01";

template <class T>
T* Block() {
  return static_cast<T*>(NewBlock(sizeof(T)));
}

_RELK_DEV_ITEM Item(int type, const char* ip, const char* name, int parent, int child, int state = 1) {
  return relk_test::MakeItem(type, ip, name, kMacB, parent, child, state);
}

class RelayDispatch : public ::testing::Test {
 protected:
  void SetUp() override {
    app_test::PrepareMainWindow();
    g_lstVssNode.clear();
    dlg = std::make_unique<CLumoraDlg>();
    dlg->OnInitDialog();
    std::snprintf(dlg->m_szLocalMac, sizeof dlg->m_szLocalMac, "%s", "0A-00-00-00-00-0A");
  }
  void TearDown() override {
    app_test::CloseMainWindow(dlg);
    for (_VSS_NODE_INFO& s : g_lstVssNode) delete s.pDevList;
    g_lstVssNode.clear();
    std::lock_guard<std::mutex> lock(g_csVssReLogin);
    g_lstVssReLogin.clear();
  }
  LRESULT Send(UINT msg, void* block, LPARAM lParam = 0) {
    return dlg->OnMessage(msg, reinterpret_cast<WPARAM>(block), lParam);
  }
  // A logged-in server with this list, as its first answer leaves it.
  void LoggedIn(intptr_t login, std::vector<_RELK_DEV_ITEM> items) {
    auto* node = new _VSS_NODE_INFO{};
    node->lLoginHandle = login;
    std::strcpy(node->DevName, "Relay B");
    std::strcpy(node->IPAddr, "127.0.0.2");
    node->nPort = 8899;
    Send(WM_VSS_LOGIN_OK, nullptr, 0);  // the end of the login thread's file: nothing to do
    dlg->OnMessage(WM_VSS_LOGIN_OK, reinterpret_cast<WPARAM>(node), 0);
    auto* list = Block<_RELK_DEVLIST_RSP>();
    list->nCount = static_cast<int32_t>(items.size());
    list->pItems = static_cast<_RELK_DEV_ITEM*>(NewBlock(sizeof(_RELK_DEV_ITEM) * items.size()));
    std::memcpy(list->pItems, items.data(), sizeof(_RELK_DEV_ITEM) * items.size());
    Send(WM_RELK_RSP_DEVICE_LIST, list, login);
  }
  int Returned() const { return relk.deletes[1] + relk.deletes[2]; }
  kavo::relk::FakeRelk relk;
  std::unique_ptr<CLumoraDlg> dlg;
};

TEST_F(RelayDispatch, EveryBlockComesBackWhateverTheHandlerDoes) {
  struct Case {
    UINT msg;
    size_t size;
    const char* key;
  } cases[] = {
      {WM_RELK_REQ_DEVICE_VIDEO, sizeof(_RELK_VIDEO_REQ), "0A-00-00-00-00-0A:10.0.0.5"},  // no such device
      {WM_RELK_REQ_DEVICE_VIDEO, sizeof(_RELK_VIDEO_REQ), "FF-FF-FF-FF-FF-FF:10.0.0.5"},  // foreign
      {WM_RELK_REQ_CLOSE_VIDEO, sizeof(_RELK_KEY_REQ), "no colon"},
      {WM_RELK_DEVICE_STATE, sizeof(_RELK_KEY_REQ), "BB-BB-BB-BB-BB-01:10.0.0.5"},  // unknown entry
      {WM_RELK_RSP_DEVICE_VIDEO, sizeof(_RELK_VIDEO_RSP), "BB-BB-BB-BB-BB-01:10.0.0.5"},
      {WM_RELK_RSP_PRESET_LIST, sizeof(_RELK_PRESET_BLOCK), "BB-BB-BB-BB-BB-01:10.0.0.5"},
      {WM_RELK_REQ_PTZ_DIRECTION, sizeof(_RELK_PTZ_REQ), "0A-00-00-00-00-0A:10.0.0.5"},    // no such device
      {WM_RELK_REQ_PTZ_PRESET, sizeof(_RELK_PRESET_BLOCK), "FF-FF-FF-FF-FF-FF:10.0.0.5"},  // foreign
      {WM_RELK_REQ_REPLAY_SEARCH, sizeof(_RELK_SEARCH_REQ), "FF-FF-FF-FF-FF-FF:10.0.0.5"},
      {WM_RELK_REQ_REPLAY_SEARCH, sizeof(_RELK_SEARCH_REQ), "0A-00-00-00-00-0A:10.0.0.5"},  // no times
      {WM_RELK_REQ_REPLAY_SEARCH_BYDATE, sizeof(_RELK_DATE_SEARCH_REQ), "0A-00-00-00-00-0A:10.0.0.5"},
      {WM_RELK_REQ_REPLAY_START, sizeof(_RELK_FILE_REQ), "0A-00-00-00-00-0A:10.0.0.5"},  // no file
      {WM_RELK_REQ_DLOAD_START, sizeof(_RELK_FILE_REQ), "0A-00-00-00-00-0A:10.0.0.5"},
      {WM_RELK_REQ_REPLAY_START_BYDATE, sizeof(_RELK_DATE_REQ), "FF-FF-FF-FF-FF-FF:10.0.0.5"},
      {WM_RELK_REQ_REPLAY_CONTROL, sizeof(_RELK_REPLAY_CTRL), "0A-00-00-00-00-0A:10.0.0.5"},  // no session
      {WM_RELK_REQ_DLOAD_STOP, sizeof(_RELK_REPLAY_CTRL), "0A-00-00-00-00-0A:10.0.0.5"},
      {WM_RELK_REQ_REPLAY_SEEK_BYDATE, sizeof(_RELK_DATE_CTRL), "0A-00-00-00-00-0A:10.0.0.5"},
  };
  int expected = 0;
  for (const Case& c : cases) {
    auto* block = static_cast<char*>(NewBlock(c.size));
    std::snprintf(block, kRelkKeySize, "%s", c.key);
    Send(c.msg, block, 3);
    EXPECT_EQ(Returned(), ++expected) << c.msg << " " << c.key;
  }
  // A list for a server that is not logged in: the array and the block.
  auto* list = Block<_RELK_DEVLIST_RSP>();
  list->nCount = 1;
  list->pItems = Block<_RELK_DEV_ITEM>();
  Send(WM_RELK_RSP_DEVICE_LIST, list, 42);
  EXPECT_EQ(relk.deletes[2], 1);
  EXPECT_EQ(Returned(), expected + 2);
  // An alarm without its device: both blocks.
  auto* key = Block<_RELK_KEY_REQ>();
  Send(WM_RELK_ALARM_INFO, key, reinterpret_cast<LPARAM>(Block<_DEV_ALARM_INFO>()));
  EXPECT_EQ(Returned(), expected + 4);
  // Both video requests were refused once each, with the request id.
  int refusals = 0;
  for (const std::string& c : relk.Calls())
    refusals += c.rfind("RspDeviceVideo(1,", 0) == 0 && c.find(",3,-,-)") != std::string::npos;
  EXPECT_EQ(refusals, 2);
}

TEST_F(RelayDispatch, PeerCheckAndServedList) {
  std::snprintf(g_szCurUserName, sizeof g_szCurUserName, "%s", "admin");
  std::snprintf(g_szCurUserPwd, sizeof g_szCurUserPwd, "%s", GetMd5String("desk-2026").c_str());
  RelkCheckUserRequest request;
  std::strcpy(request.szUser, "Admin");
  std::snprintf(request.szPassword, sizeof request.szPassword, "%s", GetMd5String("desk-2026").c_str());
  EXPECT_EQ(dlg->OnMessage(WM_RELK_CHECK_USER, 0, reinterpret_cast<LPARAM>(&request)), 0);
  request.szPassword[0] = request.szPassword[0] == 'A' ? 'B' : 'A';
  EXPECT_EQ(dlg->OnMessage(WM_RELK_CHECK_USER, 0, reinterpret_cast<LPARAM>(&request)), 1);

  Send(WM_RELK_REQ_DEVICE_LIST, nullptr, 17);
  EXPECT_TRUE(relk.Called("RspDeviceList(0,17,0)")) << "no devices, no servers: an empty list";
  LoggedIn(5, {Item(1, "10.0.0.5", "Cam", 0, 1)});
  Send(WM_RELK_REQ_DEVICE_LIST, nullptr, 18);
  EXPECT_TRUE(relk.Called("RspDeviceList(0,18,2)")) << "the server's node and its camera";
}

TEST_F(RelayDispatch, ListsStatesAndALostLogin) {
  LoggedIn(5, {Item(1, "10.0.0.5", "Cam", 0, 1), Item(4, "10.0.0.9", "Channel-3", 0, 2),
               Item(0, "10.0.0.7", "10.0.0.7-Stream2", 0, 3)});
  ASSERT_EQ(g_lstVssNode.size(), 1u);
  ASSERT_TRUE(g_lstVssNode.front().pDevList);
  EXPECT_EQ(g_lstVssNode.front().pDevList->size(), 3u);

  auto state = [&](int s) {
    auto* block = Block<_RELK_KEY_REQ>();
    std::strcpy(block->szKey, "BB-BB-BB-BB-BB-01:10.0.0.5");
    Send(WM_RELK_DEVICE_STATE, block, s);
    return g_lstVssNode.front().pDevList->front().item.nState;
  };
  EXPECT_EQ(state(2), 3);
  EXPECT_EQ(state(3), 1);
  EXPECT_EQ(state(0), 0);
  EXPECT_EQ(state(1), 1);

  // A cyclic list is refused: the old one stays.
  auto* cyclic = Block<_RELK_DEVLIST_RSP>();
  cyclic->nCount = 2;
  cyclic->pItems = static_cast<_RELK_DEV_ITEM*>(NewBlock(2 * sizeof(_RELK_DEV_ITEM)));
  cyclic->pItems[0] = Item(3, "127.0.0.3", "C", 2, 1);
  cyclic->pItems[1] = Item(3, "127.0.0.4", "D", 1, 2);
  Send(WM_RELK_RSP_DEVICE_LIST, cyclic, 5);
  EXPECT_EQ(g_lstVssNode.front().pDevList->size(), 3u);

  Send(WM_RELK_LOGIN_LOST, nullptr, 5);
  EXPECT_TRUE(g_lstVssNode.empty());
  {
    std::lock_guard<std::mutex> lock(g_csVssReLogin);
    ASSERT_EQ(g_lstVssReLogin.size(), 1u);
    EXPECT_STREQ(g_lstVssReLogin.front().IPAddr, "127.0.0.2");
  }
  // Its entries go offline for this client's own peers, channels by their numbers.
  EXPECT_TRUE(relk.Called("ReportDeviceState(BB-BB-BB-BB-BB-01:10.0.0.5,0,0)"));
  EXPECT_TRUE(relk.Called("ReportDeviceState(BB-BB-BB-BB-BB-01:10.0.0.9,3,0)"));
  EXPECT_TRUE(relk.Called("ReportDeviceState(BB-BB-BB-BB-BB-01:10.0.0.7,0,0)"));
  Send(WM_RELK_LOGIN_LOST, nullptr, 5);  // a second time: no such server any more
  std::lock_guard<std::mutex> lock(g_csVssReLogin);
  EXPECT_EQ(g_lstVssReLogin.size(), 1u);
}

TEST_F(RelayDispatch, AServerWhoseListCannotBeAskedIsDropped) {
  relk.inviteListResult = 0;
  auto* node = new _VSS_NODE_INFO{};
  node->lLoginHandle = 9;
  dlg->OnMessage(WM_VSS_LOGIN_OK, reinterpret_cast<WPARAM>(node), 0);
  EXPECT_TRUE(g_lstVssNode.empty());
  EXPECT_TRUE(relk.Called("LoginOut(9)"));
  std::lock_guard<std::mutex> lock(g_csVssReLogin);
  EXPECT_TRUE(g_lstVssReLogin.empty()) << "not queued for another login";
}

}  // namespace

namespace {

// The camera "Cam" at 10.0.0.5, and a peer's search of it from `source` (1
// the local recordings) over a range.
DevInfo Cam() {
  DevInfo cam = MakeZeroDevInfo();
  cam.DevType = DEV_TYPE_IPC;
  std::strcpy(cam.DevName, "Cam");
  std::strcpy(cam.IPAddr, "10.0.0.5");
  return cam;
}
_RELK_SEARCH_REQ* SearchRequest(int source, const char* start, const char* end) {
  auto* request = Block<_RELK_SEARCH_REQ>();
  std::strcpy(request->szKey, "0A-00-00-00-00-0A:10.0.0.5");
  request->nSource = source;
  std::strcpy(request->szStart, start);
  std::strcpy(request->szEnd, end);
  return request;
}

// A peer's search of a device's own recordings asks the device and waits in
// the record search page's queue for the device's answer.
TEST_F(RelayDispatch, APeersSearchOfADevicesOwnRecordingsAsksTheDevice) {
  FakeMirtelCtrl mirtel;
  DevInfo cam = Cam();
  cam.pMirtelCtrl = &mirtel;
  cam.MirtelId = 7;
  g_lstDevInfo.push_back(cam);
  auto* request = SearchRequest(2, "2024-05-01 08:00:00", "2024-05-01 09:00:00");
  request->nStream = 1;
  request->nMedia = 3;
  request->nRecType = 2;
  Send(WM_RELK_REQ_REPLAY_SEARCH, request, 11);
  const std::vector<std::string> sent = mirtel.CallsOf("SendSystemMsg");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_NE(sent[0].find("1021"), std::string::npos) << sent[0];
  EXPECT_NE(sent[0].find("RecordMode=\"SCHEDULE\""), std::string::npos) << sent[0];
  EXPECT_NE(sent[0].find("StreamIndex=\"1\""), std::string::npos) << sent[0];
  ASSERT_TRUE(dlg->m_pSearchRecDlg);
  EXPECT_EQ(dlg->m_pSearchRecDlg->m_lstPendingSearch.Size(), 1u) << "waits for the device's answer";
  g_lstDevInfo.clear();
}

// A peer's search of the local recordings reads the disk on the search
// thread: the handler returns at once, and the answer comes from there
// with what a search over 22 years finds.
TEST_F(RelayDispatch, APeersLocalSearchIsAnsweredOffTheUserInterfaceThread) {
  const std::string storage = kavo::test::MakeTempDir("served") + "disk";
  for (const char* day : {"2007/3/1", "2026/12/18"}) {
    const std::string folder = storage + "/Record/Cam/Local/Schedule/" + day;
    std::filesystem::create_directories(folder);
    kavo::test::WriteFile(folder + "/080000-vv-1.avi", "x");
  }
  auto* scheme = new RecSchemeInfo();
  std::snprintf(scheme->StoragePath1, sizeof scheme->StoragePath1, "%s", storage.c_str());
  scheme->lstDevInfo.push_back(Cam());
  g_lstRecSchemeInfo.push_back(scheme);
  auto* request = SearchRequest(1, "2005-01-01 00:00:00", "2026-12-31 23:59:59");
  request->nStream = 2;
  request->nRecType = 1;
  request->llMinSize = request->llMaxSize = -1;
  request->nLink = 4;
  Send(WM_RELK_REQ_REPLAY_SEARCH, request, 11);
  ASSERT_TRUE(relk_test::WaitFor([&] { return relk.Answers().size() == 1; }, 10000));
  const kavo::relk::FakeRelk::Answer answer = relk.Answers()[0];
  EXPECT_NE(answer.thread, std::this_thread::get_id()) << "the disk was read on the user-interface thread";
  EXPECT_EQ(answer.type, WM_RELK_RSP_REPLAY_SEARCH);
  EXPECT_EQ(answer.id, 11);
  EXPECT_EQ(answer.link, 4);
  kavo::relk::SearchAnswerHead head{};
  ASSERT_GE(answer.body.size(), sizeof head);
  std::memcpy(&head, answer.body.data(), sizeof head);
  EXPECT_EQ(head.nResult, 0);
  EXPECT_EQ(head.nCount, 2) << answer.body.substr(sizeof head);
  g_lstRecSchemeInfo.clear();
  delete scheme;
}

// A platform device's alarm blinks its item in the tree for ten ticks,
// between the bell and its state icon, and ends on the state icon.
TEST_F(RelayDispatch, APlatformDevicesAlarmBlinksItsItemTenTicks) {
  LoggedIn(5, {Item(1, "10.0.0.5", "Cam", 0, 1)});
  DevGroupInfo group{};
  std::snprintf(group.GroupName, sizeof group.GroupName, "%s", "Default");
  g_lstDevGroupInfo.push_back(group);  // an empty tree shows no platform servers either
  dlg->m_pDeviceListDlg->OnBnClickedBtnOriginal();
  CTreeCtrl& tree = *dlg->m_pDeviceListDlg->Tree();
  HTREEITEM item = nullptr;
  for (HTREEITEM i = tree.GetRootItem(); i; i = tree.GetNextItemPreOrder(i))
    if (tree.GetItemText(i) == "Cam") item = i;
  ASSERT_TRUE(item);
  const int resting = tree.GetItemImage(item);
  _VSS_DEV_INFO& entry = g_lstVssNode.front().pDevList->front();
  entry.nAlarmFlag = 1;
  entry.nAlarmBlink = 0;
  std::vector<int> images;
  for (int tick = 0; tick < 11; ++tick) {
    dlg->OnTimer(ID_TIMER_ALARM_BLINK);
    images.push_back(tree.GetItemImage(item));
  }
  EXPECT_EQ(images, (std::vector<int>{11, resting, 11, resting, 11, resting, 11, resting, 11, resting, resting}));
  EXPECT_EQ(entry.nAlarmFlag, 0) << "the blink ended";
  g_lstDevGroupInfo.clear();
}

}  // namespace

namespace {

// A relay server's preset list reaches the PTZ panel only for the platform
// video in the main manager's selected window.
TEST_F(RelayDispatch, APresetListForTheSelectedPlatformVideoFillsThePtzPanel) {
  CVideoWnd* w = dlg->m_pVideoManagerDlg->Wnd(dlg->m_pVideoManagerDlg->m_nSelWnd);
  ASSERT_TRUE(w);
  w->m_bVssOpen = true;
  w->m_VssDevInfo.item = Item(1, "10.0.0.5", "Cam", 0, 1);
  auto answer = [&](const char* key, const char* text) {
    auto* block = Block<_RELK_PRESET_BLOCK>();
    std::snprintf(block->szKey, sizeof block->szKey, "%s", key);
    std::snprintf(block->szText, sizeof block->szText, "%s", text);
    Send(WM_RELK_RSP_PRESET_LIST, block);
    QCoreApplication::processEvents();
  };
  answer("BB-BB-BB-BB-BB-02:10.0.0.5", "2^1^2#08:00-09:00^");
  EXPECT_EQ(dlg->m_pPTZDlg->m_cmbCall->count(), 0) << "another client's device";
  answer("BB-BB-BB-BB-BB-01:10.0.0.5", "2^1^2#08:00-09:00^");
  EXPECT_EQ(dlg->m_pPTZDlg->m_cmbCall->count(), 1);
  EXPECT_EQ(dlg->m_pPTZDlg->m_cmbAll->count(), 2);
  w->m_bVssOpen = false;
}

}  // namespace

namespace {

// The SDK asks on its own threads: the answer is taken there, as it would be.
intptr_t RouteOnAnotherThread(const std::string& key, void* user) {
  return std::async(std::launch::async, [&] { return CLumoraDlg::RelkGetUserIdCallback(key.c_str(), 1, 0, user); })
      .get();
}

TEST_F(RelayDispatch, APeersRequestForAServersOwnDeviceGoesOverItsLoginUnlessItServesAChain) {
  LoggedIn(7, {Item(1, "10.0.0.5", "Gate", 0, 1)});
  const std::string gate = std::string(kMacB) + ":10.0.0.5";
  EXPECT_EQ(RouteOnAnotherThread(gate, dlg.get()), 7);
  EXPECT_EQ(RouteOnAnotherThread(gate, nullptr), 0) << "no main window";
  EXPECT_EQ(RouteOnAnotherThread("0A-00-00-00-00-0A:10.0.0.5", dlg.get()), 0) << "this client's own";
  EXPECT_EQ(RouteOnAnotherThread("CC-CC-CC-CC-CC-CC:10.0.0.5", dlg.get()), 0) << "no server lists that client";
  EXPECT_EQ(RouteOnAnotherThread(":10.0.0.5", dlg.get()), 0) << "a key without its MAC";
  EXPECT_EQ(CLumoraDlg::RelkForwardGuardCallback(7, dlg.get()), 1);

  // A second server that relays a third: the third's devices hang below a
  // server node, so they are not that server's own, and its chain is too deep to follow.
  LoggedIn(8, {relk_test::MakeItem(3, "10.0.0.9", "Relay Z", "", 0, 1),
               relk_test::MakeItem(1, "10.0.0.6", "Yard", "DD-DD-DD-DD-DD-DD", 1, 2)});
  EXPECT_EQ(RouteOnAnotherThread("DD-DD-DD-DD-DD-DD:10.0.0.6", dlg.get()), 0);
  EXPECT_EQ(CLumoraDlg::RelkForwardGuardCallback(8, dlg.get()), 0);
  EXPECT_EQ(CLumoraDlg::RelkForwardGuardCallback(99, dlg.get()), 0) << "no such login";
}

}  // namespace
