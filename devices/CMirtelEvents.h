#pragma once
// The event sink of the device-control component. Events arrive on the
// component's own thread; each becomes a message for the main window
// (status, channel count, channel states, alarms), and the talk audio of
// recorders is handed to the user-interface thread.
#include <QObject>

#include <mutex>
#include <string>

#include "core/DeviceBlocks.h"
#include "sdk/mirtel/IMirtelCtrl.h"

class CMirtelEvents : public _IMirtelCtrlEvents {
 public:
  // Create on the user-interface thread: the talk audio is delivered there.
  CMirtelEvents();
  ~CMirtelEvents() override;

  long StatusNotify(long id, long type, const char* text) override;
  long PTZResponse(long id, long codeWord, const char* text) override;
  long AUXResponse(long id, long codeWord, const char* text) override;
  long AlarmInfoRecv(long id, const unsigned char* data, long length) override;
  long MediaDataRecv(long id, const unsigned char* data, long length, const unsigned char* frameInfo,
                     long type) override;
  long MediaParamRecv(long id, const char* text, long type) override;
  long ReplayStatusNotify(long id, long status, long value) override;
  long DownloadProgress(long id, long value) override;

 private:
  QObject* m_dispatch;  // lives on the user-interface thread
  std::mutex m_mutex;
  bool m_haveLastAlarm = false;
  _DEV_ALARM_INFO m_lastAlarm;  // a repeat of the previous block is dropped
};
