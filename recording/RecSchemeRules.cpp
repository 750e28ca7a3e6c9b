/*
 * Decides whether a recording strategy entered in a form is acceptable, and builds it. CheckAdd
 * and CheckModify test the raw form, then hand over to BuildChecked, which makes the record, turns
 * the ticked spans into slots and compares them with other switched-on strategies holding the same
 * device. The first failure comes back as a Refusal without a strategy. The checks only read the
 * stored list; CopyScheme writes a result into an existing record. The rest finds storage folders
 * with enough room and makes the default strategy.
 */
#include "recording/RecSchemeRules.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/DeviceListNames.h"
#include "recording/StorageSpace.h"
#include "sys/AppPaths.h"
#include "sys/StringTable.h"
#include "sys/TextCodec.h"

namespace recscheme {

namespace {

// One byte of each field is kept for the terminating zero. Both limits count bytes, so a two-byte
// GBK character uses up two.
constexpr size_t kMaxNameBytes = sizeof(RecSchemeInfo::SchemeName) - 1;
constexpr size_t kMaxPathBytes = sizeof(RecSchemeInfo::StoragePath1) - 1;
constexpr int kMinAlarmSeconds = 10;
constexpr int kMaxAlarmSeconds = 600;

bool AllPathsEmpty(const SchemeForm& form) {
  return std::all_of(form.paths.begin(), form.paths.end(), [](const std::string& p) { return p.empty(); });
}

// Both limits are allowed values: 10 and 600 pass. A text without leading digits reads as 0 and is
// refused.
bool AlarmDurationOutOfRange(const SchemeForm& form) {
  const int seconds = LeadingNumber(form.detRecTime);
  return seconds < kMinAlarmSeconds || seconds > kMaxAlarmSeconds;
}

// DayOfWeek runs from 1 to 7 for single days; 8 stands for every day and so meets any of them.
bool SharesDay(const RecTime& a, const RecTime& b) {
  return a.DayOfWeek == b.DayOfWeek || a.DayOfWeek == 8 || b.DayOfWeek == 8;
}

// Ends are inclusive, so 0-3600 and 3600-7200 overlap at second 3600. The first two tests catch an
// end of b inside a; the third catches b enclosing a, where neither of its ends lies inside.
bool Overlaps(const RecTime& a, const RecTime& b) {
  const int as = SecondOfDay(a.StartTime), ae = SecondOfDay(a.EndTime);
  const int bs = SecondOfDay(b.StartTime), be = SecondOfDay(b.EndTime);
  return (bs >= as && bs <= ae) || (be >= as && be <= ae) || (bs <= as && be >= ae);
}

bool IsSwitchedOff(const RecSchemeInfo& scheme) { return scheme.OnOff == 0; }

// Every stored strategy but the excluded one that holds a device of `built`
// must keep its slots apart from the built one's. A switched-off strategy
// records nothing, so it conflicts with nothing: the idle default strategy
// that holds every new camera must not block the running ones.
Refusal CheckConflicts(const RecSchemeInfo& built, const std::list<RecSchemeInfo*>& stored,
                       const std::string& excluded) {
  if (IsSwitchedOff(built)) return {};
  for (const DevInfo& dev : built.lstDevInfo) {
    for (const RecSchemeInfo* other : stored) {
      // The stored list still holds the strategy being changed, so without the name test it would
      // conflict with its own old slots.
      if (!other || excluded == other->SchemeName || IsSwitchedOff(*other)) continue;
      const bool shared = std::any_of(other->lstDevInfo.begin(), other->lstDevInfo.end(),
                                      [&](const DevInfo& m) { return IsSameDevice(m, dev); });
      // The first member with a conflict, in member order, is the one the message names.
      if (shared && IsRecTimeConflict(*other, built) == -1) return Refusal{784, 0, dev.DevName};
    }
  }
  return {};
}

// The spans, then the members: what Add and Modify share once their own
// checks have passed.
Outcome BuildChecked(const SchemeForm& form, const std::list<RecSchemeInfo*>& stored, const std::string& excluded,
                     bool cloudLogin) {
  // The slots must be collected before CheckConflicts runs, because BuildScheme leaves lstRecTime
  // empty and a strategy without slots conflicts with nothing. On a refusal out.scheme stays null.
  Outcome out;
  auto scheme = BuildScheme(form, cloudLogin);
  if ((out.refusal = CollectSlots(form.spans, scheme->lstRecTime))) return out;
  if ((out.refusal = CheckConflicts(*scheme, stored, excluded))) return out;
  out.scheme = std::move(scheme);
  return out;
}

Outcome Refused(int stringId) {
  Outcome out;
  out.refusal.stringId = stringId;
  return out;
}

}  // namespace

Refusal CheckSwitchOn(const RecSchemeInfo& scheme, const std::list<RecSchemeInfo*>& stored) {
  // The switch is set on a copy: CheckConflicts passes a switched-off strategy at once, and the
  // stored one must stay as it is until the caller acts on the answer.
  RecSchemeInfo on = scheme;
  on.OnOff = 1;
  return CheckConflicts(on, stored, scheme.SchemeName);
}

std::string DefaultSchemeName() { return LoadStringA(775); }

bool IsDefaultScheme(const RecSchemeInfo* scheme) { return scheme && DefaultSchemeName() == scheme->SchemeName; }

bool IsListableDevice(const DevInfo& dev) {
  if (dev.DevType == DEV_TYPE_DECODER || dev.DevType == 5) return false;
  return !(dev.DevType == DEV_TYPE_NVR && dev.CurNVRChannel == 0);
}

std::string DevItemText(const DevInfo& dev, const DevInfoList& devices) { return kavo::DeviceListName(dev, devices); }

// The result points into `devices`, so it is good only while that record stays in the list.
DevInfo* FindMemberRecord(DevInfoList& devices, const std::string& name, const std::string& devId) {
  for (DevInfo& d : devices) {
    if (name != d.DevName || devId != d.DevId) continue;
    if (d.DevType == DEV_TYPE_NVR && d.CurNVRChannel == 0) continue;
    return &d;
  }
  return nullptr;
}

int LeadingNumber(const std::string& text) {
  long long n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    // Capping after each digit keeps the product within long long however many digits follow; a
    // longer number ends as INT_MAX. Signs and spaces are not skipped, so "-5" gives 0.
    n = std::min<long long>(n * 10 + (c - '0'), INT_MAX);
  }
  return int(n);
}

