#pragma once
// Which disk each storage path was last recorded on. A disk that is not
// mounted leaves its mount point behind as an empty folder on the disk
// that holds it: the path exists, and a recording started there would fill
// the system disk. So the disk a path was last recorded on is kept in the
// data folder, apart from the strategies' own file: a path that was a disk
// of its own (a mount point) and now lies on its parent's disk is missing
// until that disk, or another, is mounted there again. A path that was not
// a mount point keeps counting as there while it exists.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

class CStorageDisks {
 public:
  // file: where the paths' disks are kept (UTF-8 file-system path); read now.
  explicit CStorageDisks(std::string file);

  // True when recording to the storage path (GBK) may go on; a present path
  // is remembered with the disk it is on now.
  bool Present(const std::string& storagePath);

  // What is known of a path: its disk's device number, and whether the path
  // was a mount point.
  struct Disk {
    uint64_t device = 0;
    bool ownDisk = false;
    bool operator==(const Disk& o) const { return device == o.device && ownDisk == o.ownDisk; }
  };
  // Where the path (GBK) lies now; false when it is no folder.
  static bool Locate(const std::string& storagePath, Disk* disk);

 private:
  void Load();
  void Save() const;
  static std::mutex& FileLock();  // one file, whichever object writes it

  std::string m_file;
  std::map<std::string, Disk> m_disks;  // by storage root (GBK, no trailing '/')
};

// Config/StorageDisks.txt of the data folder (UTF-8), where the strategies'
// paths and the manual-record folder are kept.
std::string StorageDisksFile();
