#include "platform/CloudNotify.h"

#include <cctype>
#include <vector>

#include "core/AppUtils.h"
#include "sys/TextCodec.h"

namespace {

// Splits at every occurrence of sep, dropping empty parts.
std::vector<std::string> SplitNonEmpty(const std::string& text, const std::string& sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(sep, start);
    if (end == std::string::npos) end = text.size();
    if (end > start) parts.push_back(text.substr(start, end - start));
    start = end + sep.size();
  }
  return parts;
}

// The second ':'-separated piece of a line, or false.
bool SecondPiece(const std::string& line, std::string& out) {
  const std::vector<std::string> pieces = SplitNonEmpty(line, ":");
  if (pieces.size() < 2) return false;
  out = pieces[1];
  return true;
}

// A port: 1 to 5 digits, at most 65535.
bool ParsePort(const std::string& text, int& out) {
  if (text.empty() || text.size() > 5) return false;
  for (unsigned char c : text)
    if (!std::isdigit(c)) return false;
  out = std::stoi(text);
  return out <= 65535;
}

}  // namespace

bool NotifiedDevRecord(const CloudDevItem& item, const std::string& vendorNumber, DevInfo& out) {
  if (item.devIp.empty()) return false;
  DevInfo dev = MakeZeroDevInfo();
  kavo::CopyField(dev.DevId, item.devId);
  kavo::CopyField(dev.DevSN, item.devSn);
  kavo::CopyField(dev.DevName, item.devName.empty() ? item.devId : kavo::Utf8ToGbk(item.devName));
  kavo::CopyField(dev.IPAddr, item.devIp);
  kavo::CopyField(dev.LoginName, item.loginUser);
  dev.WebPort = item.webPort;
  dev.PtzPort = item.ptzPort;
  dev.VideoPort = item.videoPort;
  dev.Online = item.online > 0 ? 1 : 0;
  switch (item.devType) {
    case 100: dev.DevType = DEV_TYPE_IPC; break;
    case 200:
    case 400: dev.DevType = DEV_TYPE_NVR; break;
    default: dev.DevType = DEV_TYPE_DVS; break;  // 300, and values this handler does not know
  }
  kavo::CopyField(dev.LoginPsw, vendorNumber.empty() ? item.loginPass : GetMd5String(item.loginPass));
  dev.nPltDev = 1;
  // A device behind the client's own public address is reached locally.
  if (item.devIp == item.replyIp && item.regInfo.present) {
    kavo::CopyField(dev.IPAddr, item.regInfo.ip);
    dev.PtzPort = item.regInfo.ptz;
    dev.WebPort = item.regInfo.web;
    dev.VideoPort = item.regInfo.video;
  }
  if (dev.PtzPort == 0) dev.UseP2P = 1;
  if (dev.DevType == DEV_TYPE_NVR) {
    dev.VisitMod = VISIT_VEK;
    dev.RtpOverRtsp = 2;
  } else {
    dev.RtpOverRtsp = 1;
  }
  kavo::CopyField(dev.Resolution, "cif");
  kavo::CopyField(dev.DefRes, "cif");
  kavo::CopyField(dev.GroupName, "Default");
  if (dev.UseP2P) {
    dev.VisitMod = VISIT_P2P;
    kavo::CopyField(dev.p2pSvr, item.rootP2pServer);
    kavo::CopyField(dev.p2pSvrList, item.relayList);
  }
  out = dev;
  return true;
}

bool ParseChangedText(const std::string& text, ChangedAddress& out) {
  const std::vector<std::string> lines = SplitNonEmpty(text, "\r\n");
  if (lines.size() != 5) return false;
  std::string ip, ptz, video;
  if (!SecondPiece(lines[0], ip) || !SecondPiece(lines[1], ptz) || !SecondPiece(lines[3], video)) return false;
  ChangedAddress parsed;
  parsed.ip = ip;
  if (!ParsePort(ptz, parsed.ptzPort) || !ParsePort(video, parsed.videoPort)) return false;
  out = parsed;
  return true;
}
