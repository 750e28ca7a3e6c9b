/*
 * Appends alarm lines to one file per device and day, deletes old day folders and searches the
 * rest. The writer and the search both build the file name with AlarmLogFileName, and
 * IsAlarmDayFolderName reads back what AlarmDayFolderName writes, so a change to one side needs
 * the other. A folder carries the day of writing while a line carries the alarm's own time;
 * SearchAlarmLog therefore picks folders by day first and then tests each line's DateTime.
 */
#include "alarms/AlarmLogFiles.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>

#include "core/PeerXml.h"
#include "core/SafePath.h"
#include "core/XmlConfig.h"
#include "sys/TextCodec.h"

namespace fs = std::filesystem;

namespace {

// strchr also finds the terminating null of its list, so a zero byte needs the second test to
// count as not reserved.
bool IsReserved(unsigned char c) { return std::strchr("<>:\"|?*", c) != nullptr && c != '\0'; }

// Names are held as GBK but go to the file system as UTF-8; the writer and the search must both
// convert here to reach the same file.
fs::path Utf8Path(const std::string& gbk) { return fs::u8path(kavo::GbkToUtf8(gbk)); }

time_t DayStart(int year, int month, int day) {
  tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_isdst = -1;
  return mktime(&t);
}

// Goes through the calendar fields to reach local midnight; cutting off a multiple of 86400
// seconds would give midnight UTC instead.
time_t DayStartOf(time_t when) {
  tm t{};
  localtime_r(&when, &t);
  return DayStart(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
}

template <size_t N>
void CopyCut(char (&dst)[N], const char* src) {
  // TinyXML returns null for a missing attribute, which becomes an empty field here.
  kavo::CopyField(dst, src ? src : "");
}

// Refuses signs and blanks, which atoi would let through, and the length limit keeps the later
// conversions far from overflow.
bool Digits(const std::string& s, size_t min, size_t max) {
  if (s.size() < min || s.size() > max) return false;
  return std::all_of(s.begin(), s.end(), [](unsigned char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::string AlarmLogFileName(const std::string& devName) {
  std::string name;
  name.reserve(devName.size());
  for (size_t i = 0; i < devName.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(devName[i]);
    // The second byte of a GBK character can equal '|' (0x7C); looked at alone it would be
    // replaced and the character broken. A lead byte at the very end has no partner and is copied
    // as it is.
    if (c >= 0x81 && c <= 0xFE && i + 1 < devName.size()) {  // a double-byte character stays whole
      name += devName.substr(i, 2);
      ++i;
      continue;
    }
    name += IsReserved(c) ? '_' : static_cast<char>(c);
  }
  // Slashes and ".." are not in the IsReserved list; they are left to this call.
  return SafePathComponent(name);
}

std::string AlarmLogLine(const AlarmLogEntry& e) {
  // The two texts are escaped because a quote or '<' in a device name would break the line for the
  // reader; the two numbers need none.
  return "<AlarmLog DevName=\"" + kavo::xml::XmlEscape(e.devName, false) + "\" DateTime=\"" +
         std::to_string(e.dateTime) + "\" Type=\"" + std::to_string(e.type) + "\" AlarmInfo=\"" +
         kavo::xml::XmlEscape(e.alarmInfo, false) + "\" />";
}

std::string AlarmDayFolderName(time_t when) {
  tm t{};
  localtime_r(&when, &t);
  char name[32];
  // No zero padding: 7 March 2024 gives "2024-3-7". IsAlarmDayFolderName accepts one or two digits
  // for month and day.
  std::snprintf(name, sizeof name, "%d-%d-%d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
  return name;
}

bool IsAlarmDayFolderName(const std::string& name, int* year, int* month, int* day) {
  const size_t a = name.find('-');
  const size_t b = a == std::string::npos ? a : name.find('-', a + 1);
  if (b == std::string::npos) return false;
  // All text after the second dash counts as the day, so "2024-3-7-1" yields "7-1" and fails the
  // digit test.
  const std::string y = name.substr(0, a), m = name.substr(a + 1, b - a - 1), d = name.substr(b + 1);
  if (!Digits(y, 1, 4) || !Digits(m, 1, 2) || !Digits(d, 1, 2)) return false;
  if (year) *year = std::atoi(y.c_str());
  if (month) *month = std::atoi(m.c_str());
  if (day) *day = std::atoi(d.c_str());
  return true;
}

AlarmWrite AppendAlarmLog(const std::string& root, const AlarmLogEntry& entry, time_t now) {
  if (entry.devName.empty()) return AlarmWrite::Skipped;
  const fs::path folder = fs::path(root) / "Alarm" / AlarmDayFolderName(now);
  std::error_code ec;
  fs::create_directories(folder, ec);
  // create_directories returns false for a folder that already exists, so the check is on the
  // result, not on the call.
  if (!fs::is_directory(folder, ec)) return AlarmWrite::NoFolder;
  const fs::path file = folder / Utf8Path(AlarmLogFileName(entry.devName) + ".xml");
  // Must be asked before fopen, because "ab" creates the file and the declaration would then never
  // be written.
  const bool exists = fs::exists(file, ec);
  FILE* f = std::fopen(file.c_str(), "ab");
  if (!f) return AlarmWrite::NoFile;
  std::string text;
  if (!exists) text = std::string(kAlarmLogDeclaration) + "\r\n";
  text += AlarmLogLine(entry) + "\r\n";
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  return AlarmWrite::Written;
}

int PruneAlarmFolders(const std::string& root, time_t now) {
  // The limit keeps the time of day. At 10:00 on 20 March it is 10:00 on 5 March, so folder
  // "2024-3-5", which starts at midnight, goes and "2024-3-6" stays.
  const time_t limit = now - static_cast<time_t>(kAlarmKeepDays) * 24 * 3600;
  std::error_code ec;
  int removed = 0;
  // With ec given, a missing Alarm folder yields an empty loop instead of an exception.
  for (const fs::directory_entry& e : fs::directory_iterator(fs::path(root) / "Alarm", ec)) {
    int y = 0, m = 0, d = 0;
    // is_directory follows links, so a link to a folder would pass as a folder without the
    // separate symlink test.
    if (!e.is_directory(ec) || e.is_symlink(ec) || !IsAlarmDayFolderName(e.path().filename().string(), &y, &m, &d))
      continue;
    if (DayStart(y, m, d) >= limit) continue;
    fs::remove_all(e.path(), ec);  // never follows a link out of the tree
    removed += ec ? 0 : 1;
  }
  return removed;
}

std::vector<_ALARM_LOG_INFO> ReadAlarmLogFile(const std::string& path, const std::string& devName) {
  std::vector<_ALARM_LOG_INFO> records;
  TiXmlDocument doc;
  // The files hold no root element: every top-level AlarmLog counts.
  if (!kavo::xml::LoadElementList(doc, path)) return records;
  for (const TiXmlElement* e = doc.FirstChildElement("AlarmLog"); e; e = e->NextSiblingElement("AlarmLog")) {
    _ALARM_LOG_INFO r{};
    CopyCut(r.DevName, e->Attribute("DevName"));
    // Different names can share a file: "a:b" and "a_b" both become "a_b". The exact name in each
    // line tells them apart.
    if (devName != r.DevName) continue;
    CopyCut(r.DateTime, e->Attribute("DateTime"));
    CopyCut(r.Type, e->Attribute("Type"));
    CopyCut(r.AlarmInfo, e->Attribute("AlarmInfo"));
    records.push_back(r);
  }
  return records;
}

std::vector<_ALARM_LOG_INFO> SearchAlarmLog(const std::string& root, const AlarmSearch& s) {
  const time_t firstDay = DayStartOf(static_cast<time_t>(s.from));
  // One day past the end: a line written just after midnight sits there.
  const time_t lastDay = DayStartOf(static_cast<time_t>(s.to) + 24 * 3600);
  std::map<time_t, fs::path> days;  // by date, whatever order the folder lists them in
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(fs::path(root) / "Alarm", ec)) {
    int y = 0, m = 0, d = 0;
    if (!e.is_directory(ec) || !IsAlarmDayFolderName(e.path().filename().string(), &y, &m, &d)) continue;
    const time_t day = DayStart(y, m, d);
    if (day >= firstDay && day <= lastDay) days.emplace(day, e.path());
  }
  std::vector<_ALARM_LOG_INFO> found;
  const std::string file = AlarmLogFileName(s.devName) + ".xml";
  for (const auto& [day, folder] : days) {
    for (const _ALARM_LOG_INFO& r : ReadAlarmLogFile((folder / Utf8Path(file)).string(), s.devName)) {
      // A missing or non-numeric DateTime reads as 0 and so falls before any positive start time.
      const int64_t when = std::strtoll(r.DateTime, nullptr, 10);
      if (when < s.from || when > s.to) continue;
      const int code = std::atoi(r.Type);
      // With all set, a logged code outside the searchable list, such as 9, is still left out.
      const bool wanted = s.all ? std::find(std::begin(kSearchableAlarmCodes), std::end(kSearchableAlarmCodes), code) !=
                                      std::end(kSearchableAlarmCodes)
                                : s.codes.count(code) > 0;
      if (wanted) found.push_back(r);
    }
  }
  return found;
}
