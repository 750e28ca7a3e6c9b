// The main window with the device management in it: the device list panel
// is the real one, the device messages reach their handlers, and the close
// flow releases the device control and the stream sessions.
#include <gtest/gtest.h>

#include <memory>

#include "app/CLumoraDlg.h"
#include "core/GlobalLists.h"
#include "core/Settings.h"
#include "core/WindowMessages.h"
#include "devices/CStreamSessions.h"
#include "live/LiveControls.h"
#include "live/LiveMessages.h"
#include "sdk/mirtel/FakeMirtelCtrl.h"
#include "sdk/pulvex/FakePulvexCtrl.h"
#include "sys/TextCodec.h"
#include "tests/devices/DevicesTestSupport.h"

namespace {

using namespace devices_test;

// Builds the main dialog on fake SDK controls and a hand-filled device list, then drives it by
// timers and posted messages instead of waiting for real devices. The messages carry the ids the
// dialog gave the records, and their effects are read back from the global list and the tree. The
// order matters: ids exist only after the timers fire, and the fakes may not be touched once the
// dialog has closed.
TEST(MainWindowDevices, MessagesReachTheHandlersAndCloseReleasesTheControls) {
  ResetDeviceModel();
  UseFakeSessionComponents();
  // Set before the dialog is built and undone at the end, because this flag is static and would
  // carry over into later tests.
  CMsgTarget::SetManualTimers(true);
  g_nScreenWidth = 1280;
  g_nScreenHeight = 1024;
  g_nMainWndHeight = 1024;
  g_nRightSurPTZ = 1;
  auto* mirtel = new FakeMirtelCtrl;  // released by the close flow
  g_pMirtelCtrl = mirtel;
  auto* pulvex = new kavo::FakePulvexCtrl;
  g_pPulvexCtrl = pulvex;
  DevGroupInfo group{};
  kavo::CopyField(group.GroupName, "Default");
  g_lstDevGroupInfo.push_back(group);
  DevInfo cam = MakeDev("Cam", "127.0.0.5", DEV_TYPE_IPC);
  g_lstDevInfo.push_back(cam);
  DevInfo nvr = MakeDev("NVR", "127.0.0.9", DEV_TYPE_NVR);
  nvr.NVRChannels = 1;
  g_lstDevInfo.push_back(nvr);
  g_lstDevInfo.push_back(MakeChannel(nvr, 1));

  auto dlg = std::make_unique<CLumoraDlg>();
  dlg->OnInitDialog();
  dlg->FireTimer(200);  // the device connections
  dlg->FireTimer(201);  // and the first tree
  // The list holds camera, recorder, channel in push order, so front() is the camera and the next
  // record the recorder.
  const long camId = g_lstDevInfo.front().MirtelId;
  const long nvrId = std::next(g_lstDevInfo.begin())->MirtelId;
  ASSERT_GT(camId, 0);
  EXPECT_NE(Find(*dlg->m_pDeviceListDlg->Tree(), "Channel-1"), nullptr);

  PostMessage(dlg.get(), WM_DEV_STATUS_RESPONSE, static_cast<WPARAM>(camId), 4);
  auto count = std::make_unique<LiveTextMsg>();
  count->text = "2";
  // The recorder starts with one channel record, so a count of 2 adds one: 3 records become 4, the
  // new one last.
  PostOwnedMessage(dlg.get(), WM_NVR_CHANNEL_COUNT, static_cast<WPARAM>(nvrId), std::move(count));
  auto states = std::make_unique<LiveTextMsg>();
  states->text = "11";
  PostOwnedMessage(dlg.get(), WM_AUX_RESPONSE_TEXT, static_cast<WPARAM>(nvrId), std::move(states));
  auto lost = std::make_unique<DevConnectStatusMsg>();
  lost->DevId = "127.0.0.9";
  PostOwnedMessage(dlg.get(), WM_DEV_CONNECT_STATUS, 6, std::move(lost));
  PumpMessages();
  EXPECT_EQ(g_lstDevInfo.front().Online, 1);
  ASSERT_EQ(g_lstDevInfo.size(), 4u) << "the second channel was made";
  EXPECT_EQ(g_lstDevInfo.back().Online, 0) << "and the lost connection took the recorder offline";
  EXPECT_EQ(mirtel->CallsOf("SendSystemMsg").size(), 2u);

  // An alarm blinks the camera's item: the bell, then its state again.
  CTreeCtrl& tree = *dlg->m_pDeviceListDlg->Tree();
  g_lstDevInfo.front().AlarmFlag = 1;
  dlg->OnTimer(ID_TIMER_ALARM_BLINK);
  EXPECT_EQ(tree.GetItemImage(Find(tree, "Cam")), 11);
  dlg->OnTimer(ID_TIMER_ALARM_BLINK);
  EXPECT_EQ(tree.GetItemImage(Find(tree, "Cam")), 3);

  // The globals are checked while the dialog still exists, which ties the release to OnClose and
  // not to the destructor run by dlg.reset().
  dlg->m_bExit = 1;
  dlg->OnClose();
  EXPECT_EQ(g_pMirtelCtrl, nullptr);
  EXPECT_EQ(g_pPulvexCtrl, nullptr);
  EXPECT_EQ(g_pMirtelEvents, nullptr);
  EXPECT_EQ(CStreamSessions::Instance().Count(), 0u);
  for (const DevInfo& d : g_lstDevInfo) EXPECT_EQ(d.pRtspEvent1, nullptr);
  dlg.reset();
  CMsgTarget::SetManualTimers(false);
  ResetDeviceModel();
}

}  // namespace
