// The record search page playing a platform device's day: a timeline row's
// double click asks the other client for the day from a second on, the
// frames it streams set the row's window up at each file and feed it, the
// window's play bar drives the stream, and the stop notice frees the row.
#include <QString>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/Log.h"
#include "core/OleDate.h"
#include "devices/CDeviceListDlg.h"
#include "live/VssDevInfo.h"
#include "platform/RelayDevList.h"
#include "playback/CPlayBackTollBar.h"
#include "playback/CSearchRecDlg.h"
#include "playback/IPlaybackWindows.h"
#include "sdk/relk/RelkRecords.h"
#include "sdk/rewo/IRewoCtrl.h"

namespace {
// The frame information's time stamp (ms) as whole seconds, bounded.
long StampSeconds(const unsigned char info[16]) {
  // The stamp is a double in bytes 8 to 15, copied out because the buffer need not be aligned for
  // one. NaN, infinity, zero and negative values give 0, and 12500 ms gives 12. The cap is applied
  // before the cast, since converting a double too large for long is undefined.
  double ms = 0;
  std::memcpy(&ms, info + 8, sizeof ms);
  if (!std::isfinite(ms) || ms <= 0) return 0;
  return static_cast<long>(std::min(ms / 1000.0, static_cast<double>(INT_MAX)));
}
}  // namespace

// Turns a device key back into a login by splitting it into its two addresses and looking up an
// otherwise zeroed item. A null key, no device list or a key that does not split gives -1.
intptr_t CSearchRecDlg::GetVssUserIdByKey(const char* key) const {
  std::string mac, ip;
  if (!key || !m_pDevListDlg || !kavo::relay::SplitDevKey(key, mac, ip)) return -1;
  _VSS_DEV_INFO item{};
  std::snprintf(item.item.szMac, sizeof item.item.szMac, "%s", mac.c_str());
  std::snprintf(item.item.szIP, sizeof item.item.szIP, "%s", ip.c_str());
  return m_pDevListDlg->GetVssUserId(&item);
}

bool CSearchRecDlg::IsPlayerUsedByRow(int window) const {
  return m_rows.IsWindowUsedByRow(window) || m_vssRows.IsWindowUsedByRow(window);
}

// One feed serves both kinds of platform playback, and byDate decides which handler gets the
// frame. Repeated calls keep the existing feed.
void CSearchRecDlg::EnsureReplayFeed() {
  if (m_pReplayFeed) return;
  m_pReplayFeed = std::make_unique<platformrec::ReplayFeed>([this](const platformrec::ReplayFrame& f) {
    if (f.byDate) OnReplayByDateData(f);
    else OnReplayData(f);
  });
}

// A negative second gives the row up altogether. Otherwise a row already playing is moved to the
// new second, and an idle one is started in a window.
void CSearchRecDlg::OnPlatformRowDblClk(int row, int second) {
  platformrec::_VSS_PB_STATUS& e = m_vssRows.Row(row);
  if (second < 0) {
    ReleasePlatformRow(row);
    m_pTimeBar->ClearRow(row);
    return;
  }
  // Without a free player, a row that is already playing may still go on, as it brings its own
  // window.
  if (!HasFreePlayer() && !e.playing && !m_rows.Row(row).playing) return;
  second = std::clamp(second, 0, kSecondsPerDay - 1);
  const intptr_t login = GetVssUserIdByKey(e.key.c_str());
  // A seek keeps the row's window and parameters; no second session is started.
  if (e.playing) {
    // The serving side finds the day's session by key and channel: the
    // seek names the row's channel as the start did.
    Relk_InviteReplaySeekByDate(login, e.key.c_str(), e.channel, second);
    e.position = second;
    return;
  }
  if (e.year <= 0) return;  // the day's answer has not come yet
  const int window = m_pWindows->ChooseStreamWindow(true);
  if (window < 0 || window >= kPlaybackWindows) return;
  EnsureReplayFeed();
  // The day is passed as its midnight, with the start second as a separate argument.
  const OleDate day = OleDate::FromDateTime(e.year, e.month, e.day, 0, 0, 0);
  if (!Relk_InviteReplayStartByDate(login, e.key.c_str(), e.channel, day.dt, second)) {
    // Nothing went out, so no stop notice will come to free the row.
    WriteLog(3, "OpenReplay: the day of %s could not be asked for", e.key.c_str());
    return;
  }
  // Set after the request has gone out, so a failed one leaves the row idle and ready for another
  // double click. OnReplayByDateData looks for playing rows and drops frames until then.
  e.window = window;
  e.playing = 1;
  e.position = second;
}

