// The page feeding a device's stream into a player, with a recording fake
// player and device control: the exact set-up order of a recorder's
// parameters (once), the segment arithmetic of recorder frames, and the
// frames and starts that must never reach a player.
#include <gtest/gtest.h>

#include <QDate>

#include <cmath>
#include <cstring>
#include <mutex>

#include "core/GlobalLists.h"
#include "core/Settings.h"
#include "playback/CSearchRecDlg.h"
#include "playback/IPlaybackWindows.h"
#include "sdk/mirtel/FakeMirtelCtrl.h"
#include "sdk/rewo/FakeRewoCtrl.h"
#include "sys/StringTable.h"
#include "tests/playback/PlaybackWindowsBase.h"
#include "ui/CResMsgDlg.h"

namespace {

// Window 0 is the one window there is, and the rest have no player, so whatever the page plays
// must show up in the calls of this player.
struct OneWindow : kavo::test::PlaybackWindowsBase {
  kavo::FakeRewoCtrl player;
  int ChooseStreamWindow(bool) override { return 0; }
  kavo::IRewoCtrl* StreamPlayer(int w) override { return w == 0 ? &player : nullptr; }
  bool Exists(int w) const override { return w == 0; }
};

// A frame is a 20-byte header, its type at offset 14, followed by the payload, here zeros.
std::string Frame(uint8_t type, size_t payload) {
  std::string f(20 + payload, '\0');
  f[14] = static_cast<char>(type);
  return f;
}

// The stamp is a double in the last 8 of the 16 bytes, copied in bytewise because the buffer is a
// plain string.
std::string Info(double ms) {
  std::string info(16, '\0');
  std::memcpy(&info[8], &ms, sizeof ms);
  return info;
}

class FrontEndStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_nScreenWidth = 1280;
    page = std::make_unique<CSearchRecDlg>(QRect(235, 91, 781, 667), nullptr);
    page->SetPlaybackWindows(&windows);
    dev = MakeZeroDevInfo();
    std::snprintf(dev.DevName, sizeof dev.DevName, "nvr");
    std::snprintf(dev.IPAddr, sizeof dev.IPAddr, "127.0.0.4");
    dev.DevType = DEV_TYPE_NVR;
    dev.CurNVRChannel = 1;
    dev.MirtelId = 5;
    dev.pMirtelCtrl = &control;
    {
      std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
      // The list receives the device as it is now, so its fields are filled before this line.
      g_lstDevInfo.push_back(dev);
    }
    // Row 0 gets this device, channel 1 and the day that the start times below are built from.
    page->m_rows.Assign(0, dev, 1, QDate(2024, 1, 31), false);
  }
  // The page lets go of the windows and is destroyed before the device list is emptied, so it does
  // not outlive what it was set up with.
  void TearDown() override {
    page->SetPlaybackWindows(nullptr);
    page.reset();
    std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
    g_lstDevInfo.clear();
  }
  // Sends a frame under device id 5, the MirtelId given in SetUp, by which the page finds the row.
  void Feed(const std::string& frame, const std::string& info) {
    page->OnMediaDataRecv(5, reinterpret_cast<const unsigned char*>(frame.data()), static_cast<long>(frame.size()),
                          reinterpret_cast<const unsigned char*>(info.data()));
  }

  OneWindow windows;
  FakeMirtelCtrl control;
  DevInfo dev;
  std::unique_ptr<CSearchRecDlg> page;
};

// Both texts have the full size for their blocks: 716 characters for 536 bytes of video and 368
// for 276 bytes of sound.
const std::string kParam = "<RESPONSE_PARAM VideoParam=\"" + std::string(716, 'A') + "\" AudioParam=\"" +
                           std::string(368, 'A') + "\" VideoSeconds=\"600\" />";

TEST_F(FrontEndStreamTest, ARecorderStreamIsSetUpOnceInOrder) {
  ASSERT_EQ(page->OnNVRReplay(0, 3723), 0);
  // Second 3723 of the day is 1 * 3600 + 2 * 60 + 3, so 01:02:03 on the row's date.
  EXPECT_EQ(control.CallsOf("NvrReplayStart").at(0), "NvrReplayStart(5,1,20240131010203)");
  windows.player.ClearCalls();
  page->OnMediaParamRecv(5, kParam, 4);
  // The old play is stopped and the video parameters are set before Play, the sound parameters
  // after it. The 600 in SetPlayTime is the VideoSeconds of the text.
  EXPECT_EQ(windows.player.CallText(),
            "GetMediaState(0) Stop() SetControl(8,0) SetPlayTime(0,600) SetMediaParam(716,536,0) SetPlayTime(1,0) "
            "Play() SetPlayFlag(1) GetMediaState(1) SetMediaParam(368,276,1)");
  windows.player.ClearCalls();
  // The fake player now reports video and sound as set up, so the page asks for both states and
  // stops there.
  windows.player.mediaState[0] = windows.player.mediaState[1] = 1;
  page->OnMediaParamRecv(5, kParam, 4);  // the next segment's parameters change nothing
  EXPECT_EQ(windows.player.CallText(), "GetMediaState(0) GetMediaState(1)");
}