std::string Refusal::Text() const {
  if (stringId == 783) return kavo::ToGbk(CaptionedText(LoadNumberedString(750, span), LoadString(783)));
  if (stringId == 784) return device + " " + LoadStringA(784);
  return LoadStringA(UINT(stringId));
}

int SecondOfDay(const OleDate& time) {
  // An invalid time counts as midnight.
  if (!time.IsValid()) return 0;
  return time.GetHour() * 3600 + time.GetMinute() * 60 + time.GetSecond();
}

// Slots are gathered in a local list, so `out` is untouched when a span is refused.
Refusal CollectSlots(const TimeSpans& spans, std::list<RecTime>& out) {
  std::list<RecTime> collected;
  for (int n = 1; n <= kSpanCount; ++n) {
    const TimeSpan& s = spans[size_t(n - 1)];
    if (!s.ticked) continue;
    // Equal start and end are accepted and give a slot of one second.
    if (s.start > s.end) return Refusal{783, n, {}};
    RecTime rt;
    std::memset(static_cast<void*>(&rt), 0, sizeof rt);
    // The span's number travels with the slot, so that SpansOfSlots can put it back in the same
    // row even when spans before it are not ticked.
    rt.TimeDuration = n;
    // List item 0 to 7 becomes day 1 to 8, which makes the last item the every-day value SharesDay
    // looks for.
    rt.DayOfWeek = std::clamp(s.dayIndex, 0, kDayItemCount - 1) + 1;
    // For example 5400 gives hour 1, minute 90 % 60 = 30 and second 0.
    rt.StartTime = OleDate::FromTime(s.start / 3600, s.start / 60 % 60, s.start % 60);
    rt.EndTime = OleDate::FromTime(s.end / 3600, s.end / 60 % 60, s.end % 60);
    collected.push_back(rt);
  }
  if (collected.empty()) return Refusal{795, 0, {}};
  out = std::move(collected);
  return {};
}

TimeSpans SpansOfSlots(const std::list<RecTime>& slotList) {
  TimeSpans spans{};
  for (const RecTime& rt : slotList) {
    if (rt.TimeDuration < 1 || rt.TimeDuration > kSpanCount) continue;
    TimeSpan& s = spans[size_t(rt.TimeDuration - 1)];
    s.ticked = true;
    // The reverse of the step in CollectSlots; a day outside 1 to 8 is pulled to the nearest list
    // item, so 0 shows as Sunday.
    s.dayIndex = std::clamp(rt.DayOfWeek - 1, 0, kDayItemCount - 1);
    s.start = SecondOfDay(rt.StartTime);
    s.end = SecondOfDay(rt.EndTime);
  }
  return spans;
}