// Unlike EndPlatformRow, this also gives up the row's device. Release() comes last because the
// stop request still needs the key and channel.
void CSearchRecDlg::ReleasePlatformRow(int row) {
  platformrec::_VSS_PB_STATUS& e = m_vssRows.Row(row);
  if (e.playing) {
    if (m_pWindows->Exists(e.window))
      if (kavo::IRewoCtrl* p = m_pWindows->StreamPlayer(e.window)) {
        const long state = p->GetPlayState();
        // A player that is idle or has run to its end is not stopped again.
        if (state != kavo::kRewoIdle && state != kavo::kRewoEnded) p->Stop();
      }
    // The other client would stream the rest of the day to nobody.
    Relk_InviteReplayStopByDate(GetVssUserIdByKey(e.key.c_str()), e.key.c_str(), e.channel);
  }
  e.Release();
}

// Ends the playback but keeps the key, channel and date, so a double click can start the same day
// again. No request is sent; callers that end the stream themselves send it first.
void CSearchRecDlg::EndPlatformRow(int row) {
  platformrec::_VSS_PB_STATUS& e = m_vssRows.Row(row);
  if (m_pWindows->Exists(e.window)) m_pWindows->StopWindow(e.window);
  if (m_pTimeBar) m_pTimeBar->SetPlayPos(row, 0);
  e.window = -1;
  e.playing = 0;
  e.baseSecond = 0;
  // With cleared blocks, the next session's parameters are not compared with those of this one.
  e.video = _VIDEO_PARAM{};
  e.audio = _AUDIO_PARAM{};
}

void CSearchRecDlg::OnPlayerReinit(int window) {
  if (kavo::IRewoCtrl* p = m_pWindows->StreamPlayer(window)) p->SetControl(kavo::kRewoCtlStreamMode, 0);
}

