/*
 * Replaces, renames and sets aside files so that a failure part-way leaves the old content in
 * place. WriteFileAtomically fills a temporary file and renames it over the target, and
 * RemoveStaleTempFiles finds leftovers by their name pattern. MoveAside tries stamped names
 * through RenameNoReplace and reads errno to tell a taken name from a real failure.
 */
#include "core/SafeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <ctime>

#include "core/Log.h"

namespace kavo {
namespace {

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // A write may take only part: if 4096 of 10000 bytes went out, the next call starts at 4096
    // with 5904 left.
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

// The rename is only durable once the folder's entry is on disk too.
void SyncFolder(const std::string& path) {
  int dfd = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY);
  if (dfd < 0) return;
  fsync(dfd);
  close(dfd);
}

// "<name>.tmp-XXXXXX" or "<name>.new-XXXXXX", as mkstemp fills in the X.
bool IsTempName(const std::string& name) {
  constexpr size_t kTail = 11;  // ".tmp-" and six characters
  // At least one character must precede the tail. In a.xml.tmp-Ab12Cd, 16 characters long, the
  // mark is the five from position 5.
  if (name.size() <= kTail) return false;
  const std::string mark = name.substr(name.size() - kTail, 5);
  if (mark != ".tmp-" && mark != ".new-") return false;
  for (size_t i = name.size() - 6; i < name.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

}  // namespace

int RemoveStaleTempFiles(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return 0;
  int removed = 0;
  while (const dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (!IsTempName(name)) continue;
    const std::string path = folder + "/" + name;
    struct stat st {};
    // lstat does not follow symbolic links, so a link with such a name is left alone.
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (unlink(path.c_str()) == 0) {
      ++removed;
      WriteLog(4, "Config: a temporary copy left by an interrupted save was removed: %s", name.c_str());
    }
  }
  closedir(dir);
  return removed;
}

bool WriteFileAtomically(const std::string& path, const std::string& bytes, mode_t mode, bool keepMode) {
  struct stat st;
  if (keepMode && stat(path.c_str(), &st) == 0) mode = st.st_mode & 07777;
  std::string temp = path + ".tmp-XXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) return false;
  // mkstemp creates the file with mode 0600, hence the fchmod. The fsync must come before the
  // rename, or a power loss could leave the final name on a file without its content.
  bool ok = fchmod(fd, mode) == 0 && WriteAll(fd, bytes) && fsync(fd) == 0;
  // close stands first so that the descriptor is released even when ok is already false.
  ok = close(fd) == 0 && ok;
  if (ok && rename(temp.c_str(), path.c_str()) == 0) {
    SyncFolder(path);
    return true;
  }
  unlink(temp.c_str());
  return false;
}

bool RenameNoReplace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // File systems without the flag: a hard link fails when the name exists.
  if (link(from.c_str(), to.c_str()) != 0) return false;
  // Until this call the file has both names.
  unlink(from.c_str());
  return true;
}

std::string LocalTimeStamp() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
  return buf;
}

std::string MoveAside(const std::string& path) {
  const std::string base = path + ".bad-" + LocalTimeStamp();
  for (int n = 1; n < 100; ++n) {
    std::string target = n == 1 ? base : base + "-" + std::to_string(n);
    if (RenameNoReplace(path, target)) return target;
    // Only a taken name is worth another try; other errors would just repeat.
    if (errno != EEXIST) return {};
  }
  return {};
}

}  // namespace kavo
