// The record search page playing the device's own recordings: a file of
// the list or a recorder channel's day from a second, streamed by the
// device into a playback window's player, with seeks and the end of play.
#include <cstring>
#include <mutex>

#include "core/GlobalLists.h"
#include "core/Log.h"
#include "playback/CPlayBackTollBar.h"
#include "playback/CSearchRecDlg.h"
#include "playback/FrontEndPlayback.h"
#include "playback/IPlaybackWindows.h"
#include "sdk/mirtel/IMirtelCtrl.h"
#include "sdk/rewo/IRewoCtrl.h"
#include "sys/StringTable.h"
#include "ui/CReportCtrl.h"

namespace {
// The list column that shows which file is playing; it is emptied when the playback ends.
constexpr int kPlayColumn = 3;
// Sent to a device to stop a replay, and also the one status that OnDevReplayStop acts on.
constexpr long kStopCode = 7;
constexpr long kSeekCode = 9;

// Stops at the field's size, so a field filled to its last byte needs no terminator.
std::string Field(const char* f, size_t n) { return std::string(f, strnlen(f, n)); }

// Gives 14 digits: 5 March 2024 with second 3661 becomes 20240305010101. The remainders keep odd
// date values from widening the text.
std::string DayTimeText(const _REC_DAY_INFO& day, int second) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", day.year % 10000, day.month % 100, day.day % 100,
                second / 3600, second / 60 % 60, second % 60);
  return text;
}
}  // namespace

// Plays a file of the chosen device and returns its window, or -1. The maps are keyed by device
// id, so a device has one replay at a time, and a new one ends the old.
int CSearchRecDlg::PlayRemoteRecFile(const std::string& path, int listRow) {
  IMirtelCtrl* ctrl = m_oDevInfo.pMirtelCtrl;
  const long id = m_oDevInfo.MirtelId;
  if (!ctrl || id < 1 || ctrl->QueryReplayReady(id) == 0) return -1;
  const long mode = ctrl->QueryPlayerMode(id);
  const int window = m_pWindows->ChooseStreamWindow(false);
  kavo::IRewoCtrl* player = m_pWindows->StreamPlayer(window);
  if (!player) return -1;
  // The old replay is ended on both sides, player and device, and its list mark is removed. The
  // entry is erased last because its window number is needed up to the log line.
  if (auto old = m_map.find(id); old != m_map.end()) {
    if (kavo::IRewoCtrl* p = m_pWindows->StreamPlayer(old->second)) p->Stop();
    ctrl->ReplayControl(id, kStopCode, 0);
    const int oldRow = m_paging.wndListRow[old->second];
    if (oldRow >= 0 && oldRow < m_pList->GetItemCount()) m_pList->SetCellText(oldRow, kPlayColumn, QString());
    m_paging.wndListRow[old->second] = -1;
    WriteLog(6, "CSearchRecDlg: m_map erase player%d, MirtelId=%ld", old->second, id);
    m_map.erase(old);
  }
  // The mapping must stand before the device is asked: OnMediaParamRecv and OnMediaDataRecv drop
  // whatever comes from an id without one.
  m_map[id] = window;
  // A channel and row of -1 mark a file playback; OnStreamCtrlCmd uses them to tell it from a
  // recorder's day.
  m_mapChannel[id] = -1;
  m_mapRow[id] = -1;
  WriteLog(6, "CSearchRecDlg: m_map insert player%d, MirtelId=%ld", window, id);
  player->Stop();
  player->SetControl(kavo::kRewoCtlStreamMode, mode);
  if (ctrl->ReplayFile(id, path.c_str()) != 0) {
    m_map.erase(id);
    return -1;
  }
  m_paging.wndListRow[window] = listRow;
  return window;
}

