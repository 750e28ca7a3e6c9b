/*
 * Plays a single file in a timed loop: wait until the next frame is due, carry out a pending seek,
 * read a frame, send it, and pause again if a step was asked for. Control calls write the speed,
 * pause and seek fields under m_state, and the lock is let go around file reads and sends so that
 * those calls are not held up by them. The peer learns of the end through NotifyStop, called at
 * the end of the file or from outside.
 */
#include "platform/CReplayThread.h"

#include <algorithm>
#include <cstring>

#include "core/Log.h"
#include "core/WindowMessages.h"
#include "sys/MsgTarget.h"

using kavo::serving::FileSpeedRow;
using kavo::serving::Pace;
using kavo::serving::PaceStep;

CReplayThread::CReplayThread(CMsgTarget* notify, kavo::serving::ServeClock& clock)
    : CServeSessionThread(notify, clock) {}

CReplayThread::~CReplayThread() { StopThread(); }

void CReplayThread::SetSpeed(int code) {
  std::lock_guard<std::mutex> lock(m_state);
  m_row = FileSpeedRow(code, m_framePeriod, m_row);
  // Code 0 lets one frame through and then pauses again.
  m_pauseAfterFrame = code == 0;
  m_paused = false;
  if (code == 0) m_lastKeyMs = m_clock.NowMs();
}

void CReplayThread::Control(int code) {
  std::lock_guard<std::mutex> lock(m_state);
  // Marker 21 turns off the skipping between key frames in Run, whatever the factor.
  const kavo::serving::SpeedRow normal{m_framePeriod, 21, m_row.threshold, m_row.factor};
  switch (code) {
    case 1:
    case 2: {
      const int now = m_progressSecond;
      // The jump is counted from the second last played and kept within the file: at second 15,
      // back gives 0; at 50 of 60, forward gives 59. Two jumps made before the next read start
      // from the same second and do not add up.
      m_seekSecond = code == 1 ? (now <= 20 ? 0 : now - 20) : std::min(now + 20, std::max(m_totalSeconds - 1, 0));
      m_seekIsJump = true;
      m_row.interval = m_framePeriod;
      m_row.marker = 21;
      // While paused the jump shows its one key frame, then pauses again.
      m_pauseAfterFrame = m_paused;
      m_paused = false;
      // Leaves before the reset below, which would cancel the pause that is to return after the
      // jump.
      return;
    }
    // Code 3 keeps the speed factor while pausing; code 4 resumes with factor 1, which lets audio
    // through again.
    case 3:
      m_paused = true;
      m_row = {normal.interval, 21, m_row.threshold, m_row.factor};
      break;
    case 4:
      m_paused = false;
      m_row = {normal.interval, 21, m_row.threshold, 1};
      break;
    // This ends the loop without a stop notice, since NotifyStop sends nothing once m_run is
    // false.
    case 5: m_run = false; break;
    case 6: m_paused = true; break;
    case 7: m_paused = false; break;
    default: break;
  }
  m_pauseAfterFrame = false;
}

void CReplayThread::SeekFrame(int second) {
  std::lock_guard<std::mutex> lock(m_state);
  // Raising negative values to 0 keeps them apart from -1, which means that no seek is pending.
  m_seekSecond = std::clamp(second, 0, std::max(m_totalSeconds - 1, 0));
  m_seekIsJump = false;
}

void CReplayThread::NotifyStop() {
  // The peer can be told from the playing thread or from the caller's. The atomic exchanges let
  // just one of them send, and neither once the run flag has been cleared.
  if (!m_run.exchange(false) || m_notified.exchange(true)) return;
  const _RELK_FILE_REQ& r = m_request;
  Relk_NotifyReplayStop(r.nLink, m_sessionId, r.szKey, r.nWord40, r.nWord44, r.szPath);
}

void CReplayThread::StopThread() {
  m_run = false;
  Stop();
}

int CReplayThread::CurrentSecond() const { return static_cast<int>(m_reader.GetProgress() * m_totalSeconds); }

