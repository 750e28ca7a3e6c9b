/*
 * Answers questions about disks and open files straight from the system, keeping no state between
 * calls. The volume queries turn the GBK path into a file-system path and give nothing when it is
 * empty or the call fails; the snapshot collects the regular files among the process's
 * descriptors.
 */
#include "recording/StorageSpace.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include "recording/RecordPaths.h"

std::optional<uint64_t> CStatvfsSpace::FreeBytes(const std::string& gbkPath) {
  if (gbkPath.empty()) return std::nullopt;
  struct statvfs s {};
  if (statvfs(RecordFsPath(gbkPath).c_str(), &s) != 0) return std::nullopt;
  // Block counts are in units of f_frsize; both factors are widened first so that the product is
  // formed in 64 bits.
  return static_cast<uint64_t>(s.f_bavail) * static_cast<uint64_t>(s.f_frsize);
}

std::optional<uint64_t> CStatvfsSpace::TotalBytes(const std::string& gbkPath) {
  if (gbkPath.empty()) return std::nullopt;
  struct statvfs s {};
  if (statvfs(RecordFsPath(gbkPath).c_str(), &s) != 0) return std::nullopt;
  return static_cast<uint64_t>(s.f_blocks) * static_cast<uint64_t>(s.f_frsize);
}

std::optional<uint64_t> CStatvfsSpace::VolumeId(const std::string& gbkPath) {
  if (gbkPath.empty()) return std::nullopt;
  struct stat st {};
  if (stat(RecordFsPath(gbkPath).c_str(), &st) != 0) return std::nullopt;
  return static_cast<uint64_t>(st.st_dev);
}

COpenFiles COpenFiles::Snapshot() {
  COpenFiles open;
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return open;
  const int own = dirfd(dir);
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    const int fd = std::atoi(e->d_name);
    struct stat st {};
    // The listing's own descriptor is left out, as are pipes and sockets, and a descriptor closed
    // since it was listed fails fstat.
    if (fd == own || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) continue;
    open.Add(st.st_dev, st.st_ino);
  }
  closedir(dir);
  return open;
}
