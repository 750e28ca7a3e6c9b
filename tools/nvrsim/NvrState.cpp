/*
 * Holds the recorder's side of the configuration protocol: it writes the state out as XML answers
 * and applies XML change requests to it. AnswerText and ApplyRequest pick the writer or the change
 * by command number, and ApplyConfigFile sends the sections of a whole configuration file through
 * ApplyRequest one by one. A change is checked in full before the caller's state is touched, so a
 * refused request leaves it as it was. The state keeps its clock as an offset from the time the
 * caller passes in, and nothing here reads the system clock. Nothing here locks either; callers
 * must keep other threads off the state meanwhile.
 */
#include "tools/nvrsim/NvrState.h"

#include <arpa/inet.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>

#include "core/PeerXml.h"

using kavo::xml::XmlEscape;

namespace {

// Counted in bytes, not characters, so a multi-byte name reaches the limit sooner. It bounds the
// device name and the account's e-mail.
constexpr size_t kMaxFieldLength = 63;
constexpr size_t kMaxUsername = 15;
constexpr size_t kMaxPassword = 16;
// A configuration file gets this limit of its own (8 MiB) in place of the default that Root
// applies to ordinary requests.
constexpr size_t kMaxConfigFile = 8 * 1024 * 1024;

// Escaping keeps a quote or an ampersand in a value, such as a device name set by a client, from
// ending the attribute or breaking the answer.
std::string Attr(const char* name, const std::string& value) {
  return std::string(name) + "=\"" + XmlEscape(value) + "\"";
}
std::string Attr(const char* name, long long value) { return Attr(name, std::to_string(value)); }

// Attributes joined by CR LF, as the recorder writes them.
std::string Lines(std::initializer_list<std::string> attrs) {
  // The line break goes before each attribute, so it also parts the first one from the element
  // name; the caller adds the break before the closing bracket.
  std::string out;
  for (const std::string& a : attrs) out += "\r\n" + a;
  return out;
}

// Strict decimal in [lo, hi].
bool ParseInt(const char* text, int lo, int hi, int& out) {
  // A null text counts as a failure, so callers can pass the result of Get directly and a missing
  // attribute is refused like a bad one.
  if (!text || !*text) return false;
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  // Any character left after the number refuses it, so "12a" fails. A number too large for long
  // comes back from strtol as its limit and falls outside the ranges used here. Because out is
  // written only after this test, callers may pass a live field and keep its old value on failure.
  if (*end || v < lo || v > hi) return false;
  out = static_cast<int>(v);
  return true;
}

// inet_pton wants all four decimal parts, so a short form such as "10.1" is refused, and so is an
// empty text; fields that may be empty need their own test.
bool IsIpv4(const std::string& text) {
  in_addr a{};
  return inet_pton(AF_INET, text.c_str(), &a) == 1;
}

// Six pairs of hex digits and five colons make 17 characters, with the colons at indexes 2, 5, 8,
// 11 and 14, where i % 3 is 2. The cast is needed because isxdigit is undefined for negative char
// values.
bool IsMac(const std::string& text) {
  if (text.size() != 17) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (i % 3 == 2 ? text[i] != ':' : !std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

// Takes one to maxLength flags; a shorter list passes and an empty one does not.
bool IsDigits01(const std::string& text, size_t maxLength) {
  if (text.empty() || text.size() > maxLength) return false;
  for (char c : text)
    if (c != '0' && c != '1') return false;
  return true;
}

// "month:week:weekday:hour:minute" of a summer-time rule.
bool IsWeekTime(const std::string& text) {
  int m, w, d, h, mi;
  char tail;
  // The extra %c catches trailing text: "3:2:1:2:0" fills five fields and passes, while
  // "3:2:1:2:0x" fills six and is refused. The clock and reboot time parsers use the same trick.
  if (std::sscanf(text.c_str(), "%d:%d:%d:%d:%d%c", &m, &w, &d, &h, &mi, &tail) != 5) return false;
  return m >= 1 && m <= 12 && w >= 1 && w <= 5 && d >= 1 && d <= 7 && h >= 0 && h <= 23 && mi >= 0 && mi <= 59;
}

// The attributes of an element that has no child nodes, in document order;
// false when it has children.
bool FlatAttributes(const TiXmlElement* el, std::map<std::string, std::string>& out) {
  // Text and comments inside the element count as children too, not just nested elements. The map
  // is not cleared here, so callers must hand in an empty one.
  if (!el || el->FirstChild()) return false;
  for (const TiXmlAttribute* a = el->FirstAttribute(); a; a = a->Next()) out[a->Name()] = a->Value();
  return true;
}

// Null means the attribute is absent, while one present but empty gives "". Most changes rely on
// this to leave absent fields alone. The pointer belongs to the map and must not outlive its
// entry.
const char* Get(const std::map<std::string, std::string>& attrs, const char* name) {
  auto it = attrs.find(name);
  return it == attrs.end() ? nullptr : it->second.c_str();
}

// The root element is owned by doc, so doc must stay alive as long as root is used. When parsing
// fails root is not set, and callers must stop at the false result before reading it.
bool Root(TiXmlDocument& doc, const std::string& text, const char* name, const TiXmlElement*& root,
          size_t maxBytes = kavo::xml::kMaxPeerXmlBytes) {
  if (!kavo::xml::ParsePeerXml(doc, text, maxBytes)) return false;
  root = doc.RootElement();
  return root && std::string(root->Value()) == name;
}

// Formats in UTC with no time zone or summer time applied; the state's timezone is only reported
// beside it.
std::string FormatClock(long long utc) {
  std::time_t t = static_cast<std::time_t>(utc);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

// Reads the format that FormatClock writes. The fields of tm first hold the numbers as written,
// and are moved to the library's counting only after the range check.
bool ParseClock(const std::string& text, long long& utc) {
  std::tm tm{};
  char tail;
  if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d%c", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour, &tm.tm_min,
                  &tm.tm_sec, &tail) != 6)
    return false;
  if (tm.tm_year < 1970 || tm.tm_year > 2099 || tm.tm_mon < 1 || tm.tm_mon > 12 || tm.tm_mday < 1 || tm.tm_mday > 31 ||
      tm.tm_hour > 23 || tm.tm_min > 59 || tm.tm_sec > 59 || tm.tm_hour < 0 || tm.tm_min < 0 || tm.tm_sec < 0)
    return false;
  // tm counts years from 1900 and months from 0, so 2024-05 becomes 124 and 4. timegm reads the
  // result as UTC, where mktime would bring in the time zone of the host.
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  utc = static_cast<long long>(timegm(&tm));
  return true;
}

// ---- Requests ----

bool ApplyGeneral(NvrState& s, const std::string& text) {
  TiXmlDocument doc;
  const TiXmlElement* root;
  std::map<std::string, std::string> a;
  if (!Root(doc, text, "GeneralConfig", root) || !FlatAttributes(root, a)) return false;
  NvrState next = s;
  int v;
  if (const char* x = Get(a, "Language")) {
    if (!ParseInt(x, 0, 2, v)) return false;
    next.language = x;
  }
  if (const char* x = Get(a, "Transparency")) {
    if (!ParseInt(x, 0, 2, v)) return false;
    next.transparency = x;
  }
  if (const char* x = Get(a, "DevID")) {
    if (std::string(x).size() > kMaxFieldLength) return false;
    next.devId = x;
  }
  if (const char* x = Get(a, "Resolution")) {
    if (std::string(x) != "1024*768" && std::string(x) != "1280*1024") return false;
    next.resolution = x;
  }
  if (const char* x = Get(a, "GuideEnable")) {
    if (!ParseInt(x, 0, 1, v)) return false;
    next.guideEnable = x;
  }
  s = next;
  return true;
}

// Returns the first row with exactly this name, upper and lower case distinct, or -1. Row numbers
// carry meaning: DefaultNvrState puts the administrator in row 0 and the second built-in account
// in row 1, and code that reorders accounts would break the rules tied to those rows.
int FindAccount(const NvrState& s, const std::string& name) {
  for (size_t i = 0; i < s.accounts.size(); ++i)
    if (s.accounts[i].username == name) return static_cast<int>(i);
  return -1;
}

// All seven attributes must be present, even for an edit that alters one of them, because the
// caller replaces the whole account. The presence loop must come first, as assigning a null
// pointer to a std::string is undefined. acc may be partly filled when this returns false.
bool ReadAccount(const std::map<std::string, std::string>& a, NvrAccount& acc) {
  const char* fields[] = {"Username", "Password", "Status", "LoginStat", "Email", "LocalAuthority", "RemoteAuthority"};
  for (const char* f : fields)
    if (!Get(a, f)) return false;
  acc.username = Get(a, "Username");
  acc.password = Get(a, "Password");
  acc.status = Get(a, "Status");
  acc.loginStat = Get(a, "LoginStat");
  acc.email = Get(a, "Email");
  acc.localAuthority = Get(a, "LocalAuthority");
  acc.remoteAuthority = Get(a, "RemoteAuthority");
  return !acc.username.empty() && acc.username.size() <= kMaxUsername && acc.password.size() <= kMaxPassword &&
         (acc.status == "0" || acc.status == "1") && acc.email.size() <= kMaxFieldLength &&
         IsDigits01(acc.localAuthority, 9) && IsDigits01(acc.remoteAuthority, 10);
}

bool ApplyUser(NvrState& s, const std::string& text) {
  TiXmlDocument doc;
  const TiXmlElement* root;
  if (!Root(doc, text, "UserConfig", root)) return false;
  const TiXmlElement* el = root->FirstChildElement();
  std::map<std::string, std::string> a;
  // One request carries exactly one account element; its name is not checked.
  if (!el || el->NextSiblingElement() || !FlatAttributes(el, a)) return false;
  int op;
  const char* name = Get(a, "Username");
  // OperationType 1 adds, 2 removes and 3 replaces. The name is tested here because FindAccount
  // builds a std::string from it, which must not be done from null.
  if (!ParseInt(Get(a, "OperationType"), 1, 3, op) || !name) return false;
  int row = FindAccount(s, name);
  if (op == 2) {
    // The two built-in accounts cannot be removed.
    if (row < 2) return false;
    s.accounts.erase(s.accounts.begin() + row);
    return true;
  }
  NvrAccount acc;
  if (!ReadAccount(a, acc)) return false;
  if (op == 1) {
    // A name already in use is refused, since FindAccount would only ever reach the first of two
    // equal rows.
    if (row >= 0 || s.accounts.size() >= kMaxAccounts) return false;
    s.accounts.push_back(acc);
    return true;
  }
  if (row < 0) return false;
  // The row was found by the same Username that acc carries, so an edit cannot rename an account.
  s.accounts[row] = acc;
  return true;
}

bool ApplyTime(NvrState& s, const std::string& text, long long nowUtc) {
  TiXmlDocument doc;
  const TiXmlElement* root;
  if (!Root(doc, text, "TimeConfig", root)) return false;
  NvrState next = s;
  int v;
  // The attributes are walked directly because FlatAttributes would refuse this element once it
  // has a SummerTime child. Unknown attributes are passed over.
  for (const TiXmlAttribute* a = root->FirstAttribute(); a; a = a->Next()) {
    std::string n = a->Name();
    if (n == "Enable") {
      if (!ParseInt(a->Value(), 0, 1, next.ntpEnable)) return false;
    } else if (n == "Timezone") {
      if (!ParseInt(a->Value(), 0, 33, next.timezone)) return false;
    } else if (n == "Format") {
      if (!ParseInt(a->Value(), 0, 3, next.format)) return false;
    } else if (n == "Time") {
      long long set;
      if (!ParseClock(a->Value(), set)) return false;
      // Only the difference is kept, so the simulated clock runs on by itself. Setting a time of
      // 1000 when nowUtc is 900 stores 100, and TimeText called at 950 then reports 1050.
      next.clockOffset = set - nowUtc;
    }
  }
  const TiXmlElement* dst = root->FirstChildElement("SummerTime");
  std::map<std::string, std::string> a;
  if (dst) {
    if (!FlatAttributes(dst, a)) return false;
    if (const char* x = Get(a, "Enable"))
      if (!ParseInt(x, 0, 1, next.dstEnable)) return false;
    if (const char* x = Get(a, "OffSet")) {
      if (!ParseInt(x, -720, 720, v)) return false;
      next.dstOffset = x;
    }
    if (const char* x = Get(a, "WeekStartTime")) {
      if (!IsWeekTime(x)) return false;
      next.dstStart = x;
    }
    if (const char* x = Get(a, "WeekEndTime")) {
      if (!IsWeekTime(x)) return false;
      next.dstEnd = x;
    }
  }
  s = next;
  return true;
}

bool ApplyLan(NvrState& s, const std::string& text) {
  TiXmlDocument doc;
  const TiXmlElement* root;
  std::map<std::string, std::string> a;
  if (!Root(doc, text, "LANConfig", root) || !FlatAttributes(root, a)) return false;
  NvrState next = s;
  struct Field {
    const char* name;
    std::string NvrState::*member;
    std::function<bool(const std::string&)> valid;
  };
  auto ipOrEmpty = [](const std::string& t) { return t.empty() || IsIpv4(t); };
  const Field fields[] = {
      {"DHCP", &NvrState::dhcp, [](const std::string& t) { return t == "0" || t == "1"; }},
      {"IPAddress", &NvrState::ipAddress, IsIpv4},
      {"Netmask", &NvrState::netmask, IsIpv4},
      {"Gateway", &NvrState::gateway, ipOrEmpty},
      {"MacAddress", &NvrState::macAddress, IsMac},
      {"DNS1", &NvrState::dns1, ipOrEmpty},
      {"DNS2", &NvrState::dns2, ipOrEmpty},
  };
  // DHCP must stay first in the table: its new value is stored in next before the addresses are
  // checked against it. A request with DHCP="1" and an empty IPAddress therefore passes, while the
  // same address with DHCP="0" is refused. MacAddress is checked in both modes.
  for (const Field& f : fields) {
    const char* x = Get(a, f.name);
    if (!x) continue;
    // With automatic addressing the address fields are the recorder's own.
    if (!f.valid(x) && !(next.dhcp == "1" && std::string(f.name) != "DHCP" && std::string(f.name) != "MacAddress"))
      return false;
    next.*f.member = x;
  }
  // The cloud fields are the recorder's own and are not taken.
  next.cloudLogin = s.cloudLogin;
  next.cloudId = s.cloudId;
  s = next;
  return true;
}

bool ApplyRecord(NvrState& s, const std::string& text) {
  TiXmlDocument doc;
  const TiXmlElement* root;
  if (!Root(doc, text, "RecordConfig", root)) return false;
  NvrState next = s;
  int count = 0;
  for (const TiXmlElement* el = root->FirstChildElement("ChannelDetail"); el;
       el = el->NextSiblingElement("ChannelDetail")) {
    // A fresh map for each channel, since attributes of the previous one would otherwise fill in
    // for missing ones.
    std::map<std::string, std::string> a;
    int id;
    // The ID is used as an index into schedules, so the range check relies on schedules holding
    // one entry per channel, as DefaultNvrState sets it up.
    if (!FlatAttributes(el, a) || !ParseInt(Get(a, "ID"), 0, s.channels - 1, id)) return false;
    const char* schedule = Get(a, "Schedule");
    if (!schedule) return false;
    std::string sch = schedule;
    if (sch.size() != kScheduleLength || sch.find_first_not_of("012") != std::string::npos) return false;
    // Channels not named in the request keep their schedule, and if an ID appears twice the last
    // one wins.
    next.schedules[id] = sch;
    ++count;
  }
  // A request without any ChannelDetail is refused rather than accepted as a change of nothing.
  if (count == 0) return false;
  s = next;
  return true;
}

// Unlike the general settings, all three attributes are required. Single digits pass in Time, so
// the "7:5" that MaintainText writes for five past seven can be sent back.
bool ApplyMaintain(NvrState& s, const std::string& text) {
  TiXmlDocument doc;
  std::map<std::string, std::string> a;
  const TiXmlElement* root;
  if (!Root(doc, text, "REQUEST_PARAM", root) || !FlatAttributes(root, a)) return false;
  int enable, day, h, m;
  char tail;
  const char* time = Get(a, "Time");
  if (!ParseInt(Get(a, "Enable"), 0, 1, enable) || !ParseInt(Get(a, "Day"), 0, 8, day) || !time ||
      std::sscanf(time, "%d:%d%c", &h, &m, &tail) != 2 || h < 0 || h > 23 || m < 0 || m > 59)
    return false;
  s.rebootEnable = enable;
  s.rebootDay = day;
  s.rebootHour = h;
  s.rebootMinute = m;
  return true;
}

// A disk is formatted only when its index and its VerifyMark both match, so a client has to send
// back the mark it read from StorageText. Formatting here means that the used space drops to zero.
bool ApplyFormat(NvrState& s, const std::string& text) {
  TiXmlDocument doc;
  std::map<std::string, std::string> a;
  const TiXmlElement* root;
  int index, mark;
  if (!Root(doc, text, "FORMAT_PARAM", root) || !FlatAttributes(root, a) ||
      !ParseInt(Get(a, "DevIndex"), 0, 1 << 30, index) || !ParseInt(Get(a, "VerifyMark"), -(1 << 30), 1 << 30, mark))
    return false;
  for (NvrDisk& d : s.disks) {
    if (d.devIndex == index && d.verifyMark == mark) {
      d.used = 0;
      return true;
    }
  }
  return false;
}

// ParseInt comes last and writes only on success, so it can work on the live state without a copy.
bool ApplyPolicy(NvrState& s, const std::string& text) {
  TiXmlDocument doc;
  std::map<std::string, std::string> a;
  const TiXmlElement* root;
  return Root(doc, text, "StrategyConfig", root) && FlatAttributes(root, a) &&
         ParseInt(Get(a, "StoragePolicy"), 0, 1, s.storagePolicy);
}

}  // namespace

NvrState DefaultNvrState(int channels, const std::string& adminUser, const std::string& adminPassword) {
  NvrState s;
  s.channels = channels;
  s.onlineMap.assign(static_cast<size_t>(channels), '1');
  NvrAccount admin;
  admin.username = adminUser;
  admin.password = adminPassword;
  NvrAccount guest;
  // The second account needs a name different from the administrator's, or FindAccount would never
  // reach it. Its status of "0" keeps it from logging in until a client enables it.
  guest.username = adminUser == "guest" ? "viewer" : "guest";
  guest.password = "";
  guest.loginStat = "2";
  guest.status = "0";
  guest.localAuthority = "000100000";
  guest.remoteAuthority = "0000001000";
  s.accounts = {admin, guest};
  // Timed recording on working days 08:00-18:00, none at the weekend.
  std::string day(48, '0'), workday = std::string(16, '0') + std::string(20, '1') + std::string(12, '0');
  // One character stands for half an hour: 16 zeros reach 08:00, 20 ones reach 18:00 and 12 zeros
  // fill the day to 48. The weekend days stand at both ends, so the week starts on Sunday and has
  // 7 * 48 = 336 characters.
  std::string week = day + workday + workday + workday + workday + workday + day;
  s.schedules.assign(static_cast<size_t>(channels), week);
  s.disks = {{"sda", 112, 931, 1, 1, 0, 5101}, {"sdb", 0, 1863, 0, 1, 1, 5102}};
  // Must come after the settings are filled in, because the file is built from them.
  s.configFile = BuildConfigFile(s);
  return s;
}

// Writes four sections only. Accounts, clock settings and schedules are left out, though
// ApplyConfigFile also accepts the last two.
std::string BuildConfigFile(const NvrState& s) {
  return "<?xml version=\"1.0\" encoding=\"gb2312\" ?>\r\n<NvrConfig>\r\n" + GeneralText(s) + "\r\n" + LanText(s) +
         "\r\n" + MaintainText(s) + "\r\n" + StoragePolicyText(s) + "\r\n</NvrConfig>\r\n";
}

bool ApplyConfigFile(NvrState& s, const std::string& bytes) {
  TiXmlDocument doc;
  const TiXmlElement* root;
  if (!Root(doc, bytes, "NvrConfig", root, kMaxConfigFile)) return false;
  // Maps each section's element name to the command that changes the same settings, so a file
  // passes the same checks as single requests.
  static const std::map<std::string, int> kSections = {{"GeneralConfig", 2520}, {"LANConfig", 2025},
                                                       {"REQUEST_PARAM", 3025}, {"StrategyConfig", 3503},
                                                       {"TimeConfig", 2525},    {"RecordConfig", 3601}};
  NvrState next = s;
  for (const TiXmlElement* el = root->FirstChildElement(); el; el = el->NextSiblingElement()) {
    auto section = kSections.find(el->Value());
    if (section == kSections.end()) continue;  // kept in the file, not read
    TiXmlPrinter printer;
    // ApplyRequest takes text, so the parsed section is printed back to XML first.
    el->Accept(&printer);
    // One refused section refuses the whole file, since next is then dropped. The 0 stands in for
    // the current time, so a Time attribute would leave an absolute time as the offset; that is
    // why the offset is put back below.
    if (!ApplyRequest(next, section->second, printer.CStr(), 0)) return false;
  }
  // The clock is not part of the configuration.
  next.clockOffset = s.clockOffset;
  // The bytes are kept as received instead of being rebuilt from the state, so sections that were
  // skipped survive in the stored file.
  next.configFile = bytes;
  s = next;
  return true;
}

std::string GeneralText(const NvrState& s) {
  return "<GeneralConfig" +
         Lines({Attr("Language", s.language), Attr("Transparency", s.transparency), Attr("DevID", s.devId),
                Attr("Resolution", s.resolution), Attr("GuideEnable", s.guideEnable)}) +
         "\n/>";
}

// The elements have no OperationType, so a client has to add one before ApplyUser takes an account
// back.
std::string UserText(const NvrState& s) {
  std::string out = "<UserConfig>";
  for (const NvrAccount& a : s.accounts) {
    out += "\r\n<Account" +
           Lines({Attr("Username", a.username), Attr("Password", a.password), Attr("Status", a.status),
                  Attr("LoginStat", a.loginStat), Attr("Email", a.email), Attr("LocalAuthority", a.localAuthority),
                  Attr("RemoteAuthority", a.remoteAuthority)}) +
           "\r\n/>";
  }
  return out + "\r\n</UserConfig>";
}

std::string TimeText(const NvrState& s, long long nowUtc) {
  return "<TimeConfig" +
         Lines({Attr("Enable", s.ntpEnable), Attr("Timezone", s.timezone), Attr("Format", s.format),
                Attr("Time", FormatClock(nowUtc + s.clockOffset))}) +
         "\r\n>\r\n<SummerTime" +
         Lines({Attr("Enable", s.dstEnable), Attr("OffSet", s.dstOffset), Attr("WeekStartTime", s.dstStart),
                Attr("WeekEndTime", s.dstEnd)}) +
         "\r\n/>\r\n</TimeConfig>";
}

std::string LanText(const NvrState& s) {
  return "<LANConfig" +
         Lines({Attr("DHCP", s.dhcp), Attr("IPAddress", s.ipAddress), Attr("Netmask", s.netmask),
                Attr("Gateway", s.gateway), Attr("MacAddress", s.macAddress), Attr("DNS1", s.dns1),
                Attr("DNS2", s.dns2), Attr("Login", s.cloudLogin), Attr("CloundID", s.cloudId)}) +
         "\n/>";
}

// The channel count goes out as text inside the element, not as an attribute of it. ApplyRecord
// looks only at ChannelDetail elements and so passes over that text.
std::string RecordText(const NvrState& s) {
  std::string out = "<RecordConfig>\r\nChannelNum=\"" + std::to_string(s.channels) + "\"";
  for (size_t i = 0; i < s.schedules.size(); ++i)
    out += "\r\n<ChannelDetail" + Lines({Attr("ID", static_cast<long long>(i)), Attr("Schedule", s.schedules[i])}) +
           "\r\n/>";
  return out + "\r\n</RecordConfig>";
}

// HdNum is counted from the disk list, so it follows any edit of that list.
std::string SystemInfoText(const NvrState& s) {
  return "<SystemInfo" +
         Lines({Attr("ProductModel", s.productModel), Attr("CloudID", s.cloudId), Attr("SerialNumber", s.serialNumber),
                Attr("ChannelNum", s.channels), Attr("HdNum", static_cast<long long>(s.disks.size())),
                Attr("AlarmIn", s.alarmIn), Attr("AlarmOut", s.alarmOut), Attr("SoftwareVersion", s.softwareVersion),
                Attr("HardwareVersion", s.hardwareVersion), Attr("ReleaseTime", s.releaseTime)}) +
         "\r\n/>";
}

std::string MaintainText(const NvrState& s) {
  return "<REQUEST_PARAM" +
         Lines({Attr("Enable", s.rebootEnable), Attr("Day", s.rebootDay),
                Attr("Time", std::to_string(s.rebootHour) + ":" + std::to_string(s.rebootMinute))}) +
         "\r\n/>";
}

std::string StorageText(const NvrState& s) {
  std::string out = "<StorageInfo>";
  for (const NvrDisk& d : s.disks)
    out += "\r\n<Disk" +
           Lines({Attr("DevName", d.devName), Attr("Used", d.used), Attr("Total", d.total), Attr("Status", d.status),
                  Attr("Mounted", d.mounted), Attr("DevIndex", d.devIndex), Attr("VerifyMark", d.verifyMark)}) +
           "\r\n/>";
  return out + "\r\n</StorageInfo>";
}

std::string StoragePolicyText(const NvrState& s) {
  return "<StrategyConfig" + Lines({Attr("StoragePolicy", s.storagePolicy)}) + "\r\n/>";
}

// For a command without an answer here this returns false and leaves text untouched. Of the
// commands that read, 3000 has no change to match it, and 3500 goes with the format request 3501.
bool AnswerText(const NvrState& s, int command, long long nowUtc, std::string& text) {
  switch (command) {
    case 2005: text = LanText(s); return true;
    case 2500: text = GeneralText(s); return true;
    case 2505: text = TimeText(s, nowUtc); return true;
    case 2510: text = UserText(s); return true;
    case 3000: text = SystemInfoText(s); return true;
    case 3020: text = MaintainText(s); return true;
    case 3500: text = StorageText(s); return true;
    case 3502: text = StoragePolicyText(s); return true;
    case 3600: text = RecordText(s); return true;
  }
  return false;
}

// False covers both an unknown command and a refused request, and the state is unchanged in either
// case. Only the time change uses nowUtc.
bool ApplyRequest(NvrState& s, int command, const std::string& text, long long nowUtc) {
  switch (command) {
    case 2025: return ApplyLan(s, text);
    case 2520: return ApplyGeneral(s, text);
    case 2525: return ApplyTime(s, text, nowUtc);
    case 2530: return ApplyUser(s, text);
    case 3025: return ApplyMaintain(s, text);
    case 3501: return ApplyFormat(s, text);
    case 3503: return ApplyPolicy(s, text);
    case 3601: return ApplyRecord(s, text);
  }
  return false;
}

// Null covers an unknown name and a disabled account alike; the password is left to the caller.
// The pointer leads into s.accounts, so adding or removing an account can invalidate it.
const NvrAccount* FindLoginAccount(const NvrState& s, const std::string& user) {
  int row = FindAccount(s, user);
  if (row < 0) return nullptr;
  // The administrator can always log in; others only while enabled.
  const NvrAccount& a = s.accounts[row];
  return row == 0 || a.status == "1" ? &a : nullptr;
}