// Returns 0 when the frame is dropped: no playing row matches, the window has no player, or the
// parameters cannot be converted. A frame with parameters may carry media too, so it goes on to
// the input calls below.
int CSearchRecDlg::OnReplayByDateData(const platformrec::ReplayFrame& frame) {
  const int row = m_vssRows.FindPlaying(frame.deviceKey, frame.channel);
  if (row < 0) return 0;
  platformrec::_VSS_PB_STATUS& e = m_vssRows.Row(row);
  kavo::IRewoCtrl* player = m_pWindows->Exists(e.window) ? m_pWindows->StreamPlayer(e.window) : nullptr;
  if (!player) return 0;
  if (frame.paramFlag) {
    const long total = std::max(0, frame.totalSeconds);
    // The player is rebuilt only when the parameters differ. At a new file with the same ones it
    // keeps running and just gets the new length.
    if (platformrec::StreamParamsChanged(e.video, e.audio, frame.video, frame.audio)) {
      QString video, audio;
      // Converted before anything is changed, so a bad block leaves the player and the stored
      // parameters as they were.
      if (!platformrec::RepackVideo(frame.video, &video) || !platformrec::RepackAudio(frame.audio, &audio)) {
        WriteLog(3, "OnReplayByDateData: parameters of %s the player cannot take, frame dropped", e.key.c_str());
        return 0;
      }
      e.video = frame.video;
      e.audio = frame.audio;
      // The player is stopped and its stream mode reset before the new parameters go in, and the
      // length is set before it plays.
      player->Stop();
      OnPlayerReinit(e.window);
      if (!video.isEmpty()) player->SetMediaParam(video, static_cast<long>(sizeof(_VIDEO_PARAM)), 0);
      if (!audio.isEmpty()) player->SetMediaParam(audio, static_cast<long>(sizeof(_AUDIO_PARAM)), 1);
      player->SetPlayTime(kavo::kRewoTimeLength, total);
      player->Play();
      player->SetPlayFlag(1);
    } else {
      player->SetPlayTime(kavo::kRewoTimeLength, total);
    }
    player->SetPlayTime(kavo::kRewoTimePosition, StampSeconds(frame.info));
    // The play bar counts from the start of the file, the timeline from midnight. This base
    // converts between them in OnPlatformRowCommand and OnPlatformRowProgress.
    e.baseSecond = std::clamp(frame.baseSecond, 0, kSecondsPerDay - 1);
  }
  const long length = static_cast<long>(frame.data.size());
  if (frame.media == 0) {
    player->InputVideoData(frame.data.data(), length, frame.info, sizeof frame.info);
  } else if (frame.media == 1) {
    uint32_t index = 0;
    std::memcpy(&index, frame.info, sizeof index);
    WriteLog(7, "Recv audio package by time frame_index = %u \n", index);
    player->InputAudioData(frame.data.data(), length, frame.info, sizeof frame.info);
  }
  return 1;
}

// Answers a notice from the other client, so the row is ended without a stop request.
void CSearchRecDlg::OnReplayByDateStop(const char* key, int channel) {
  if (!key) return;
  const int row = m_vssRows.FindPlaying(key, channel);
  if (row >= 0) EndPlatformRow(row);
}

// True means a platform row is playing in this window, even if the command has no request to send.
bool CSearchRecDlg::OnPlatformRowCommand(int window, int command, int value) {
  for (int r = 0; r < kTimelineRows; ++r) {
    platformrec::_VSS_PB_STATUS& e = m_vssRows.Row(r);
    if (e.window != window || !e.playing) continue;
    const platformrec::PlatformRequest request = platformrec::RequestOfCommand(command, value);
    const intptr_t login = GetVssUserIdByKey(e.key.c_str());
    switch (request.kind) {
      case platformrec::PlatformRequest::kNone: break;
      case platformrec::PlatformRequest::kSpeed:
        Relk_InviteReplaySpeedByDate(login, e.key.c_str(), e.channel, request.value);
        break;
      case platformrec::PlatformRequest::kSeek: {
        // With the file starting at second 36000, a seek to 90 on the play bar becomes 36090,
        // which is 10:01:30 of the day.
        const int second = std::clamp(request.value + e.baseSecond, 0, kSecondsPerDay - 1);
        Relk_InviteReplaySeekByDate(login, e.key.c_str(), e.channel, second);
        e.position = second;
        break;
      }
      case platformrec::PlatformRequest::kControl:
        Relk_InviteReplayControlByDate(login, e.key.c_str(), e.channel, request.value);
        // The other client is told first; the row is then freed without waiting for its notice.
        if (request.value == kRelkStop) EndPlatformRow(r);
        break;
    }
    return true;
  }
  return false;
}

// Moves the timeline mark by the same base as a seek, kept within the day. The row's stored
// position is left alone.
bool CSearchRecDlg::OnPlatformRowProgress(int window, int seconds) {
  for (int r = 0; r < kTimelineRows; ++r) {
    const platformrec::_VSS_PB_STATUS& e = m_vssRows.Row(r);
    if (e.window != window || !e.playing) continue;
    if (m_pTimeBar) m_pTimeBar->SetPlayPos(r, std::clamp(seconds + e.baseSecond, 0, kSecondsPerDay - 1));
    return true;
  }
  return false;
}
