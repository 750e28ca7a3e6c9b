#include "devices/DevRecordTeardown.h"

#include <cstring>

#include "core/Log.h"
#include "devices/CStreamSessions.h"
#include "devices/IDevicesHost.h"
#include "sdk/mirtel/IMirtelCtrl.h"

namespace {

// Ends the strategy recording of one session and, when no window renders it,
// its stream; the record's stream id of that session is cleared with it. A
// stream left open without recording (one served to a relay peer) is ended
// too: nothing would stop its reader once the record is gone.
void StopSessionRecording(DevInfo& dev, CRtspEvents* session, int index, int32_t& streamId, const char* prefix) {
  if (!session || session->m_lStreamId <= 0) return;
  const bool recording = session->m_bRecording;
  if (recording) {
    WriteLog(6, "%s: RtspEvent%d Stop Record, DevName=%s", prefix, index, dev.DevName);
    session->StopRecord();
  }
  if (!session->m_bRenderMedia) {
    WriteLog(6, "%s: RtspEvent%d Stop decoder delete stream id=%d, DevName=%s", prefix, index,
             static_cast<int>(session->m_lStreamId.load()), dev.DevName);
    session->StopAllThread();
    session->CloseAllDecoder();
    streamId = 0;
  }
  if (!recording) return;
  dev.IsRecording = 0;
  dev.RecTimeDuration = 0;
  dev.RecSchemeName[0] = '\0';
}

}  // namespace

void StopStrategyRecording(DevInfo& dev, const char* logPrefix) {
  StopSessionRecording(dev, dev.pRtspEvent1, 1, dev.StreamId1, logPrefix);
  StopSessionRecording(dev, dev.pRtspEvent2, 2, dev.StreamId2, logPrefix);
}

void TearDownDevRecord(DevInfo& dev, const char* logPrefix) {
  IDevicesHost& host = DevicesHost();
  if (dev.IsWatching) host.OnStopWatch(&dev, FALSE);
  StopStrategyRecording(dev, logPrefix);
  host.MaintDeleteDevice(dev.IPAddr);
  if (dev.pMirtelCtrl) dev.pMirtelCtrl->DeleteDevice(dev.MirtelId);
  host.MapDelDev(dev.DevName);
}

std::string RelayKey(const DevInfo& dev) {
  std::string key = DevicesHost().LocalMac() + ":" + dev.IPAddr;
  if (key.size() > 259) key.resize(259);
  return key;
}

int LastDigitOfName(const char* name) {
  const size_t len = strnlen(name, 256);
  if (!len) return 0;
  const char c = name[len - 1];
  return c >= '0' && c <= '9' ? c - '0' : 0;
}
