/*
 * Reads recording strategies from XML into heap records and writes them back, with the same field
 * table driving both directions. Loading indexes g_lstDevInfo by name and turns a stored member
 * into a copy of its device record, or into text in lstUnresolved when no device matches. Saving
 * drops the old RecScheme elements and writes both member lists again. The device list must be
 * filled before LoadRecInfo runs, since nothing here resolves members later.
 */
#include "core/RecInfoFile.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/GlobalLists.h"
#include "core/Log.h"
#include "core/XmlConfig.h"
#include "sys/TextCodec.h"

namespace {

using kavo::xml::RecordField;

const char kFile[] = "RecInfo.xml";

// RecSchemeInfo owns lists, so its fields are located at run time.
struct SchemeField {
  const char* name;
  bool text;
  // Gives the address of the field inside one record. The lambdas capture nothing, so they convert
  // to this plain function pointer and the table needs no offsets.
  char* (*at)(RecSchemeInfo&);
  size_t size;
};
#define SCHEME_TEXT(f)                                                        \
  SchemeField {                                                               \
#f, true, [](RecSchemeInfo & r) { return r.f; }, sizeof(RecSchemeInfo::f) \
  }
#define SCHEME_INT(f)                                                                           \
  SchemeField {                                                                                 \
#f, false, [](RecSchemeInfo & r) { return reinterpret_cast<char*>(&r.f); }, sizeof(int32_t) \
  }
// Writer order; Dev and RecTimeList follow.
const SchemeField kSchemeFields[] = {
    SCHEME_TEXT(SchemeName),   SCHEME_TEXT(StoragePath1), SCHEME_TEXT(StoragePath2), SCHEME_TEXT(StoragePath3),
    SCHEME_INT(SaveDate),      SCHEME_INT(StorageScheme), SCHEME_INT(StartType),     SCHEME_INT(OnOff),
    SCHEME_INT(PreRecTime),    SCHEME_INT(RecFileTime),   SCHEME_INT(DetRecTime),    SCHEME_INT(RecAudio),
    SCHEME_INT(RecStreamType), SCHEME_INT(ReccordType),
};
#undef SCHEME_TEXT
#undef SCHEME_INT

kavo::xml::RawField Raw(const SchemeField& f) {
  return {f.name, f.text ? kavo::xml::FieldKind::Text : kavo::xml::FieldKind::Int, f.size};
}

const std::vector<RecordField<RecTime>> kSlotInts = {KAVO_INT(RecTime, TimeDuration), KAVO_INT(RecTime, DayOfWeek)};

// The device records by name, in list order, so that a strategy of
// thousands of members finds each in one look-up rather than a walk of the
// whole list (20,000 members took seconds of the start).
class MemberIndex {
 public:
  // Keeps pointers into the list, so the list must outlive the index and lose no record meanwhile.
  // Appending in list order is what makes the first match in Find the first in the list.
  explicit MemberIndex(const DevInfoList& devices) {
    m_byName.reserve(devices.size());
    for (const DevInfo& d : devices) m_byName[d.DevName].push_back(&d);
  }
  // The first device named `name` with that id; without an id, the first
  // one that is not an NVR or NVR channel.
  const DevInfo* Find(const char* name, const char* devId) const {
    const auto named = m_byName.find(name);
    if (named == m_byName.end()) return nullptr;
    // An empty devId is not the same as null: it matches a device whose DevId is empty. With two
    // devices named Gate, ids A and B, a search for Gate with B passes the first and returns the
    // second.
    for (const DevInfo* d : named->second)
      if (devId ? std::strcmp(d->DevId, devId) == 0 : d->DevType != DEV_TYPE_NVR) return d;
    return nullptr;
  }