int IsRecTimeConflict(const RecSchemeInfo& stored, const RecSchemeInfo& built) {
  for (const RecTime& a : stored.lstRecTime)
    for (const RecTime& b : built.lstRecTime)
      if (SharesDay(a, b) && Overlaps(a, b)) return -1;
  return 0;
}

// Fills everything but the slots, which BuildChecked adds. It checks nothing itself, so the form's
// name and numbers must have been tested before.
std::unique_ptr<RecSchemeInfo> BuildScheme(const SchemeForm& form, bool cloudLogin) {
  auto s = std::make_unique<RecSchemeInfo>();
  kavo::CopyField(s->SchemeName, form.name);
  kavo::CopyField(s->StoragePath1, form.paths[0]);
  kavo::CopyField(s->StoragePath2, form.paths[1]);
  kavo::CopyField(s->StoragePath3, form.paths[2]);
  s->SaveDate = 0;
  s->PreRecTime = LeadingNumber(form.preRecTime);
  // The form holds minutes and the strategy seconds: "30" becomes 1800.
  s->RecFileTime = LeadingNumber(form.fileMinutes) * 60;
  s->DetRecTime = LeadingNumber(form.detRecTime);
  s->OnOff = form.onOff;
  s->StorageScheme = form.storageScheme;
  s->StartType = form.startType;
  s->RecAudio = form.recAudio ? 1 : 0;
  s->RecStreamType = cloudLogin ? 0 : form.streamType;
  s->ReccordType = form.recordType;
  s->lstDevInfo.assign(form.members.begin(), form.members.end());
  return s;
}

Outcome CheckAdd(const SchemeForm& form, const std::list<RecSchemeInfo*>& stored, bool cloudLogin) {
  if (form.name.empty()) return Refused(787);
  if (form.name.size() > kMaxNameBytes) return Refused(9350);
  if (FindScheme(stored, form.name.c_str())) return Refused(788);
  if (AllPathsEmpty(form)) return Refused(789);
  if (AlarmDurationOutOfRange(form)) return Refused(790);
  // Excluding the form's name leaves out no stored strategy here, since a taken name was refused
  // above.
  return BuildChecked(form, stored, form.name, cloudLogin);
}

Outcome CheckModify(const SchemeForm& form, const RecSchemeInfo* current, const std::list<RecSchemeInfo*>& stored,
                    bool cloudLogin) {
  // This comes first because the later checks read through `current`.
  if (!current) return Refused(778);
  if (form.name.empty()) return Refused(779);
  if (form.name.size() > kMaxNameBytes) return Refused(9350);
  if (IsDefaultScheme(current) && form.name != current->SchemeName) return Refused(797);
  if (AllPathsEmpty(form)) return Refused(781);
  if (AlarmDurationOutOfRange(form)) return Refused(782);
  // `current` is told apart by address, so it must be the stored object itself; a copy would find
  // its own name taken.
  for (const RecSchemeInfo* other : stored)
    if (other && other != current && form.name == other->SchemeName) return Refused(780);
  // The name excluded is the stored one, not the form's: when A is renamed to B, the list still
  // holds it as A.
  return BuildChecked(form, stored, current->SchemeName, cloudLogin);
}

// The pointer returned is the list's own entry, not a copy.
RecSchemeInfo* FindScheme(const std::list<RecSchemeInfo*>& stored, const char* name) {
  for (RecSchemeInfo* s : stored)
    if (s && std::strcmp(s->SchemeName, name) == 0) return s;
  return nullptr;
}

void CopyScheme(RecSchemeInfo& to, const RecSchemeInfo& from) {
  std::memcpy(to.SchemeName, from.SchemeName, sizeof to.SchemeName);
  std::memcpy(to.StoragePath1, from.StoragePath1, sizeof to.StoragePath1);
  std::memcpy(to.StoragePath2, from.StoragePath2, sizeof to.StoragePath2);
  std::memcpy(to.StoragePath3, from.StoragePath3, sizeof to.StoragePath3);
  to.SaveDate = from.SaveDate;
  to.StorageScheme = from.StorageScheme;
  to.OnOff = from.OnOff;
  to.PreRecTime = from.PreRecTime;
  to.RecFileTime = from.RecFileTime;
  to.RecAudio = from.RecAudio;
  to.RecStreamType = from.RecStreamType;
  to.StartType = from.StartType;
  to.DetRecTime = from.DetRecTime;
  to.ReccordType = from.ReccordType;
  to.lstDevInfo = from.lstDevInfo;
  to.lstRecTime = from.lstRecTime;
  // The members now come from the page's tree: stored ones whose device is
  // gone are dropped with this change.
  to.lstUnresolved.clear();
}

