/*
 * Reads each answer into its own TinyXML document and copies what the pages need into plain
 * records, so nothing returned points into the document. The list answers walk the root's
 * children; the policy and the reboot rule sit in the root's own attributes. Malformed numbers
 * fall back to a default instead of failing the whole answer.
 */
#include "haldenconfig/PageAnswers.h"

#include <cstdio>
#include <cstring>

#include "core/PeerXml.h"

namespace halden {

namespace {

constexpr int kRebootEntries = 9, kEntryOff = 8;

const TiXmlElement* RootOf(TiXmlDocument& doc, const std::string& text) {
  // The element belongs to `doc`, so the caller's document must outlive it.
  if (!kavo::xml::ParsePeerXml(doc, text)) return nullptr;
  return doc.FirstChildElement();
}

// A value that is not a number counts as 0, the same as the records' defaults.
int IntOf(const TiXmlAttribute* a) {
  int n = 0;
  return a->QueryIntValue(&n) == TIXML_SUCCESS ? n : 0;
}

std::string Cut(const char* value, size_t limit) { return std::string(value, strnlen(value, limit)); }

}  // namespace

// Records are appended, so the caller empties the vector if it wants only this answer. On false
// nothing has been added.
bool ParseRecordAnswer(const std::string& text, std::vector<_RecordInfo>& records) {
  TiXmlDocument doc;
  const TiXmlElement* root = RootOf(doc, text);
  if (!root) return false;
  for (const TiXmlElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
    // TinyXML counts text and comments as children too, so an element with content between its
    // tags is skipped.
    if (!e->NoChildren()) continue;
    _RecordInfo record;
    int id = 0;
    if (e->QueryIntAttribute("ID", &id) == TIXML_SUCCESS) record.ID = id;
    if (const char* schedule = e->Attribute("Schedule")) record.Schedule = Cut(schedule, _RecordInfo::kScheduleKept);
    records.push_back(std::move(record));
  }
  return true;
}

bool ParseDiskAnswer(const std::string& text, std::vector<DiskRow>& rows) {
  TiXmlDocument doc;
  const TiXmlElement* root = RootOf(doc, text);
  if (!root) return false;
  for (const TiXmlElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
    if (!e->NoChildren()) continue;
    DiskRow row;
    for (const TiXmlAttribute* a = e->FirstAttribute(); a; a = a->Next()) {
      const char* name = a->Name();
      if (std::strcmp(name, "DevName") == 0) {
        row.name = a->Value();
        row.disk.strName = Cut(a->Value(), _StorageDevInfo::kNameKept);
      } else if (std::strcmp(name, "Used") == 0) {
        row.used = a->Value();
        row.disk.nUsed = IntOf(a);
      } else if (std::strcmp(name, "Total") == 0) {
        row.total = a->Value();
        row.disk.nTotal = IntOf(a);
      } else if (std::strcmp(name, "Status") == 0) {
        row.disk.nStatus = IntOf(a);
        // Keeps a reported status of 0 apart from a status that was not sent.
        row.hasStatus = true;
      } else if (std::strcmp(name, "Mounted") == 0) {
        row.disk.nMounted = IntOf(a);
        row.hasMounted = true;
      } else if (std::strcmp(name, "DevIndex") == 0) {
        row.disk.nDevIndex = IntOf(a);
      } else if (std::strcmp(name, "VerifyMark") == 0) {
        row.disk.nVerifyMark = IntOf(a);
      }
    }
    rows.push_back(std::move(row));
  }
  return true;
}

bool ParsePolicyAnswer(const std::string& text, int& policy) {
  TiXmlDocument doc;
  const TiXmlElement* root = RootOf(doc, text);
  return root && root->NoChildren() && root->QueryIntAttribute("StoragePolicy", &policy) == TIXML_SUCCESS;
}

bool ParseRebootRule(const std::string& text, RebootRule& rule) {
  TiXmlDocument doc;
  const TiXmlElement* root = RootOf(doc, text);
  if (!root || !root->NoChildren()) return false;
  for (const TiXmlAttribute* a = root->FirstAttribute(); a; a = a->Next()) {
    const char* name = a->Name();
    int n = 0;
    if (std::strcmp(name, "Enable") == 0) {
      if (a->QueryIntValue(&n) == TIXML_SUCCESS && n == 0) rule.entry = kEntryOff;
    } else if (std::strcmp(name, "Day") == 0) {
      if (a->QueryIntValue(&n) != TIXML_SUCCESS) continue;
      // Day 8 becomes entry 0, day 0 becomes the off entry 8, and 1 to 7 stay as they are. Day 3
      // gives entry 3, while day 9 falls outside the nine entries and gives -1.
      const int entry = n == 8 ? 0 : n == 0 ? kEntryOff : n;
      rule.entry = entry >= 0 && entry < kRebootEntries ? entry : -1;
    } else if (std::strcmp(name, "Time") == 0) {
      int hour = 0, minute = 0;
      // Both numbers must be read and in range, otherwise the time stays unset: "07:30" gives 7
      // and 30, "24:00" is refused.
      if (std::sscanf(a->Value(), "%d:%d", &hour, &minute) == 2 && hour >= 0 && hour < 24 && minute >= 0 &&
          minute < 60) {
        rule.hasTime = true;
        rule.hour = hour;
        rule.minute = minute;
      }
    }
  }
  return true;
}

}  // namespace halden