 private:
  std::unordered_map<std::string, std::vector<const DevInfo*>> m_byName;
};

// A member's name or id as the device file's record holds it: a text
// longer than the record's field was cut there when the device list was
// read, and a member must be compared with what was kept.
std::string AsDeviceField(const std::string& text, size_t fieldSize, const char* what) {
  std::vector<char> field(fieldSize);
  if (!kavo::CopyText(field.data(), field.size(), std::string_view(text)))
    WriteLog(3, "Config: %s member %s is longer than %d bytes, compared as cut", kFile, what,
             static_cast<int>(fieldSize - 1));
  return field.data();
}

void LoadMembers(RecSchemeInfo& scheme, const TiXmlElement* dev, const MemberIndex& devices) {
  for (const TiXmlElement* n = dev->FirstChildElement("DevName"); n; n = n->NextSiblingElement("DevName")) {
    const std::string name = AsDeviceField(GetXmlNodeText(n), sizeof DevInfo::DevName, "DevName");
    // Null when the attribute is absent, which selects the rule without an id in Find; an
    // attribute that is present but empty is compared as an id.
    const char* storedId = n->Attribute("DevId");
    const std::string id = storedId ? AsDeviceField(storedId, sizeof DevInfo::DevId, "DevId") : std::string();
    const DevInfo* member = devices.Find(name.c_str(), storedId ? id.c_str() : nullptr);
    // The member is a copy, so later changes to the device record do not reach it. An unmatched
    // one is stored with its uncut text, so that saving writes back what the file had.
    if (member) scheme.lstDevInfo.push_back(*member);
    else
      scheme.lstUnresolved.push_back(
          {GetXmlNodeText(n), n->Attribute("DevId") ? n->Attribute("DevId") : "", n->Attribute("DevId") != nullptr});
  }
}

void LoadSlots(RecSchemeInfo& scheme, const TiXmlElement* list) {
  for (const TiXmlElement* t = list->FirstChildElement("RecTime"); t; t = t->NextSiblingElement("RecTime")) {
    RecTime slot;
    // The constructor leaves the two integers unset, so without this a RecTime lacking one of
    // those elements would carry garbage.
    std::memset(static_cast<void*>(&slot), 0, sizeof slot);
    for (const TiXmlElement* c = t->FirstChildElement(); c; c = c->NextSiblingElement()) {
      if (c->ValueStr() == "StartTime") {
        slot.StartTime = ParseTimeOfDay(GetXmlNodeText(c));
      } else if (c->ValueStr() == "EndTime") {
        slot.EndTime = ParseTimeOfDay(GetXmlNodeText(c));
      } else {
        kavo::xml::ReadField(slot, kSlotInts, c, kFile);
      }
    }
    scheme.lstRecTime.push_back(slot);
  }
}

// The caller takes ownership of the returned record. Child elements may come in any order, and an
// unknown one is skipped.
RecSchemeInfo* ReadScheme(const TiXmlElement* e, const MemberIndex& devices) {
  auto* scheme = new RecSchemeInfo;
  for (const TiXmlElement* c = e->FirstChildElement(); c; c = c->NextSiblingElement()) {
    const std::string name = c->ValueStr();
    if (name == "Dev") {
      LoadMembers(*scheme, c, devices);
    } else if (name == "RecTimeList") {
      LoadSlots(*scheme, c);
    } else {
      for (const SchemeField& f : kSchemeFields)
        if (name == f.name) kavo::xml::ReadRawField(f.at(*scheme), Raw(f), 0, c, kFile);
    }
  }
  return scheme;
}

void WriteScheme(TiXmlElement* root, RecSchemeInfo& scheme, const MemberIndex& devices) {
  TiXmlElement* e = kavo::xml::AddElement(root, "RecScheme");
  for (const SchemeField& f : kSchemeFields) kavo::xml::WriteRawField(e, f.at(scheme), Raw(f), 0, nullptr);
  TiXmlElement* dev = kavo::xml::AddElement(e, "Dev");
  // DevId is written even when empty, so the next load looks for an empty id instead of taking the
  // first device that is no NVR.
  for (const DevInfo& m : scheme.lstDevInfo)
    kavo::xml::AddText(dev, "DevName", m.DevName)->SetAttribute("DevId", m.DevId);
  // A stored member whose device has come back is the operator's to keep or
  // drop through the list above; the others stay as the file had them.
  for (const RecSchemeInfo::StoredMember& m : scheme.lstUnresolved) {
    if (devices.Find(m.name.c_str(), m.hasDevId ? m.devId.c_str() : nullptr)) continue;
    TiXmlElement* name = kavo::xml::AddText(dev, "DevName", m.name);
    if (m.hasDevId) name->SetAttribute("DevId", m.devId);
  }
  TiXmlElement* list = kavo::xml::AddElement(e, "RecTimeList");
  for (const RecTime& slot : scheme.lstRecTime) {
    TiXmlElement* t = kavo::xml::AddElement(list, "RecTime");
    kavo::xml::WriteFields(t, slot, kSlotInts);
    kavo::xml::AddText(t, "StartTime", FormatTimeOfDay(slot.StartTime));
    kavo::xml::AddText(t, "EndTime", FormatTimeOfDay(slot.EndTime));
  }
}

}  // namespace