// An unreadable volume is ruled out before the value is read; exactly the minimum is enough.
bool IsSpaceEnough(std::optional<uint64_t> freeBytes) { return freeBytes && WholeGiB(*freeBytes) >= kRecordMinFreeGiB; }

namespace {
void AppendSubfolders(const std::string& parent, std::vector<std::string>& out) {
  DIR* dir = opendir(parent.c_str());
  if (!dir) return;
  std::vector<std::string> found;
  while (const dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const std::string full = parent + "/" + name;
    std::string gbk;
    // The folder is tested under its UTF-8 name, as the disk has it, and converted only for the
    // result.
    if (kavo::IsExistingDirectory(full) && kavo::Utf8ToGbk(full, gbk)) found.push_back(gbk);
  }
  closedir(dir);
  // Directory order is arbitrary. Only this parent's folders are sorted, so the entries already in
  // `out` keep their precedence.
  std::sort(found.begin(), found.end());
  out.insert(out.end(), found.begin(), found.end());
}
}  // namespace

std::vector<std::string> DefaultStorageCandidates() {
  std::vector<std::string> out;
  std::string data = kavo::DataDir();
  while (data.size() > 1 && data.back() == '/') data.pop_back();
  std::string gbk;
  if (kavo::Utf8ToGbk(data, gbk)) out.push_back(gbk);
  // Without a usable user name the /media volumes are passed over and /mnt is still searched.
  if (const char* user = std::getenv("USER"); user && *user && !std::strchr(user, '/'))
    AppendSubfolders(std::string("/media/") + user, out);
  AppendSubfolders("/mnt", out);
  return out;
}

std::vector<std::string> ChooseStoragePaths(const std::vector<std::string>& candidates,
                                            const FreeSpaceProvider& freeSpace) {
  std::vector<std::string> out;
  for (const std::string& c : candidates) {
    if (out.size() == 3) break;
    // A path too long for its field is skipped, since a shortened one would name another folder.
    if (c.size() > kMaxPathBytes) continue;
    if (IsSpaceEnough(freeSpace(c))) out.push_back(c);
  }
  return out;
}

bool SameFolder(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  auto canonical = [](const std::string& gbk) {
    const std::string p = kavo::GbkToUtf8(gbk);
    char buf[PATH_MAX];
    // realpath resolves links and dots but needs an existing path; otherwise the text itself is
    // compared, less trailing slashes. An empty path matches nothing, not even another empty one.
    std::string out = realpath(p.c_str(), buf) ? std::string(buf) : p;
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
  };
  return canonical(a) == canonical(b);
}

std::unique_ptr<RecSchemeInfo> BuildDefaultScheme(const DevInfoList& devices, bool cloudLogin,
                                                  const std::vector<std::string>& paths) {
  auto s = std::make_unique<RecSchemeInfo>();
  kavo::CopyField(s->SchemeName, DefaultSchemeName());
  char* fields[] = {s->StoragePath1, s->StoragePath2, s->StoragePath3};
  // A char pointer no longer knows its array's size, so the size of StoragePath1 serves all three
  // fields, which must therefore be equally large. Paths after the third are ignored.
  for (size_t i = 0; i < paths.size() && i < 3; ++i) kavo::CopyText(fields[i], sizeof s->StoragePath1, paths[i]);
  s->SaveDate = 0;
  s->StorageScheme = 1;
  // Being off, it can hold every device without a conflict check; CheckSwitchOn makes that check
  // before it is turned on.
  s->OnOff = 0;
  s->PreRecTime = 5;
  s->RecFileTime = 1800;
  s->RecAudio = 0;
  s->RecStreamType = cloudLogin ? 0 : 1;
  s->StartType = 0;
  s->DetRecTime = 60;
  s->ReccordType = 0;
  RecTime rt;
  std::memset(static_cast<void*>(&rt), 0, sizeof rt);
  // Slot number 1 makes the page show it in the first span.
  rt.TimeDuration = 1;
  rt.DayOfWeek = 8;
  rt.StartTime = OleDate::FromTime(0, 0, 0);
  // Ends are inclusive, so 23:59:59 covers the day's last second.
  rt.EndTime = OleDate::FromTime(23, 59, 59);
  s->lstRecTime.push_back(rt);
  for (const DevInfo& d : devices)
    if (IsListableDevice(d)) s->lstDevInfo.push_back(d);
  return s;
}

}  // namespace recscheme
