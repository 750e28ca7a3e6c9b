#pragma once
// Connection reports of cloud-platform videos: a window that opens a video
// of a platform device queues a pending report; 8 s later, or at once when
// the video stops earlier, it becomes a report on the send queue, which the
// report thread sends one at a time.
//
// A pending report names its device and session slot (1 or 2: the record's
// first or second stream session) rather than pointing into the record, so
// a device deleted meanwhile only drops its report.
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>

#include "sys/WinTypes.h"

constexpr DWORD kConnectReportDelayMs = 8000;

struct _RCV_STATUS {
  char devid[256];
  int channel;  // the record's CurNVRChannel
  int slot;
  int p2ptype;  // 1 reached directly, 0 by P2P
  DWORD tick;
};

struct _CONNECT_STATUS {
  char devid[256];
  int constat;  // 1 once the stream delivered a frame
  int p2ptype;
};

// Pending reports (user-interface thread only).
extern std::list<_RCV_STATUS> g_lstRcvStatus;
// Reports to send, shared with the report thread under g_csConnectStatus.
extern std::list<_CONNECT_STATUS> g_lstConnectStatus;
extern std::mutex g_csConnectStatus;

// Reads the data-received flag of the session in a record's slot; false
// when the record or the session is gone. The program reads the device list
// under g_csDevInfo; tests may install their own (null restores it).
using SessionDataProbe = std::function<bool(const char* devId, int channel, int slot, int& dataRecv)>;
void SetSessionDataProbe(SessionDataProbe probe);

void QueueRcvStatus(const char* devId, int channel, int slot, int p2ptype, DWORD tick);
// Turns a pending report into a report to send (nothing when its session is
// gone). -1 for null, else 0.
int QueueConnectStatus(const _RCV_STATUS* pending);
// Every pending report of the device, in order. -1 for null, else 0.
int FlushRcvStatus(const char* devId);
// Every pending report at least 8 s old at `now` (timer 1010).
void QueueDueRcvStatus(DWORD now);

// One step of the report thread: sends the first queued report with `send`
// (CloudPostReport in the program); false when the queue was empty.
using ReportSender = std::function<int(const char* devId, int constat, int p2ptype)>;
bool SendNextConnectStatus(const ReportSender& send);
