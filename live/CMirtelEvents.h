#pragma once
// The sink of the device-control component: every event becomes a window
// message with an owned payload for the panel that handles it, or a direct
// call where it carries streaming data (talk-back audio, playback). The
// component raises its events on its own network thread: messages are
// posted from there, and the direct calls are carried over to the UI thread
// with copies of their data, so the panels only ever run on the UI thread.
//
// What waits for the UI thread is bounded: statuses, replies and alarms go
// through a CUiEventQueue keyed by (device, kind, code), so a flood of them
// is coalesced with a count; streaming events (media parameters and data,
// playback states, download progress) keep their order and wait only up to
// kMaxMediaBytes, beyond which they are dropped.
#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

#include "core/DeviceBlocks.h"
#include "live/UiEventQueue.h"
#include "sdk/mirtel/IMirtelCtrl.h"

class CMirtelEvents : public _IMirtelCtrlEvents {
 public:
  static constexpr size_t kQueueCapacity = 4096;
  // A device's statuses, alarms and replies reach the UI thread at most this
  // often, the newest per device and code: a device that floods its states
  // costs the picture a few short turns a second, not one per frame.
  static constexpr std::chrono::milliseconds kFoldInterval{50};
  static constexpr size_t kMaxMediaBytes = 16 * 1024 * 1024;
  CMirtelEvents();

  long StatusNotify(long id, long type, const char* text) override;              // 1
  long PTZResponse(long id, long codeWord, const char* text) override;           // 2
  long AUXResponse(long id, long codeWord, const char* text) override;           // 3
  long AlarmInfoRecv(long id, const unsigned char* data, long length) override;  // 4
  long MediaDataRecv(long id, const unsigned char* data, long length, const unsigned char* frameInfo,
                     long type) override;                              // 5
  long MediaParamRecv(long id, const char* text, long type) override;  // 6
  long ReplayStatusNotify(long id, long status, long value) override;  // 7
  long DownloadProgress(long id, long value) override;                 // 8

  CUiEventQueue& Queue() { return *m_queue; }

 private:
  enum Kind { kStatusKind, kPtzKind, kAuxKind, kAlarmKind };
  static constexpr size_t kEventCost = 256;
  void Post(long id, Kind kind, long code, std::function<void()> deliver);
  bool ReserveMedia(long id, size_t bytes);
  // Gives the reservation back when the last copy of the event is gone.
  std::shared_ptr<void> Releaser(size_t bytes) const;
  static void AuxResponseOnUi(long id, long codeWord, const char* text);

  std::shared_ptr<CUiEventQueue> m_queue;
  std::shared_ptr<std::atomic<size_t>> m_mediaBytes;
  std::atomic<unsigned long> m_mediaDropped{0};
  std::atomic<long> m_ownStatusSeq{0};
  // The last accepted alarm: its device-control id with its block, so the
  // same alarm raised by two devices is not taken for a repeat.
  std::mutex m_alarmLock;
  long m_lastAlarmId = 0;
  std::array<unsigned char, sizeof(_DEV_ALARM_INFO)> m_lastAlarm{};
};