OleDate ParseTimeOfDay(const std::string& text) {
  int h = 0, m = 0, s = 0, used = 0;
  // The %n is reached only after all three numbers and does not count in the result. For 08:30:15
  // n is 3 and used is 8.
  int n = std::sscanf(text.c_str(), " %2d:%2d:%2d%n", &h, &m, &s, &used);
  if (n != 3) {
    s = 0;
    used = 0;
    // 08:30 gives 2 above and matches here with used 5, so n becomes 3 with seconds 0. 8:5:x also
    // matches, but used is 3 and the rest fails the check below.
    n = std::sscanf(text.c_str(), " %2d:%2d%n", &h, &m, &used) == 2 ? 3 : 0;
  }
  bool whole = n == 3 && text.find_first_not_of(" \t\r\n", static_cast<size_t>(used)) == std::string::npos;
  if (!whole) {
    OleDate bad{};
    bad.status = OleDate::invalid;
    return bad;
  }
  return OleDate::FromTime(h, m, s);  // out-of-range parts give an invalid date
}

std::string FormatTimeOfDay(const OleDate& time) {
  // An invalid time is thus saved as empty text, which ParseTimeOfDay reads back as invalid.
  if (!time.IsValid()) return {};
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", time.GetHour(), time.GetMinute(), time.GetSecond());
  return buf;
}

void BuildDefaultRecInfo(TiXmlDocument& doc) { kavo::xml::NewDocument(doc, "RecInfo"); }

void LoadRecInfo() {
  WriteLog(6, "AppInit: Get record info...");
  TiXmlDocument doc;
  if (!kavo::xml::LoadForRead(doc, kavo::xml::ConfigPath(kFile), BuildDefaultRecInfo)) return;
  const MemberIndex devices(g_lstDevInfo);
  for (const TiXmlElement* e = doc.RootElement()->FirstChildElement("RecScheme"); e;
       e = e->NextSiblingElement("RecScheme"))
    g_lstRecSchemeInfo.push_back(ReadScheme(e, devices));
}

bool SaveRecInfo() {
  if (!g_bDevListLoaded) {
    WriteLog(3, "SaveRecInfo: the device list was not read; %s left as it is", kFile);
    return false;
  }
  const std::string path = kavo::xml::ConfigPath(kFile);
  TiXmlDocument doc;
  if (!kavo::xml::LoadForWrite(doc, path, BuildDefaultRecInfo, true)) return false;
  TiXmlElement* root = doc.RootElement();
  // Strategies are rewritten whole, so the old ones must go first or each save would add them all
  // again.
  kavo::xml::RemoveChildElements(root, "RecScheme");
  // Built anew from the device list as it is now; it decides which unresolved members are still
  // written.
  const MemberIndex devices(g_lstDevInfo);
  for (RecSchemeInfo* scheme : g_lstRecSchemeInfo)
    if (scheme) WriteScheme(root, *scheme, devices);
  return kavo::xml::Save(doc, path);
}
