/*
 * Builds login addresses for peer-to-peer devices and applies the platform's state reply to copies
 * of device records. The reply passes an admission check and the XML parser before any field is
 * written. Its channel states are then matched to the recorder's channel copies by device id and
 * channel number.
 */
#include "devices/CloudDevState.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/XmlGate.h"

std::string P2pLoginUrl(const DevInfo& dev) {
  const std::string head = std::string("p2p://") + dev.DevId + "@" + dev.p2pSvr + "/mpeg4cif#" + dev.p2pSvrList;
  if (dev.DevType == DEV_TYPE_IPC) return head + "\r\nonlylogin=true";
  if (dev.DevType == DEV_TYPE_NVR && dev.CurNVRChannel == 0) return head + "-0\r\nonlylogin=true";
  // Recorder channels end up here too, so the login address is built from the recorder's own
  // record alone.
  return std::string();
}

std::string PlatformHost(const char* domainName) {
  const char* dot = std::strchr(domainName, '.');
  return dot ? dot + 1 : domainName;
}

int ChannelStateAt(const char* states, int channel) {
  // strnlen bounds the read, so a text without a terminator is not overrun. With "102", channel 3
  // gives 2 and channel 4 gives 0.
  if (channel < 1 || static_cast<size_t>(channel) > strnlen(states, kMaxNvrChannels)) return 0;
  const char c = states[channel - 1];
  return c >= '0' && c <= '9' ? c - '0' : 0;
}

namespace {

int IntText(const TiXmlElement* e) {
  const char* t = e->GetText();
  return t ? std::atoi(t) : 0;
}

}  // namespace

bool ApplyCloudDevState(const char* reply, DevInfo& copy, DevInfoList& poll) {
  if (!reply || !kavo::AdmitPeerXml(reply, "Cloud: device state")) return false;
  TiXmlDocument doc;
  doc.Parse(reply, nullptr, TIXML_ENCODING_LEGACY);
  const TiXmlElement* root = doc.RootElement();
  if (doc.Error() || !root) return false;
  for (const TiXmlElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
    if (e->ValueStr() == "err") {
      // Any other error value is skipped and the elements after it are still applied.
      if (IntText(e) != kCloudErrNoDevice) continue;
      // -1 keeps "not listed by the platform" apart from offline, which is 0. The channel copies
      // are not touched on this path.
      copy.Online = -1;
      return true;
    }
    if (e->ValueStr() != "ls") continue;
    int count = 0;
    // Starts zeroed for each element; the copy below fills at most one byte less than the array,
    // so the text stays terminated.
    char states[kMaxNvrChannels] = {};
    for (const TiXmlElement* c = e->FirstChildElement(); c; c = c->NextSiblingElement()) {
      if (c->ValueStr() == "devisonline") copy.Online = IntText(c) > 0 ? 1 : 0;
      else if (c->ValueStr() == "devchannelcount") count = IntText(c);
      else if (c->ValueStr() == "devchannelstate" && c->GetText())
        std::strncpy(states, c->GetText(), sizeof states - 1);
    }
    if (copy.DevType != DEV_TYPE_NVR) continue;
    // The count comes from the network: never more channels than a state text holds.
    count = std::clamp(count, 0, kMaxNvrChannels);
    // Runs after all children were read, so count and states may arrive in either order. Count 4
    // with states "101" sets channels 1 to 3 to 1, 0, 1 and channel 4 to 0.
    for (int ch = 1; ch <= count; ++ch) {
      auto it = std::find_if(poll.begin(), poll.end(), [&](const DevInfo& d) {
        return d.DevType == DEV_TYPE_NVR && d.CurNVRChannel == ch && std::strcmp(d.DevId, copy.DevId) == 0;
      });
      if (it != poll.end()) it->Online = ChannelStateAt(states, ch);
    }
  }
  return true;
}
