/*
 * Chooses what a recording opens from the device type, the connect mode and the stream type:
 * either an address in url, or a stream name with bySerial set. A combination without a branch
 * falls through and returns the target as it was constructed, so callers have to test for an empty
 * one.
 */
#include "recording/RecordStreamUrl.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr size_t kMaxUrl = 255;

template <typename... Args>
std::string Format(const char* format, Args... args) {
  char out[kMaxUrl + 1];
  // snprintf returns the length the whole text needs, even when it had to cut it, so n above
  // kMaxUrl reveals a cut.
  const int n = std::snprintf(out, sizeof out, format, args...);
  // A cut address would name another stream: too long is no address.
  return n < 0 || static_cast<size_t>(n) > kMaxUrl ? std::string() : std::string(out, static_cast<size_t>(n));
}

}  // namespace

StreamTarget RecordStreamTarget(const DevInfo& D, const DevInfo& R, int streamType) {
  StreamTarget t;
  // Stream type 1 opens "mpeg4"; every other value opens "mpeg4cif".
  const char* cif = streamType == 1 ? "" : "cif";
  const bool resCif = std::strcmp(D.Resolution, "cif") == 0;
  const char* A = D.IPAddr;
  const int P = D.VideoPort;
  if (D.DevType == DEV_TYPE_IPC) {
    switch (D.VisitMod) {
      case VISIT_RTSP: t.url = Format("rtsp://%s:%d/mpeg4%s", A, P, cif); break;
      case VISIT_VEK: t.url = Format("vek://%s:%d/mpeg4%s", A, P, cif); break;
      case VISIT_STREAM_NAME: t.bySerial = true, t.name = Format("mpeg4%s", cif); break;
      case VISIT_P2P: t.url = Format("p2p://%s@%s/mpeg4%s#%s", D.DevId, D.p2pSvr, cif, D.p2pSvrList); break;
      default: break;
    }
  } else if (D.DevType == DEV_TYPE_DVS) {
    // cif plays no part here: Resolution "cif" gives "h264cif", and another one, say "d1", gives
    // "h264-d1".
    switch (D.VisitMod) {
      case VISIT_RTSP:
        t.url = resCif ? Format("rtsp://%s:%d/h264cif", A, P) : Format("rtsp://%s:%d/h264-%s", A, P, D.Resolution);
        break;
      case VISIT_VEK:
        t.url = resCif ? Format("vek://%s:%d/h264cif", A, P) : Format("vek://%s:%d/h264-%s", A, P, D.Resolution);
        break;
      case VISIT_STREAM_NAME:
        t.bySerial = true;
        t.name = resCif ? std::string("h264cif") : Format("h264-%s", D.Resolution);
        break;
      default: break;
    }
  } else if (D.DevType == DEV_TYPE_NVR) {
    // Peer-to-peer takes the fields and channel of D, each other mode those of R. The channel goes
    // last: channel 3 of the main stream over vek ends in "/mpeg4-3".
    if (D.VisitMod == VISIT_P2P)
      t.url = Format("p2p://%s@%s/mpeg4%s#%s-%d", D.DevId, D.p2pSvr, cif, D.p2pSvrList, D.CurNVRChannel);
    else t.url = Format("vek://%s:%d/mpeg4%s-%d", R.IPAddr, R.VideoPort, cif, R.CurNVRChannel);
  }
  return t;
}
