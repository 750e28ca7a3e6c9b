#pragma once
// Plays one device's local recordings of one day to a relay peer, file
// after file, from a second of the day on. Seeks to another second go to
// the file that holds it; the speeds are those of a day replay.
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/CServeSessionThread.h"
#include "platform/ReplayPacing.h"
#include "recording/RecSearchTypes.h"
#include "sdk/avi/CReadAviFile.h"
#include "sdk/relk/Relk.h"

class CReplayByDateThread : public CServeSessionThread<_RELK_DATE_REQ> {
 public:
  explicit CReplayByDateThread(CMsgTarget* notify,
                               kavo::serving::ServeClock& clock = kavo::serving::ServeClock::Real());
  ~CReplayByDateThread() override;

  std::string DeviceKey() const {
    return std::string(m_request.szKey, strnlen(m_request.szKey, sizeof m_request.szKey));
  }
  int Channel() const { return m_request.nChannel; }

  void SetSpeed(int code);
  void Control(int code);
  void SeekSecond(int second);
  void StopThread();
  DWORD Run() override;

  // The file for a second of the day: before the first file its start, in
  // a gap the next file's start, inside a file that offset. False past the
  // last file. Sets the current file.
  bool FindFileBySecond(int second, int* offset);
  bool GetNextFile();
  const _REC_FILE_ITEM* CurrentFile() const;
  _REC_DAY_INFO& Day() { return m_day; }

  static constexpr int kLateBoundMs = 100;
  static constexpr int kFrameBuffer = 2097152;

 private:
  bool PlayFile(std::vector<unsigned char>& buffer, int* offset);
  void SendFrame(const unsigned char* data, int length, bool isVideo, bool isKey, bool first);

  _REC_DAY_INFO m_day;

  CReadAviFile m_reader;
  _VIDEO_PARAM m_video{};
  _AUDIO_PARAM m_audio{};
  unsigned char m_mediaType = 0;
  uint32_t m_sequence = 1;

  mutable std::mutex m_state;
  kavo::serving::SpeedRow m_row{40, 21, 8.0, 1};
  bool m_paused = false;
  bool m_pauseAfterFrame = false;
  int64_t m_lastKeyMs = 0;
  int m_seekSecond = -1;  // a pending seek: a second of the day
  int m_jumpSeconds = 0;  // a pending jump within the current file (+-20)
  std::atomic<int> m_fileSecond{0};
};
