/*
 * Plays a day's recordings as a chain of files. Run searches the day, picks the file for the
 * requested second and calls PlayFile until it returns false; the offset variable carries the
 * starting second from one file to the next. The control calls change just flags and numbers under
 * m_state, and the playing loop picks them up on its own thread, where the reader is used.
 * m_day.curFile counts files from 1 and ties the search, the playing and the sent frames together.
 */
#include "platform/CReplayByDateThread.h"

#include <algorithm>
#include <vector>

#include "core/WindowMessages.h"
#include "platform/RelayDevList.h"
#include "recording/LocalRecSearch.h"
#include "sys/MsgTarget.h"

using kavo::serving::DaySpeedRow;
using kavo::serving::Pace;
using kavo::serving::PaceStep;

CReplayByDateThread::CReplayByDateThread(CMsgTarget* notify, kavo::serving::ServeClock& clock)
    : CServeSessionThread(notify, clock) {}

CReplayByDateThread::~CReplayByDateThread() { StopThread(); }

void CReplayByDateThread::SetSpeed(int code) {
  std::lock_guard<std::mutex> lock(m_state);
  m_row = DaySpeedRow(code, m_row);
  // Code 0 is a single step: the pause is lifted so that the loop can read one frame, and
  // m_pauseAfterFrame then sets it again.
  m_pauseAfterFrame = code == 0;
  m_paused = false;
  // Restarts the time measured since the last key frame, which decides when the loop skips ahead.
  if (code == 0) m_lastKeyMs = m_clock.NowMs();
}

void CReplayByDateThread::Control(int code) {
  std::lock_guard<std::mutex> lock(m_state);
  switch (code) {
    case 1:
    case 2:
      // A jump replaces one still pending; two quick forward jumps move 20 seconds, not 40. If the
      // replay was paused, one frame is let through and the pause returns. The early return keeps
      // that flag from being cleared below.
      m_jumpSeconds = code == 1 ? -20 : 20;
      m_row.interval = 40;
      m_pauseAfterFrame = m_paused;
      m_paused = false;
      return;
    // Code 3 pauses but keeps the speed factor, while code 4 resumes with factor 1, which also
    // lets audio through again. Codes 6 and 7 change the pause alone.
    case 3:
      m_paused = true;
      m_row.interval = 40;
      break;
    case 4:
      m_paused = false;
      m_row.interval = 40;
      m_row.factor = 1;
      break;
    case 5: m_run = false; break;
    case 6: m_paused = true; break;
    case 7: m_paused = false; break;
    default: break;
  }
  m_pauseAfterFrame = false;
}

void CReplayByDateThread::SeekSecond(int second) {
  std::lock_guard<std::mutex> lock(m_state);
  // Since -1 means that no seek is pending, a negative request must be raised to 0 or it would be
  // lost.
  m_seekSecond = std::clamp(second, 0, kSecondsPerDay - 1);
}

void CReplayByDateThread::StopThread() {
  m_run = false;
  Stop();
}

// Needs the files in order of start second. With files at 100 and 300, each 60 seconds long,
// second 50 gives file 1 at offset 0, 130 gives file 1 at 30, 200 gives file 2 at 0, and 360 gives
// false. On false, the offset and the current file stay as they were.
bool CReplayByDateThread::FindFileBySecond(int second, int* offset) {
  int index = 1;
  for (const _REC_FILE_ITEM& f : m_day.files) {
    if (second < f.startSecond) {  // before the first file, or in a gap: that file from its start
      *offset = 0;
      m_day.curFile = index;
      return true;
    }
    // A file with a length of 0 still covers its own start second.
    if (second < f.startSecond + std::max(f.seconds, 1)) {
      *offset = second - f.startSecond;
      m_day.curFile = index;
      return true;
    }
    ++index;
  }
  return false;
}

bool CReplayByDateThread::GetNextFile() {
  // When curFile equals the file count the last file is current, so there is no next one.
  if (m_day.curFile < 0 || m_day.curFile >= static_cast<int>(m_day.files.size())) return false;
  ++m_day.curFile;
  return true;
}

const _REC_FILE_ITEM* CReplayByDateThread::CurrentFile() const {
  // Position 0 means that no file has been chosen yet.
  if (m_day.curFile < 1 || m_day.curFile > static_cast<int>(m_day.files.size())) return nullptr;
  auto it = m_day.files.begin();
  std::advance(it, m_day.curFile - 1);
  return &*it;
}

void CReplayByDateThread::SendFrame(const unsigned char* data, int length, bool isVideo, bool isKey, bool first) {
  const _REC_FILE_ITEM* file = CurrentFile();
  _RELK_FRAME_INFO info{};
  info.nKeyFrame = isKey ? 1 : 0;
  // The time counts from the start of the file, not of the day: progress 0.5 in a 600-second file
  // gives 300,000 ms. The file's start second goes along as a separate argument.
  info.dTimeMs = m_reader.GetProgress() * (file ? file->seconds : 0) * 1000.0;
  // The sequence runs on across files and counts sent frames only, so dropped audio leaves no gap.
  info.nSequence = m_sequence++;
  // The first frame of each file carries the media parameters, as the next file may differ; audio
  // parameters go with type 17 alone.
  const bool withVideo = first && (m_mediaType == 16 || m_mediaType == 17);
  Relk_ReportReplayDataByDate(m_request.nLink, m_sessionId, m_request.szKey, m_request.nChannel, isVideo ? 0 : 1, data,
                              length, &info, withVideo ? &m_video : nullptr,
                              first && m_mediaType == 17 ? &m_audio : nullptr, first ? 1 : 0, file ? file->seconds : 0,
                              file ? file->startSecond : 0);
}

