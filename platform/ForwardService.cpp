#include "platform/ForwardService.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <algorithm>
#include <mutex>

#include "core/GlobalLists.h"
#include "core/XmlConfig.h"
#include "live/CRtspEvents.h"
#include "platform/VssLogins.h"

namespace kavo::relay {
namespace {

constexpr char kFile[] = "ForwardInfo.xml";
constexpr char kDefault[] = "<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n<Forwarded>\n</Forwarded>";

}  // namespace

bool ValidPort(int port) { return port >= 1 && port <= 65535; }
bool ValidCount(int count) { return count >= 1 && count <= 999; }

bool ReadForwardSettings(ForwardSettings& s) {
  const std::string path = xml::ConfigPath(kFile);
  if (CreateConfigFile(path, kDefault)) return false;
  TiXmlDocument doc;
  if (!xml::LoadStoredFile(doc, path) || !doc.RootElement()) return false;
  const TiXmlElement* e = doc.RootElement()->FirstChildElement();
  if (!e) return false;
  const char* ip = e->Attribute("IPAddr");
  s.ip = std::string(ip ? ip : "").substr(0, 255);
  const int port = xml::IntAttribute(e, "Port", s.port, kFile);
  const int channels = xml::IntAttribute(e, "ChannelCount", s.channels, kFile);
  const int users = xml::IntAttribute(e, "UserCount", s.users, kFile);
  if (ValidPort(port)) s.port = port;
  if (ValidCount(channels)) s.channels = channels;
  if (ValidCount(users)) s.users = users;
  s.running = xml::IntAttribute(e, "Running", 0, kFile);
  return true;
}

bool SaveForwardSettings(const ForwardSettings& s) {
  const std::string path = xml::ConfigPath(kFile);
  TiXmlDocument doc;
  if (!xml::LoadStoredFile(doc, path) || !doc.RootElement()) return false;
  TiXmlElement* root = doc.RootElement();
  root->Clear();
  TiXmlElement* e = xml::AddElement(root, "Forward");
  e->SetAttribute("IPAddr", s.ip.c_str());
  e->SetAttribute("Port", std::to_string(s.port).c_str());
  e->SetAttribute("ChannelCount", std::to_string(s.channels).c_str());
  e->SetAttribute("UserCount", std::to_string(s.users).c_str());
  e->SetAttribute("Running", s.running ? "1" : "0");
  return xml::Save(doc, path);
}

std::vector<std::string> LocalIpv4Addresses() {
  std::vector<std::string> out;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return out;
  for (ifaddrs* i = list; i; i = i->ifa_next) {
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr, text, sizeof text);
    if (std::find(out.begin(), out.end(), text) == out.end()) out.push_back(text);
  }
  freeifaddrs(list);
  std::sort(out.begin(), out.end());
  return out;
}

void DetachRelays(DevInfo& dev, int streamType, bool stopAlways) {
  int32_t* ids[] = {&dev.StreamId1, &dev.StreamId2};
  CRtspEvents* sessions[] = {dev.pRtspEvent1, dev.pRtspEvent2};
  for (int i = 0; i < 2; ++i) {
    CRtspEvents* s = sessions[i];
    if (!s || !s->m_bRelayActive || (streamType >= 0 && s->m_nStreamType != streamType)) continue;
    if (stopAlways || (!dev.IsWatching && !s->m_bRecording)) {
      s->StopAllThread();
      *ids[i] = 0;
    }
    s->CloseRelaySession();
    s->m_bRelayRequested = 0;
  }
}

void DetachForwardedStreams() {
  std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
  for (DevInfo& dev : g_lstDevInfo) DetachRelays(dev, -1, false);
}

}  // namespace kavo::relay
