/*
 * Gives the recording tests a temporary folder tree, settable disk figures, a settable clock and
 * ready-made strategies. A test changes the clock or the disks, and the callbacks in the RecordEnv
 * read them and log reports, posted messages and operator texts back into the same TestEnv. Those
 * callbacks keep a bare pointer to that TestEnv, so it must outlive them.
 */
#include "tests/recording/RecordTestSupport.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "core/GlobalLists.h"

namespace fs = std::filesystem;

namespace kavo::test {

TempTree::TempTree() {
  // mkdtemp overwrites the X characters in place, so this must be a writable array.
  char tmpl[] = "/tmp/kavo-rec-XXXXXX";
  root = mkdtemp(tmpl);
}

TempTree::~TempTree() {
  std::error_code ec;
  fs::remove_all(root, ec);
}

std::string TempTree::Make(const std::string& relative) const {
  const std::string path = root + "/" + relative;
  fs::create_directories(path);
  return path;
}

std::optional<uint64_t> FakeSpace::FreeBytes(const std::string& path) {
  // Runs before m_lock is taken, so the function may call SetFree without deadlocking.
  if (freeFn) return freeFn(path);
  std::lock_guard<std::mutex> g(m_lock);
  auto it = m_free.find(path);
  // A stored nullopt is returned as it is and stands for an unreadable disk; only a path never set
  // gets 100 GiB.
  return it == m_free.end() ? std::optional<uint64_t>(GiB(100)) : it->second;
}

std::optional<uint64_t> FakeSpace::VolumeId(const std::string& path) {
  std::lock_guard<std::mutex> g(m_lock);
  auto it = m_volume.find(path);
  if (it != m_volume.end()) return it->second;
  return std::hash<std::string>()(path);
}

std::optional<uint64_t> FakeSpace::TotalBytes(const std::string& path) {
  std::lock_guard<std::mutex> g(m_lock);
  auto it = m_total.find(path);
  return it == m_total.end() ? std::nullopt : std::optional<uint64_t>(it->second);
}

void FakeSpace::SetTotal(const std::string& path, uint64_t bytes) {
  std::lock_guard<std::mutex> g(m_lock);
  m_total[path] = bytes;
}

void FakeSpace::SetFree(const std::string& path, std::optional<uint64_t> bytes) {
  std::lock_guard<std::mutex> g(m_lock);
  m_free[path] = bytes;
}

void FakeSpace::SetVolume(const std::string& path, uint64_t volume) {
  std::lock_guard<std::mutex> g(m_lock);
  m_volume[path] = volume;
}

std::tm LocalTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  // Adding 11, which is 7 + 4, keeps days before 1970 from going negative: day -1 gives (-1 + 11)
  // % 7 = 3, a Wednesday.
  t.tm_wday = static_cast<int>(((CivilDays(year, month, day) % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  return t;
}

TestEnv::TestEnv() { now = LocalTime(2024, 3, 7, 8, 30, 0); }

RecordEnv TestEnv::Env() {
  RecordEnv e;
  e.localTime = [this] {
    std::lock_guard<std::mutex> g(lock);
    return now;
  };
  // Taken at this call: a FakeSpace assigned to the member later does not reach a RecordEnv made
  // earlier.
  e.space = space;
  e.reportState = [this](const char* key, int channel, int state) {
    std::lock_guard<std::mutex> g(lock);
    reports.push_back(std::string(key) + " " + std::to_string(channel) + " " + std::to_string(state));
  };
  e.localMac = [] { return std::string("00-11-22-33-44-55"); };
  e.loginType = [this] { return loginType; };
  e.post = [this](CMsgTarget*, unsigned msg) {
    std::lock_guard<std::mutex> g(lock);
    posted.push_back(msg);
    return true;
  };
  e.tellOperator = [this](const QString& text) {
    std::lock_guard<std::mutex> g(lock);
    told.push_back(text.toStdString());
  };
  return e;
}

RecTime Slot(int number, int dayOfWeek, int h1, int m1, int s1, int h2, int m2, int s2) {
  RecTime t;
  std::memset(&t, 0, sizeof t);
  t.TimeDuration = number;
  t.DayOfWeek = dayOfWeek;
  t.StartTime = OleDate::FromTime(h1, m1, s1);
  t.EndTime = OleDate::FromTime(h2, m2, s2);
  return t;
}

RecSchemeInfo* AddScheme(const char* name, int startType, const std::string& p1, const std::string& p2,
                         const std::string& p3) {
  auto* s = new RecSchemeInfo();
  // A name or path too long for its field is cut and still terminated.
  std::snprintf(s->SchemeName, sizeof s->SchemeName, "%s", name);
  std::snprintf(s->StoragePath1, sizeof s->StoragePath1, "%s", p1.c_str());
  std::snprintf(s->StoragePath2, sizeof s->StoragePath2, "%s", p2.c_str());
  std::snprintf(s->StoragePath3, sizeof s->StoragePath3, "%s", p3.c_str());
  s->OnOff = 1;
  s->StartType = startType;
  s->RecStreamType = 1;
  s->RecFileTime = 300;
  s->StorageScheme = 1;
  // The global list owns the strategy from here on; the returned pointer is valid until
  // ClearSchemes.
  g_lstRecSchemeInfo.push_back(s);
  return s;
}

void ClearSchemes() {
  // Stop any scheduler thread first, since it may still be walking these strategies.
  for (RecSchemeInfo* s : g_lstRecSchemeInfo) delete s;
  g_lstRecSchemeInfo.clear();
}

}  // namespace kavo::test
