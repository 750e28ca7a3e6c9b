#pragma once
// What the main window does with the reports of the device control and the
// stream sessions: it keeps the records' online state, creates and removes
// NVR channel records, routes talk confirmations to the window that asked,
// puts device-connected and -disconnected entries into the alarm list and
// reports state changes to the relay platform. User-interface thread only.
//
// The messages and their payloads are those of live/LiveMessages.h; the main
// window unpacks them and calls these handlers.
#include <ctime>
#include <functional>
#include <string>

#include "core/Records.h"
#include "sys/WinTypes.h"

class CDevStatusEvents {
 public:
  static CDevStatusEvents& Instance();

  LRESULT OnDevStatusResponse(long mirtelId, long type);
  LRESULT OnDevConnectStatus(const char* devId, long code);
  LRESULT OnNvrChannelCount(long mirtelId, const char* text);
  LRESULT OnNvrChannelState(long id, const char* text);
  // Removes the channel records of that NVR above channel n, with their teardown.
  int DelNvrChannels(const DevInfo& nvr, int n);
  BOOL IsDevInfoExist(const DevInfo& dev) const;

  // Local time for the status alarm blocks; tests fix it.
  std::function<std::tm()> now;

 private:
  CDevStatusEvents();
  void HandleTalkStarted(DevInfo& dev, long id, const std::string& key);
  void HandleTalkFailed(DevInfo& dev, const std::string& key);
  void HandleServerOrNvr(DevInfo& dev, long type);
  void HandleOtherDevice(DevInfo& dev, long id, long type);
  // A status alarm block of `alarmType` (1 offline, 2 online) for the record.
  void DispatchStatusAlarm(DevInfo& dev, int alarmType);
  void AddChannelRecords(DevInfoList::iterator nvr, int count);
};

// The key by which the video managers find the window showing a device:
// "%s-%s" of IPAddr and DevName for an NVR record, else DevName.
std::string TalkKey(const DevInfo& dev);
// Sends CMD_GET_SYSTEM_INFO to the device (the answer goes to the maintenance page).
void RequestSystemInfo(const DevInfo& dev);