// Plays a recorder channel's day from a given second. Returns the window, or -1 if the recorder is
// not listed, no player is found or the start is refused.
int CSearchRecDlg::OnNVRReplay(int row, int second) {
  if (row < 0 || row >= kTimelineRows) return -1;
  _PB_STATUS& status = m_rows.Row(row);
  const int channel = status.dayInfo.channel;
  DevInfo dev = MakeZeroDevInfo();
  bool found = false;
  {
    // The entry is copied under the lock, so the recorder is called later without holding it. The
    // address is cut to 31 characters to compare with the row's key.
    std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
    for (const DevInfo& d : g_lstDevInfo)
      if (d.DevType == DEV_TYPE_NVR && d.CurNVRChannel == channel &&
          Field(d.IPAddr, sizeof d.IPAddr).substr(0, 31) == status.key) {
        dev = d;
        found = true;
        break;
      }
  }
  if (!found || !dev.pMirtelCtrl) return -1;
  const long id = dev.MirtelId;
  second = std::clamp(second, 0, kSecondsPerDay - 1);
  const std::string start = DayTimeText(status.dayInfo, second);
  const int window = m_pWindows->ChooseStreamWindow(true);
  kavo::IRewoCtrl* player = m_pWindows->StreamPlayer(window);
  if (!player) return -1;
  // The running replay is stopped with its own channel, so this must come before m_mapChannel
  // takes the new one.
  if (auto old = m_map.find(id); old != m_map.end()) {
    if (kavo::IRewoCtrl* p = m_pWindows->StreamPlayer(old->second)) p->Stop();
    dev.pMirtelCtrl->NvrReplayControl(id, m_mapChannel[id], kStopCode, 0, nullptr);
    WriteLog(6, "OnNVRReplay: m_map erase player%d, MirtelId=%ld", old->second, id);
    m_map.erase(old);
  }
  m_map[id] = window;
  m_mapChannel[id] = channel;
  m_mapRow[id] = row;
  const long r = dev.pMirtelCtrl->NvrReplayStart(id, channel, start.c_str());
  if (r == MIRTEL_E_DOWNLOADING) Message(1481);
  WriteLog(6, "OnNVRReplay: m_map insert player%d, MirtelId=%ld, Channel=%ld, PlayTime=%s", window, id,
           static_cast<long>(channel), start.c_str());
  if (r != 0) {
    // A refused start leaves no mapping that later frames could be drawn by.
    m_map.erase(id);
    return -1;
  }
  // The row counts as playing once the recorder has accepted; until then OnMediaDataRecv refuses
  // its audio.
  status.StartSeconds = second;
  status.playing = 1;
  status.window = window;
  return window;
}

// Steers the day playing in a timeline row. Returns -1 if the row has no running replay or its
// recorder is no longer listed, otherwise what the recorder answers.
long CSearchRecDlg::OnCtrolNVRReplay(int cmd, int value, int row) {
  if (row < 0 || row >= kTimelineRows) return -1;
  _PB_STATUS& status = m_rows.Row(row);
  long id = 0;
  // An entry in m_mapRow can outlast its replay, as after a refused start, so m_map has to know
  // the id too.
  for (const auto& [mirtelId, r] : m_mapRow)
    if (r == row && m_map.count(mirtelId)) id = mirtelId;
  if (!id) return -1;
  IMirtelCtrl* ctrl = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
    for (const DevInfo& d : g_lstDevInfo)
      if (d.MirtelId == id) ctrl = d.pMirtelCtrl;
  }
  if (!ctrl) return -1;
  // Commands other than a seek need no time text and go straight through.
  if (cmd != kSeekCode) return ctrl->NvrReplayControl(id, m_mapChannel[id], cmd, value, nullptr);
  // The target is worked out from the row's mark on the timeline and the step asked for, then sent
  // as a full date and time.
  const int position = m_pTimeBar ? m_pTimeBar->GetPlayPos(row) : 0;
  const int target = frontend::NvrSeekSecond(position, value);
  const std::string time = DayTimeText(status.dayInfo, target);
  WriteLog(6, "OnCtrolNVRReplay: seek time = %s", time.c_str());
  // Steps of 600 seconds or more also move the segment start: from 1200, a step of 600 gives 1800,
  // while one of 30 leaves 1200.
  if (value >= 600 || value <= -600)
    status.StartSeconds = std::clamp(status.StartSeconds + value, 0, kSecondsPerDay - 1);
  return ctrl->NvrReplayControl(id, m_mapChannel[id], kSeekCode, value, time.c_str());
}

