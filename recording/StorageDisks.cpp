/*
 * Remembers in a small text file which device each storage root was last seen on, and refuses a
 * root whose own disk has gone. Present compares a fresh stat of the root with the remembered
 * entry; when they differ it takes the lock that all objects share, loads the file again, puts in
 * its entry and rewrites the file.
 */
#include "recording/StorageDisks.h"

#include <sys/stat.h>

#include <cinttypes>
#include <cstdio>
#include <sstream>

#include "core/AppUtils.h"
#include "core/Log.h"
#include "core/SafeFile.h"
#include "recording/RecordPaths.h"
#include "sys/TextCodec.h"

namespace {

// One line a path: "<device, hex> <1 own disk | 0> <path as GBK bytes>".
constexpr size_t kMaxLines = 4096;

bool StatFolder(const std::string& gbk, struct stat* st) {
  return ::stat(kavo::GbkToUtf8(gbk).c_str(), st) == 0 && S_ISDIR(st->st_mode);
}

}  // namespace

CStorageDisks::CStorageDisks(std::string file) : m_file(std::move(file)) { Load(); }

bool CStorageDisks::Locate(const std::string& storagePath, Disk* disk) {
  const std::string root = RecordStorageRoot(storagePath);
  struct stat self {
  }, parent{};
  if (root.empty() || !StatFolder(root, &self)) return false;
  const size_t slash = root.rfind('/');
  const std::string up = slash == std::string::npos ? "." : slash == 0 ? "/" : root.substr(0, slash);
  disk->device = uint64_t(self.st_dev);
  // A root on another device than its parent folder is a disk of its own. "/" has no parent to
  // compare with, and a parent that cannot be read counts as another disk too.
  disk->ownDisk = root == "/" || !StatFolder(up, &parent) || parent.st_dev != self.st_dev;
  return true;
}

bool CStorageDisks::Present(const std::string& storagePath) {
  const std::string root = RecordStorageRoot(storagePath);
  Disk now;
  if (!Locate(root, &now)) return false;
  auto it = m_disks.find(root);
  if (it != m_disks.end() && it->second.ownDisk && !now.ownDisk) return false;  // its disk is not mounted
  // An unchanged root costs no write. Otherwise the new state replaces the old: another disk
  // mounted there is accepted, and a plain folder that became a mount point is guarded from then
  // on.
  if (it != m_disks.end() && it->second == now) return true;
  // The scheduler and the operator's recordings keep their paths in one
  // file: what the other wrote since is read before the file is replaced.
  std::lock_guard<std::mutex> g(FileLock());
  Load();
  m_disks[root] = now;
  Save();
  return true;
}

std::mutex& CStorageDisks::FileLock() {
  static std::mutex lock;
  return lock;
}

std::string StorageDisksFile() { return kavo::GbkToUtf8(GetAppPath() + "Config/StorageDisks.txt"); }

void CStorageDisks::Load() {
  m_disks.clear();
  std::FILE* f = std::fopen(m_file.c_str(), "rb");
  if (!f) return;
  char line[1200];
  while (m_disks.size() < kMaxLines && std::fgets(line, sizeof line, f)) {
    unsigned long long device = 0;
    int own = 0, used = 0;
    // sscanf does not count %n, so two conversions are enough. It gives the start of the path,
    // which may hold spaces: "811 1 /mnt/a b" sets used to 6.
    if (std::sscanf(line, "%llx %d %n", &device, &own, &used) < 2 || used <= 0) continue;
    std::string path(line + used);
    while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
    if (path.empty() || path[0] != '/') continue;
    m_disks[path] = Disk{device, own != 0};
  }
  std::fclose(f);
}

void CStorageDisks::Save() const {
  std::ostringstream out;
  for (const auto& [path, disk] : m_disks) {
    char head[40];
    std::snprintf(head, sizeof head, "%" PRIx64 " %d ", disk.device, disk.ownDisk ? 1 : 0);
    out << head << path << '\n';
  }
  if (!kavo::WriteFileAtomically(m_file, out.str()))
    WriteLog(3, "CStorageDisks: the storage paths' disks could not be saved in %s", m_file.c_str());
}
