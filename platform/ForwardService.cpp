/*
 * Keeps the forwarding settings in an XML file, lists the machine's IPv4 addresses, and ends
 * relays on the device records. The detaching functions share one path: each stream slot of a
 * record is tested for an active relay of the wanted type, the relay is closed with a reason, and
 * the stream is stopped if nothing else needs it. Only the function that walks the whole device
 * list takes its lock; the two that work on one record leave that to their caller.
 */
#include "platform/ForwardService.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <algorithm>
#include <mutex>

#include "core/GlobalLists.h"
#include "core/XmlConfig.h"
#include "live/CRtspEvents.h"
#include "platform/CRelkRelaySession.h"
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
  // A file just created holds an empty root, so there is nothing to read and the caller's settings
  // stay as they are.
  if (CreateConfigFile(path, kDefault)) return false;
  TiXmlDocument doc;
  if (!xml::LoadStoredFile(doc, path) || !doc.RootElement()) return false;
  const TiXmlElement* e = doc.RootElement()->FirstChildElement();
  if (!e) return false;
  const char* ip = e->Attribute("IPAddr");
  s.ip = std::string(ip ? ip : "").substr(0, 255);
  // The current values are passed as defaults and replaced only by valid ones: a stored Port of
  // 70000 leaves the default 8899 in place.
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
  // Drops the earlier children, so repeated saves leave a single Forward element.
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
    // An interface can be listed without an address, so the pointer is tested before its family is
    // read.
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr, text, sizeof text);
    // An address found on several interfaces is listed once.
    if (std::find(out.begin(), out.end(), text) == out.end()) out.push_back(text);
  }
  freeifaddrs(list);
  std::sort(out.begin(), out.end());
  return out;
}

namespace {

// The relay of one session ends, its peers told why; then its stream stops
// unless something else still uses it.
void DetachSession(DevInfo& dev, int index, bool stopAlways, RelayEnd why) {
  // Callers have checked the slot with Relays, so the pointer is not null here.
  CRtspEvents* s = index == 0 ? dev.pRtspEvent1 : dev.pRtspEvent2;
  s->CloseRelaySession(why);
  // Watching is noted on the record and recording on the session; either keeps the stream running
  // unless stopAlways is set.
  if (stopAlways || (!dev.IsWatching && !s->m_bRecording)) {
    s->StopAllThread();
    (index == 0 ? dev.StreamId1 : dev.StreamId2) = 0;
  }
}

// Accepts an empty slot, so callers need no null check of their own. A negative type matches every
// stream type.
bool Relays(const CRtspEvents* s, int streamType) {
  return s && s->m_bRelayActive && (streamType < 0 || s->m_nStreamType == streamType);
}

}  // namespace

void DetachRelays(DevInfo& dev, int streamType, bool stopAlways, RelayEnd why) {
  for (int i = 0; i < 2; ++i)
    if (Relays(i == 0 ? dev.pRtspEvent1 : dev.pRtspEvent2, streamType)) DetachSession(dev, i, stopAlways, why);
}

void DetachPeerFeeds(DevInfo& dev, int streamType, int link) {
  for (int i = 0; i < 2; ++i) {
    CRtspEvents* s = i == 0 ? dev.pRtspEvent1 : dev.pRtspEvent2;
    if (!Relays(s, streamType)) continue;
    // Stays 0 when the relay is not a CRelkRelaySession, which then ends as if its last feed had
    // gone.
    size_t left = 0;
    {
      // Held only while the feeds are removed, and released before DetachSession closes the relay
      // and perhaps stops the session's threads.
      std::lock_guard<std::recursive_mutex> lock(s->m_csLock);
      if (auto* relay = dynamic_cast<CRelkRelaySession*>(s->m_pRelaySession)) left = relay->RemoveFeedsOf(link);
    }
    if (left == 0) DetachSession(dev, i, false, RelayEnd::StreamStopped);
  }
}

void DetachForwardedStreams() {
  // Held for the whole walk, so the list cannot change under the loop while others respect the
  // lock.
  std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
  for (DevInfo& dev : g_lstDevInfo) DetachRelays(dev, -1, false, RelayEnd::ServiceStopped);
}

}  // namespace kavo::relay