// Prepares the player for a stream. Kind 4 is a recorder's day and is set up once; other kinds
// rebuild the player each time. Text that does not parse, or an id without a mapping, changes
// nothing.
void CSearchRecDlg::OnMediaParamRecv(long mirtelId, const std::string& text, int kind) {
  auto it = m_map.find(mirtelId);
  if (it == m_map.end()) return;
  kavo::IRewoCtrl* player = m_pWindows->StreamPlayer(it->second);
  frontend::MediaParamText param;
  if (!player || !frontend::ParseMediaParamText(text, &param)) return;
  const QString video = QString::fromLatin1(param.video.c_str()), audio = QString::fromLatin1(param.audio.c_str());
  if (kind == 4) {
    // A recorder sends its parameters again on every segment: set up once.
    if (player->GetMediaState(kavo::kRewoMediaVideo) <= 0) {
      player->Stop();
      player->SetControl(kavo::kRewoCtlStreamMode, 0);
      // The length is fixed at one segment of 600 seconds, matching the stamps that
      // OnMediaDataRecv reduces to the segment.
      player->SetPlayTime(kavo::kRewoTimeLength, 600);
      player->SetMediaParam(video, static_cast<long>(frontend::kVideoParamBlock), 0);
      player->SetPlayTime(kavo::kRewoTimePosition, 0);
      player->Play();
      player->SetPlayFlag(1);
    }
    // Audio is tested apart from video, so it can still be added when its parameters come with a
    // later segment.
    if (!audio.isEmpty() && player->GetMediaState(kavo::kRewoMediaAudio) <= 0)
      player->SetMediaParam(audio, static_cast<long>(frontend::kAudioParamBlock), 1);
    return;
  }
  WriteLog(6, "CSearchRecDlg: receive media param, MirtelId=%ld, MediaData=%s", mirtelId, text.substr(0, 256).c_str());
  // The player mode can be asked of the chosen device alone; if the page has moved on to another,
  // mode 0 is used.
  IMirtelCtrl* ctrl = m_oDevInfo.MirtelId == mirtelId ? m_oDevInfo.pMirtelCtrl : nullptr;
  player->Stop();
  player->SetControl(kavo::kRewoCtlStreamMode, ctrl ? ctrl->QueryPlayerMode(mirtelId) : 0);
  player->SetMediaParam(video, static_cast<long>(frontend::kVideoParamBlock), 0);
  if (!audio.isEmpty()) player->SetMediaParam(audio, static_cast<long>(frontend::kAudioParamBlock), 1);
  player->SetPlayTime(kavo::kRewoTimeLength, param.seconds);
  player->SetPlayTime(kavo::kRewoTimePosition, 0);
  player->Play();
  player->SetPlayFlag(1);
  WriteLog(6, "CSearchRecDlg: set media param success.");
}

// Passes a device's frame to the player of its window. The information block is copied because the
// stamp may be rewritten; a null one leaves zeros.
void CSearchRecDlg::OnMediaDataRecv(long mirtelId, const unsigned char* data, long len, const unsigned char* info) {
  auto it = m_map.find(mirtelId);
  if (it == m_map.end()) return;
  frontend::ReplayFrameView frame;
  if (!frontend::SplitReplayFrame(data, len, &frame)) return;
  kavo::IRewoCtrl* player = m_pWindows->StreamPlayer(it->second);
  if (!player) return;
  unsigned char frameInfo[frontend::kFrameInfoSize] = {};
  if (info) std::memcpy(frameInfo, info, sizeof frameInfo);
  const int row = m_mapRow.count(mirtelId) ? m_mapRow[mirtelId] : -1;
  // Once the row has stopped, audio still arriving from the recorder is dropped.
  if (frame.type == frontend::kNvrAudio && (row < 0 || !m_rows.Row(row).playing)) {
    WriteLog(6, "OnMediaDataRecv: player stop, refuse input media data.");
    return;
  }
  if (frame.type == frontend::kNvrVideo) {
    // A recorder stamps frames with the ms of its day: the player counts
    // within the 600-second segment, the row from the segment's start.
    int64_t ms = 0;
    if (!frontend::FrameInfoStampMs(frameInfo, sizeof frameInfo, &ms)) return;
    // A stamp of 4500000 ms leaves 300000 within its segment, so the player stands at 300 seconds.
    // The row's segment starts at 4200, as the whole division gives 7 times 600.
    const int64_t within = ms % 600000;
    frontend::SetFrameInfoStampMs(frameInfo, static_cast<double>(within));
    if (row >= 0) m_rows.Row(row).StartSeconds = static_cast<int>(ms / 600000 * 600);
    // The position is set when the player reports -1 for it; later frames do not move it again.
    if (player->GetMediaState(kavo::kRewoMediaPosition) == -1)
      player->SetPlayTime(kavo::kRewoTimePosition, static_cast<long>(within / 1000));
  }
  if (frame.type == frontend::kReplayAudio || frame.type == frontend::kNvrAudio)
    player->InputAudioData(frame.payload, frame.length, frameInfo, sizeof frameInfo);
  else player->InputVideoData(frame.payload, frame.length, frameInfo, sizeof frameInfo);
}