bool CReplayThread::Open() {
  const _RELK_FILE_REQ& r = m_request;
  // A file that cannot be opened is refused with code 1; Run then skips the playing but still
  // posts its end message.
  if (m_servedFile.empty() || !m_reader.Open(m_servedFile)) {
    Relk_RspReplayStart(1, r.nLink, m_sessionId, r.szKey, r.nWord40, r.nWord44, nullptr, nullptr, r.szPath, 0);
    return false;
  }
  unsigned char mediaType = 0;
  m_reader.GetMediaParam(&mediaType, &m_video, &m_audio);
  m_totalSeconds = m_reader.GetTotalSeconds();
  // Types other than these two get no answer, yet still play.
  if (mediaType == 17 || mediaType == 16)
    Relk_RspReplayStart(0, r.nLink, m_sessionId, r.szKey, r.nWord40, r.nWord44, &m_video,
                        mediaType == 17 ? &m_audio : nullptr, r.szPath, m_totalSeconds);
  return true;
}

void CReplayThread::ApplySeek() {
  int second;
  bool jump;
  {
    std::lock_guard<std::mutex> lock(m_state);
    // The request is copied and cleared under the lock, and the reader moves after it is released.
    // A newer request waits for the next pass.
    second = m_seekSecond;
    jump = m_seekIsJump;
    m_seekSecond = -1;
  }
  if (second < 0) return;
  m_reader.SeekToSecond(second);
  // A jump goes on to a key frame; a plain seek stays at the position it asked for.
  if (jump) m_reader.SeekNextKeyFrame();
}

void CReplayThread::SendFrame(const unsigned char* data, int length, bool isVideo, bool isKey) {
  _RELK_FRAME_INFO info{};
  info.nKeyFrame = isKey ? 1 : 0;
  // Progress 0.25 in a 120-second file gives 30,000 ms.
  info.dTimeMs = m_reader.GetProgress() * m_totalSeconds * 1000.0;
  info.nSequence = m_sequence++;
  const _RELK_FILE_REQ& r = m_request;
  Relk_ReportReplayData(r.nLink, m_sessionId, r.szKey, r.nWord40, r.nWord44, isVideo ? 0 : 1, data, length, &info,
                        r.szPath);
}

DWORD CReplayThread::Run() {
  if (Open()) {
    m_clock.SleepMs(600);
    m_framePeriod = kavo::serving::FramePeriodMs(m_video.nFrameRate);
    {
      std::lock_guard<std::mutex> lock(m_state);
      // Starts 2 ms below the frame period: a period of 40 gives 38.
      m_row.interval = m_framePeriod - 2;
    }
    std::vector<unsigned char> buffer(kFrameBuffer);
    m_run = true;
    int64_t due = m_clock.NowMs();
    while (m_run) {
      std::unique_lock<std::mutex> lock(m_state);
      const kavo::serving::SpeedRow row = m_row;
      const int64_t now = m_clock.NowMs();
      const PaceStep step = Pace(now, due, row.interval, kLateBoundMs);
      if (step == PaceStep::Wait) {
        lock.unlock();
        m_clock.SleepMs(2);
        continue;
      }
      if (step == PaceStep::Late) {
        due = now;  // late frames are never sent in a burst
        continue;
      }
      lock.unlock();
      // Done even while paused: the position moves at once, but no frame is sent until play
      // resumes.
      ApplySeek();
      lock.lock();
      if (!m_paused) {
        // Skipping needs a marker other than 21, a factor of at least 8, and threshold seconds
        // gone since the last key frame.
        const bool skip = row.marker != 21 && row.factor >= 8 && now - m_lastKeyMs >= row.threshold * 1000;
        lock.unlock();
        if (skip) m_reader.SeekNextKeyFrame();
        int isVideo = 0, isKey = 0;
        const int length = m_reader.ReadFrame(buffer.data(), &isVideo, &isKey, kFrameBuffer);
        if (length <= 0) {
          // Reached at the end of the file or after a failed read. NotifyStop also clears m_run.
          NotifyStop();
          break;
        }
        // Kept for the next jump, which cannot ask the reader itself from another thread.
        m_progressSecond = CurrentSecond();
        lock.lock();
        // Audio does not move the due time, so it goes out between pictures without slowing them.
        if (isVideo) due += row.interval;
        if (isKey) m_lastKeyMs = now;
        const bool dropAudio = !isVideo && row.factor != 1;
        lock.unlock();
        if (!dropAudio) SendFrame(buffer.data(), length, isVideo, isKey);
        lock.lock();
      }
      // Makes a step or a jump made while paused stop again after its frame.
      if (m_pauseAfterFrame) m_paused = true;
    }
    m_reader.Close();
  }
  m_run = false;
  // Posted after a refused open too, and last, since the owner then deletes this object.
  if (m_notify) PostMessage(m_notify, WM_REPLAY_SESSION_END, static_cast<WPARAM>(m_key), 0);
  return 0;
}
