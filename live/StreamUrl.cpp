/*
 * Builds the address a device's stream is pulled from, switching first on connect mode and then on
 * device type. The result carries either a url or, with bySerial set, a stream name. PullUrlOf
 * then folds the url and its optional fallback into the one string the pull client takes.
 */
#include "live/StreamUrl.h"

#include "sdk/pulvex/PullUrl.h"

#include <algorithm>
#include <cstdio>

namespace {

template <typename... Args>
std::string Format(size_t maxChars, const char* format, Args... args) {
  // One extra character holds snprintf's terminator. snprintf returns the uncut length, so the
  // result is clamped to maxChars; a formatting error gives an empty string.
  std::string out(maxChars + 1, '\0');
  int n = std::snprintf(&out[0], out.size(), format, args...);
  out.resize(n < 0 ? 0 : std::min(static_cast<size_t>(n), maxChars));
  return out;
}

constexpr size_t kMaxUrl = 2047;
constexpr size_t kMaxName = 9;

}  // namespace

StreamTarget BuildStreamUrl(const DevInfo& d, const std::string& suffix) {
  StreamTarget t;
  const char* A = d.IPAddr;
  const int P = d.VideoPort;
  const char* X = suffix.c_str();
  const bool cif = suffix == "cif";
  switch (d.VisitMod) {
    case VISIT_RTSP:
      if (d.DevType == DEV_TYPE_IPC) t.url = Format(kMaxUrl, "rtsp://%s:%d/mpeg4%s", A, P, X);
      else if (cif) t.url = Format(kMaxUrl, "rtsp://%s:%d/h264cif", A, P);
      else t.url = Format(kMaxUrl, "rtsp://%s:%d/h264-%s", A, P, X);
      // For suffix "cif" the camera's url ends in mpeg4cif and the fallback in mpeg4.
      if (d.DevType == DEV_TYPE_IPC && cif) t.fallbackUrl = Format(kMaxUrl, "rtsp://%s:%d/mpeg4", A, P);
      break;
    case VISIT_VEK:
      // The recorder channel goes in as it stands, counted from 1, unlike in the PTZ text.
      if (d.DevType == DEV_TYPE_NVR) t.url = Format(kMaxUrl, "vek://%s:%d/mpeg4%s-%d", A, P, X, d.CurNVRChannel);
      else if (d.DevType == DEV_TYPE_IPC) t.url = Format(kMaxUrl, "vek://%s:%d/mpeg4%s", A, P, X);
      else if (cif) t.url = Format(kMaxUrl, "vek://%s:%d/h264cif", A, P);
      else t.url = Format(kMaxUrl, "vek://%s:%d/h264-%s", A, P, X);
      break;
    case VISIT_STREAM_NAME:
      t.bySerial = true;
      // Nine characters leave room for four of suffix after "mpeg4".
      if (d.DevType == DEV_TYPE_IPC) t.name = Format(kMaxName, "mpeg4%s", X);
      else t.name = cif ? "mpeg4cif" : "mpeg4";
      break;
    case VISIT_P2P:
      if (d.DevType == DEV_TYPE_NVR)
        t.url = Format(kMaxUrl, "p2p://%s@%s/mpeg4%s#%s-%d", d.DevId, d.p2pSvr, X, d.p2pSvrList, d.CurNVRChannel);
      else t.url = Format(kMaxUrl, "p2p://%s@%s/mpeg4%s#%s", d.DevId, d.p2pSvr, X, d.p2pSvrList);
      break;
    default: break;  // no address: the pull client refuses the empty url
  }
  return t;
}

std::string PullUrlOf(const StreamTarget& target) {
  if (target.fallbackUrl.empty()) return target.url;
  return target.url + kavo::kFallbackLine + target.fallbackUrl;
}
