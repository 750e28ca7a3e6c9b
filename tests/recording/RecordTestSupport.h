#pragma once
// Helpers of the recording-thread tests: a temporary record tree, a clock
// and disks the test sets, and strategies built in a line.
#include <sys/types.h>

#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/Records.h"
#include "recording/RecordEnv.h"
#include "recording/StorageSpace.h"

namespace kavo::test {

// A folder under /tmp, removed with everything in it at the end.
struct TempTree {
  TempTree();
  ~TempTree();
  std::string Make(const std::string& relative) const;  // creates root/relative, returns it
  std::string root;
};

// Disks the test sets: free bytes and a volume per storage path (by the
// path's first component below the tree), or a function of its own.
class FakeSpace : public IStorageSpace {
 public:
  std::optional<uint64_t> FreeBytes(const std::string& path) override;
  std::optional<uint64_t> VolumeId(const std::string& path) override;
  // Nothing unless set: a volume of unknown size is cleaned as a big one.
  std::optional<uint64_t> TotalBytes(const std::string& path) override;
  void SetFree(const std::string& path, std::optional<uint64_t> bytes);
  void SetTotal(const std::string& path, uint64_t bytes);
  void SetVolume(const std::string& path, uint64_t volume);
  std::function<std::optional<uint64_t>(const std::string& path)> freeFn;  // wins when set

 private:
  std::mutex m_lock;
  std::map<std::string, std::optional<uint64_t>> m_free;
  std::map<std::string, uint64_t> m_volume;
  std::map<std::string, uint64_t> m_total;
};

constexpr uint64_t GiB(double n) { return static_cast<uint64_t>(n * 1024.0 * 1024.0 * 1024.0); }

// A local time with its day of the week filled in.
std::tm LocalTime(int year, int month, int day, int hour, int minute, int second);

// What the environment of a test thread saw and the clock it reads.
struct TestEnv {
  TestEnv();
  RecordEnv Env();
  std::tm now{};
  std::shared_ptr<FakeSpace> space = std::make_shared<FakeSpace>();
  int loginType = 0;
  std::vector<std::string> reports;  // "key channel state"
  std::vector<unsigned> posted;
  std::vector<std::string> told;  // what the operator was told, in UTF-8
  std::mutex lock;
};

RecTime Slot(int number, int dayOfWeek, int h1, int m1, int s1, int h2, int m2, int s2);
// A switched-on strategy of the start type on up to three storage paths.
RecSchemeInfo* AddScheme(const char* name, int startType, const std::string& p1, const std::string& p2 = "",
                         const std::string& p3 = "");
// Deletes the strategies of g_lstRecSchemeInfo.
void ClearSchemes();

}  // namespace kavo::test
