/*
 * Builds the XML bodies sent to a device for maintenance and reads its version and storage
 * replies. The functions keep no state of their own; both readers clear their output first, so a
 * failed parse never leaves old values behind.
 */
#include "settings/MaintReplies.h"

#include <tinyxml.h>

#include <cstdio>
#include <cstdlib>

#include "core/PeerXml.h"

namespace maint {

const char* StorageName(int index) {
  static const char* const kNames[kStorageCount] = {"sd1", "sd2", "usb"};
  // An index outside 0 to 2 gives an empty name, which StorageBody then sends as an empty DevName.
  return index >= 0 && index < kStorageCount ? kNames[index] : "";
}

std::string SetTimeBody(const std::tm& t, long timeZone) {
  char body[128];
  // tm counts years from 1900 and months from 0: tm_year 124, tm_mon 0, tm_mday 5 at 07:08:09
  // becomes "20240105 07:08:09".
  std::snprintf(body, sizeof body, "<REQUEST_PARAM  Time=\"%04d%02d%02d %02d:%02d:%02d\"  TimeZone=\"%ld\" />",
                t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, timeZone);
  return body;
}

std::string StorageBody(int index) { return std::string("<REQUEST_PARAM DevName = \"") + StorageName(index) + "\" />"; }

long TimeZoneValue() {
  // tzset fills the global timezone, which the next line reads. For UTC+8 that is -28800 seconds,
  // so -480 minutes, and 720 + 480 = 1200.
  tzset();
  return 720 - static_cast<long>(timezone / 60);  // timezone: standard time, seconds west of UTC
}

namespace {
std::string Attr(const TiXmlElement* e, const char* name) {
  const char* v = e->Attribute(name);
  return v ? v : "";
}
}  // namespace

VersionReply ParseVersionReply(const std::string& text, std::string* version) {
  version->clear();
  TiXmlDocument doc;
  if (!kavo::xml::ParsePeerXml(doc, text)) return VersionReply::Unparsable;
  const TiXmlElement* root = doc.RootElement();
  if (!root) return VersionReply::Unparsable;
  const std::string name = root->ValueStr();
  if (name == "RESPONSE_PARAM") *version = Attr(root, "FileSystemVersion");
  else if (name == "SystemInfo") *version = Attr(root, "SoftwareVersion");
  else return VersionReply::OtherRoot;
  // A known root without its attribute also ends here, with an empty version.
  return VersionReply::Version;
}

bool IsHaldenVersion(const std::string& version) {
  return version.size() >= 2 && (version[0] == 'V' || version[0] == 'v') && version[1] == '4';
}

bool ParseStorageReply(const std::string& text, std::vector<StorageInfo>* storages) {
  storages->clear();
  TiXmlDocument doc;
  if (!kavo::xml::ParsePeerXml(doc, text)) return false;
  const TiXmlElement* root = doc.RootElement();
  if (!root) return false;
  // A different root is still a readable reply: the result is true with an empty list.
  if (root->ValueStr() != "RESPONSE_PARAM") return true;
  // Children are taken whatever their tag name, and those after the third are ignored.
  for (const TiXmlElement* c = root->FirstChildElement(); c && storages->size() < size_t(kStorageCount);
       c = c->NextSiblingElement())
    storages->push_back({Attr(c, "DevName"), Attr(c, "Mounted"), Attr(c, "Total"), Attr(c, "Used"), Attr(c, "Free"),
                         Attr(c, "Percent")});
  return true;
}

}  // namespace maint