TEST_F(FrontEndStreamTest, RecorderFramesCountWithinTheirSegment) {
  ASSERT_EQ(page->OnNVRReplay(0, 3600), 0);
  windows.player.ClearCalls();
  // The stamp is 3723 seconds into the day and the segment began at 3600, so the player is put at
  // 3723 - 3600 = 123. Of the 120 bytes sent, the 100 after the header go in.
  Feed(Frame(2, 100), Info(3723000));
  EXPECT_EQ(windows.player.CallText(), "GetMediaState(2) SetPlayTime(1,123) InputVideoData(100,16)");
  EXPECT_EQ(page->m_rows.Row(0).StartSeconds, 3600);
  windows.player.ClearCalls();
  windows.player.mediaState[2] = 0;  // once it counts, the position is the player's
  Feed(Frame(2, 50), Info(3724000));
  EXPECT_EQ(windows.player.CallText(), "GetMediaState(2) InputVideoData(50,16)");
  windows.player.ClearCalls();
  // Nothing of these reaches the player.
  Feed(Frame(2, 0), Info(1000));                // a header alone
  Feed(Frame(2, 0).substr(0, 15), Info(1000));  // shorter than its header
  Feed(Frame(2, 10), Info(std::nan("")));       // a stamp that is no number
  Feed(Frame(2, 10), Info(-40));                // before the day
  Feed(Frame(2, 10), Info(86400000.0));         // after it
  Feed(Frame(9, 10), Info(1000));               // an unknown type
  // 30 bytes are the header and 10 of payload. The temporary frame lives until the call returns,
  // which is long enough for its pointer.
  page->OnMediaDataRecv(6, reinterpret_cast<const unsigned char*>(Frame(0, 10).data()), 30, nullptr);  // unmapped id
  EXPECT_EQ(windows.player.CallText(), "");
  // Sound goes straight to the player: it neither asks for a state nor moves the play time.
  Feed(Frame(3, 10), Info(1000));
  EXPECT_EQ(windows.player.CallText(), "InputAudioData(10,16)");
  windows.player.ClearCalls();
  page->m_rows.Row(0).playing = 0;  // the row stopped: its sound is refused
  Feed(Frame(3, 10), Info(1000));
  EXPECT_EQ(windows.player.CallText(), "");
}

TEST_F(FrontEndStreamTest, ARefusedStartLeavesNoMapping) {
  // The control refuses the start, so the page must undo what it prepared: the map stays empty,
  // the row does not play, and a frame arriving under id 5 finds no row.
  control.SetResult("NvrReplayStart", MIRTEL_E_DOWNLOADING);
  EXPECT_EQ(page->OnNVRReplay(0, 100), -1);
  EXPECT_EQ(page->m_pMsgDlg->Text(), LoadString(1481));
  EXPECT_TRUE(page->m_map.empty());
  windows.player.ClearCalls();
  Feed(Frame(2, 10), Info(1000));
  EXPECT_EQ(windows.player.CallText(), "");
  EXPECT_EQ(page->m_rows.Row(0).playing, 0);
}

TEST_F(FrontEndStreamTest, TheEndOfPlayFreesTheRow) {
  ASSERT_EQ(page->OnNVRReplay(0, 100), 0);
  // The first argument is the device id and the second the event, of which 7 ends the play. Both
  // must fit before the row is freed.
  page->OnDevReplayStop(5, 6, 1);  // not an end
  EXPECT_EQ(page->m_map.size(), 1u);
  page->OnDevReplayStop(9, 7, 1);  // another device
  EXPECT_EQ(page->m_map.size(), 1u);
  page->OnDevReplayStop(5, 7, 1);
  EXPECT_TRUE(page->m_map.empty());
  // A freed row has no window (-1), and its start goes back from 100 to 0, so the next play does
  // not count from the old segment.
  EXPECT_EQ(page->m_rows.Row(0).playing, 0);
  EXPECT_EQ(page->m_rows.Row(0).window, -1);
  EXPECT_EQ(page->m_rows.Row(0).StartSeconds, 0);
}

}  // namespace
