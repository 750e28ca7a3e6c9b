#pragma once
// The sink of the device-control component: every event becomes a window
// message with an owned payload for the panel that handles it, or a direct
// call where it carries streaming data (talk-back audio, playback). The
// component raises its events on its own network thread: messages are
// posted from there, and the direct calls are carried over to the UI thread
// with copies of their data, so the panels only ever run on the UI thread.
#include <array>
#include <mutex>

#include "core/DeviceBlocks.h"
#include "sdk/mirtel/IMirtelCtrl.h"

class CMirtelEvents : public _IMirtelCtrlEvents {
 public:
  long StatusNotify(long id, long type, const char* text) override;                // 1
  long PTZResponse(long id, long codeWord, const char* text) override;             // 2
  long AUXResponse(long id, long codeWord, const char* text) override;             // 3
  long AlarmInfoRecv(long id, const unsigned char* data, long length) override;    // 4
  long MediaDataRecv(long id, const unsigned char* data, long length, const unsigned char* frameInfo,
                     long type) override;                                          // 5
  long MediaParamRecv(long id, const char* text, long type) override;              // 6
  long ReplayStatusNotify(long id, long status, long value) override;              // 7
  long DownloadProgress(long id, long value) override;                             // 8

 private:
  // The last accepted alarm: its device-control id with its block, so the
  // same alarm raised by two devices is not taken for a repeat.
  std::mutex m_alarmLock;
  long m_lastAlarmId = 0;
  std::array<unsigned char, sizeof(_DEV_ALARM_INFO)> m_lastAlarm{};
};
