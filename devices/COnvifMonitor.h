#pragma once
// ONVIF monitoring. ONVIF cameras are not logged in to the device control;
// three pieces watch them instead:
// - the state thread polls every registered device once a minute with
//   OVF_GetCapabilities and posts WM_ONVIF_DEVSTATE when its reachability
//   changes (the first result always);
// - the information thread reads the device information of every ONVIF
//   record that has none yet (three tries a run), stores it, subscribes to
//   the device's alarms and reports an error-state device that answers;
// - the alarm callback turns each alarm the library reports into a
//   WM_DEV_ALARM for the main window.
//
// Entries of g_vecOnvifDev are deleted only on the state thread; others hand
// them over through its inbox (RemoveOnvifMonitor). Lock order: g_csDevInfo
// before g_csOnvifDev; g_csOnvifDev is held only to add, find, copy or
// erase pointers. No library call runs while either lock is held.
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "core/Records.h"
#include "devices/OnvifDevEntry.h"
#include "sdk/vistel/Vistel.h"
#include "sys/WinTypes.h"

extern std::vector<OnvifDevEntry*> g_vecOnvifDev;
extern std::mutex g_csOnvifDev;

// Registers a record for the state poll; -1 for a null record.
int AddOnvifDev(DevInfo* dev);
// Removes and deletes an entry; a pointer not registered is ignored. State thread only.
int RemoveOnvifDev(OnvifDevEntry* entry);

// The alarm callback the subscriptions are made with (the library's thread).
int OnvifAlarmCallBack(OVF_ALARM_INFO* info, void* context);

class COnvifMonitor {
 public:
  static COnvifMonitor& Instance();

  // Monotonic milliseconds and the pause between passes; tests replace both.
  std::function<DWORD()> tick;
  std::function<void(int ms)> sleep;

  // Asks the state thread to drop the entry of this service address; -1
  // for a null address. Two requests for one entry remove it once.
  int RemoveOnvifMonitor(const char* addr);

  // The state thread: passes until stop() holds.
  void StateLoop(const std::function<bool()>& stop);
  // One pass; false when no device was registered (the caller pauses 300 ms
  // instead of 200).
  bool StatePass();

  // The information thread: passes two seconds apart until stop() holds.
  void InfoLoop(const std::function<bool()>& stop);
  void InfoPass();

  // The close flow: every alarm subscription of the records is ended, the
  // cameras told side by side; after graceMs (or once all have answered)
  // afterGrace runs, which stops the exchanges still waiting, and the enders
  // are joined.
  void EndAlarmSubscriptions(int graceMs = 1000, const std::function<void()>& afterGrace = {});

 private:
  COnvifMonitor();
  std::mutex m_inboxMutex;
  std::deque<OnvifDevEntry*> m_inbox;  // WM_ONVIF_REMOVE_DEV requests
};