// Plays the current file from *offset. True when another file (or the same
// one, after a seek) follows, with *offset where it starts; false when the
// replay is over: stopped, the day's end, or a file that does not open.
bool CReplayByDateThread::PlayFile(std::vector<unsigned char>& buffer, int* offset) {
  const _REC_FILE_ITEM* file = CurrentFile();
  if (!file || !m_reader.Open(file->path)) return false;
  // The offset is saved and then zeroed, so a file reached by playing on starts at its beginning;
  // a seek alone writes another value.
  const int start = *offset;
  *offset = 0;
  m_reader.GetMediaParam(&m_mediaType, &m_video, &m_audio);
  if (start > 0) m_reader.SeekToSecond(start);
  bool first = true;
  int64_t due = m_clock.NowMs();
  while (m_run) {
    std::unique_lock<std::mutex> lock(m_state);
    const kavo::serving::SpeedRow row = m_row;
    const int64_t now = m_clock.NowMs();
    const PaceStep step = Pace(now, due, std::max(row.interval, 15), kLateBoundMs);
    if (step == PaceStep::Wait) {
      lock.unlock();
      m_clock.SleepMs(2);
      continue;
    }
    if (step == PaceStep::Late) {
      // Moving the due time up to now gives up the lost time, so a long pause or a slow read is
      // not followed by a burst of frames.
      due = now;
      continue;
    }
    // Both requests are taken and cleared under the lock, so each is handled once. When both are
    // pending and the seek finds a file, the jump is dropped.
    const int seek = m_seekSecond, jump = m_jumpSeconds;
    m_seekSecond = -1;
    m_jumpSeconds = 0;
    lock.unlock();
    if (seek >= 0) {
      // A seek past the last file finds nothing, and the current file plays on.
      if (FindFileBySecond(seek, offset)) {
        m_reader.Close();
        return true;  // the caller opens the file that holds the second
      }
    }
    if (jump) {
      // A jump stays inside the file: at second 590 of 600, 20 forward gives 599, and at second 5,
      // 20 back gives 0.
      const int target = std::clamp(m_fileSecond + jump, 0, std::max(file->seconds - 1, 0));
      m_reader.SeekToSecond(target);
      m_reader.SeekNextKeyFrame();
    }
    lock.lock();
    if (!m_paused) {
      // The threshold is in seconds: at 8.0, with the last key frame at 10,000 ms, a skip is
      // possible from 18,000 ms on.
      const bool skip = row.factor >= 8 && now - m_lastKeyMs >= row.threshold * 1000;
      lock.unlock();
      if (skip) m_reader.SeekNextKeyFrame();
      int isVideo = 0, isKey = 0;
      const int length = m_reader.ReadFrame(buffer.data(), &isVideo, &isKey, kFrameBuffer);
      // The end of a file and a failed read are treated alike: play goes on with the next file, or
      // ends after the last.
      if (length <= 0) {
        m_reader.Close();
        return GetNextFile();
      }
      m_fileSecond = static_cast<int>(m_reader.GetProgress() * file->seconds);
      lock.lock();
      // Only video moves the due time, so audio frames between two pictures take no time slot of
      // their own.
      if (isVideo) due += row.interval;
      if (isKey) m_lastKeyMs = now;
      const bool drop = (!isVideo && row.factor != 1) || (first && m_mediaType != 16 && m_mediaType != 17);
      lock.unlock();
      if (!drop) SendFrame(buffer.data(), length, isVideo, isKey, first);
      first = false;
      lock.lock();
    }
    if (m_pauseAfterFrame) m_paused = true;
  }
  m_reader.Close();
  return false;
}

DWORD CReplayByDateThread::Run() {
  std::string mac, ip;
  kavo::relay::SplitDevKey(m_request.szKey, mac, ip);
  m_day.ipAddr = ip.substr(0, 31);
  m_day.year = static_cast<uint16_t>(m_request.nYear);
  m_day.month = static_cast<uint16_t>(m_request.nMonth);
  m_day.day = static_cast<uint8_t>(m_request.nDay);
  m_day.channel = m_request.nChannel;
  recsearch::SearchLocalRecByDate(&m_day);
  // Only AVI record files are played to peers.
  m_day.files.remove_if(
      [](const _REC_FILE_ITEM& f) { return f.path.size() < 4 || f.path.compare(f.path.size() - 4, 4, ".avi") != 0; });
  int offset = 0;
  // curFile is a position in the list, so this has to follow the removal above. It fails when no
  // file ends after the requested second, an empty day included, and the peer then gets just the
  // stop notice.
  if (!FindFileBySecond(m_request.nSecond, &offset)) {
    if (m_notify) PostMessage(m_notify, WM_REPLAYBYDATE_SESSION_END, static_cast<WPARAM>(m_key), 0);
    Relk_NotifyReplayStopByDate(m_request.nLink, m_sessionId, m_request.szKey, m_request.nChannel);
    return 0;
  }
  std::vector<unsigned char> buffer(kFrameBuffer);
  m_run = true;
  while (m_run && PlayFile(buffer, &offset)) {
  }
  Relk_NotifyReplayStopByDate(m_request.nLink, m_sessionId, m_request.szKey, m_request.nChannel);
  m_run = false;
  // Posted last, because the owner answers this message by deleting the thread object.
  if (m_notify) PostMessage(m_notify, WM_REPLAYBYDATE_SESSION_END, static_cast<WPARAM>(m_key), 0);
  return 0;
}