// False means no device replay runs in this window. Otherwise the command counts as handled,
// whether or not a device could be reached.
bool CSearchRecDlg::OnStreamCtrlCmd(int window, int command, int value) {
  long id = 0;
  for (const auto& [mirtelId, w] : m_map)
    if (w == window) id = mirtelId;
  if (!id) return false;
  const int channel = m_mapChannel.count(id) ? m_mapChannel[id] : -1;
  const int row = m_mapRow.count(id) ? m_mapRow[id] : -1;
  if (command == kavo::kRewoCmdStop) {
    IMirtelCtrl* ctrl = nullptr;
    {
      // The lock covers only the lookup, not the call to the device. If the list no longer has the
      // id, the page's chosen device is tried.
      std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
      for (const DevInfo& d : g_lstDevInfo)
        if (d.MirtelId == id) ctrl = d.pMirtelCtrl;
    }
    if (!ctrl && m_oDevInfo.MirtelId == id) ctrl = m_oDevInfo.pMirtelCtrl;
    if (ctrl) ctrl->NvrReplayControl(id, channel, kStopCode, 0, nullptr);
    // The page is cleaned up at once. A stop notice that comes later finds no mapping and does
    // nothing.
    OnDevReplayStop(id, kStopCode, channel);
    return true;
  }
  if (channel >= 0 && row >= 0) {
    // Previous and next become seeks by one segment, 600 seconds back or forward.
    if (command == kavo::kRewoCmdPrevious || command == kavo::kRewoCmdNext)
      OnCtrolNVRReplay(kSeekCode, command == kavo::kRewoCmdNext ? 600 : -600, row);
    else OnCtrolNVRReplay(command, value, row);
    return true;
  }
  // A file playback takes commands as long as its device is still the chosen one.
  if (m_oDevInfo.MirtelId == id && m_oDevInfo.pMirtelCtrl) m_oDevInfo.pMirtelCtrl->ReplayControl(id, command, value);
  return true;
}

// Ends a device's replay on this side, after its notice or after a stop from the play bar.
// Statuses other than the stop code are ignored, and a repeated call finds no mapping.
void CSearchRecDlg::OnDevReplayStop(long mirtelId, long status, long channel) {
  (void)channel;
  if (status != kStopCode) return;
  auto it = m_map.find(mirtelId);
  if (it == m_map.end()) return;
  const int window = it->second;
  const int listRow = m_paging.wndListRow[window];
  if (listRow >= 0 && listRow < m_pList->GetItemCount()) m_pList->SetCellText(listRow, kPlayColumn, QString());
  if (kavo::IRewoCtrl* p = m_pWindows->StreamPlayer(window)) p->Stop();
  m_map.erase(it);
  // The row is read before the map entries go, as it is needed below for the reset.
  const int row = m_mapRow.count(mirtelId) ? m_mapRow[mirtelId] : -1;
  m_mapRow.erase(mirtelId);
  m_mapChannel.erase(mirtelId);
  // A file playback is finished here; a recorder's day also has a timeline row to free.
  if (row < 0) return;
  _PB_STATUS& s = m_rows.Row(row);
  s.playing = 0;
  s.window = -1;
  s.StartSeconds = 0;
}
