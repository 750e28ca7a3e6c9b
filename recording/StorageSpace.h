#pragma once
// What the recording threads ask of the disks: the free space and the
// identity of the volume that holds a storage path. Tests put a provider of
// their own in place; a full disk cannot be staged cheaply.
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>

class IStorageSpace {
 public:
  virtual ~IStorageSpace() = default;
  // Bytes this process may still write on the volume of the path (a disk's
  // root-reserved blocks are no use to the recorder); nothing when the path
  // cannot be asked (it is missing, the share does not answer).
  virtual std::optional<uint64_t> FreeBytes(const std::string& gbkPath) = 0;
  // An identity of the volume that holds the path; nothing when unreadable.
  virtual std::optional<uint64_t> VolumeId(const std::string& gbkPath) = 0;
  // The size of that volume; nothing when it cannot be asked.
  virtual std::optional<uint64_t> TotalBytes(const std::string& gbkPath) = 0;
};

// The real disks: statvfs (f_bavail) and the st_dev of the path.
class CStatvfsSpace : public IStorageSpace {
 public:
  std::optional<uint64_t> FreeBytes(const std::string& gbkPath) override;
  std::optional<uint64_t> VolumeId(const std::string& gbkPath) override;
  std::optional<uint64_t> TotalBytes(const std::string& gbkPath) override;
};

// Whole gibibytes, as the thresholds are compared.
inline uint64_t WholeGiB(uint64_t bytes) { return bytes / 1024 / 1024 / 1024; }
// A storage path takes recordings while its volume has this much free.
constexpr uint64_t kRecordMinFreeGiB = 5;
// After a write failed (a full disk), a device starts its next file once
// its storage path has this much room, and not sooner than kRecordRetrySeconds
// after the failure or the last try.
constexpr uint64_t kRecordResumeFreeBytes = 8ull << 20;
constexpr long long kRecordRetrySeconds = 2;

// The files this process holds open, by device and inode. Unlinking a file
// that a recorder writes succeeds on Linux and the recording would go on
// into a file nobody can see; the cleaner asks this first.
class COpenFiles {
 public:
  // Reads the process's open descriptors now.
  static COpenFiles Snapshot();
  bool Contains(dev_t dev, ino_t ino) const { return m_files.count({dev, ino}) != 0; }
  void Add(dev_t dev, ino_t ino) { m_files.insert({dev, ino}); }

 private:
  std::set<std::pair<dev_t, ino_t>> m_files;
};
