/*
 * Moves connection reports through two queues: pending ones wait for their delay or for the video
 * to stop, then become reports to send. At that step the probe looks the session up again by
 * device, channel and slot, and reads whether data has arrived. Only the second queue is locked,
 * as the pending one stays on one thread.
 */
#include "platform/ConnectReports.h"

#include <cstring>

#include "core/GlobalLists.h"
#include "live/CRtspEvents.h"
#include "sys/TextCodec.h"

std::list<_RCV_STATUS> g_lstRcvStatus;
std::list<_CONNECT_STATUS> g_lstConnectStatus;
std::mutex g_csConnectStatus;

namespace {
bool DeviceListProbe(const char* devId, int channel, int slot, int& dataRecv) {
  std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
  for (const DevInfo& d : g_lstDevInfo) {
    if (std::strcmp(d.DevId, devId) != 0 || d.CurNVRChannel != channel) continue;
    // Any slot other than 1 or 2 gives no session, and so no report.
    const CRtspEvents* session = slot == 1 ? d.pRtspEvent1 : slot == 2 ? d.pRtspEvent2 : nullptr;
    if (!session) return false;
    dataRecv = session->m_bDataRecv;
    return true;
  }
  return false;
}

SessionDataProbe g_probe = DeviceListProbe;
}  // namespace

// An empty function is replaced by the default, so g_probe can be called without a check.
void SetSessionDataProbe(SessionDataProbe probe) { g_probe = probe ? std::move(probe) : DeviceListProbe; }

void QueueRcvStatus(const char* devId, int channel, int slot, int p2ptype, DWORD tick) {
  if (!devId) return;
  _RCV_STATUS pending{};
  kavo::CopyField(pending.devid, devId);
  pending.channel = channel;
  pending.slot = slot;
  pending.p2ptype = p2ptype;
  pending.tick = tick;
  g_lstRcvStatus.push_back(pending);
}

int QueueConnectStatus(const _RCV_STATUS* pending) {
  if (!pending) return -1;
  int dataRecv = 0;
  // The probe runs before the queue is locked, so the device-list lock and the queue lock are not
  // held together here.
  if (!g_probe(pending->devid, pending->channel, pending->slot, dataRecv)) return 0;
  _CONNECT_STATUS report{};
  std::memcpy(report.devid, pending->devid, sizeof report.devid);
  report.constat = dataRecv ? 1 : 0;
  report.p2ptype = pending->p2ptype;
  std::lock_guard<std::mutex> lock(g_csConnectStatus);
  g_lstConnectStatus.push_back(report);
  return 0;
}

int FlushRcvStatus(const char* devId) {
  if (!devId) return -1;
  for (auto it = g_lstRcvStatus.begin(); it != g_lstRcvStatus.end();) {
    if (std::strcmp(it->devid, devId) != 0) {
      ++it;
      continue;
    }
    QueueConnectStatus(&*it);
    // Erased whether or not a report came of it: a session that is gone is not tried again.
    it = g_lstRcvStatus.erase(it);
  }
  return 0;
}

void QueueDueRcvStatus(DWORD now) {
  for (auto it = g_lstRcvStatus.begin(); it != g_lstRcvStatus.end();) {
    // The unsigned difference stays right when the tick count wraps. A report queued at tick 1000
    // still waits at 8999 and is due at 9000.
    if (now - it->tick < kConnectReportDelayMs) {
      ++it;
      continue;
    }
    QueueConnectStatus(&*it);
    it = g_lstRcvStatus.erase(it);
  }
}

bool SendNextConnectStatus(const ReportSender& send) {
  _CONNECT_STATUS report;
  {
    // The lock covers only taking the report out, so a slow send does not hold up the thread that
    // queues.
    std::lock_guard<std::mutex> lock(g_csConnectStatus);
    if (g_lstConnectStatus.empty()) return false;
    report = g_lstConnectStatus.front();
    g_lstConnectStatus.pop_front();
  }
  // Not delivered is dropped: the report describes a moment that has passed.
  if (send) send(report.devid, report.constat, report.p2ptype);
  return true;
}
