/*
 * Builds the paths of the record tree as GBK text, each builder adding its part to the result of
 * the one above it, and tests and creates the folders they name. Device names and ids are
 * sanitised on the way in, while storage paths are taken as typed apart from trailing separators.
 * CreateRecordFolder checks the storage path first and then leaves the work to
 * CreateMultiLevelDir.
 */
#include "recording/RecordPaths.h"

#include <cstring>
#include <system_error>

#include "core/SafePath.h"
#include "sys/TextCodec.h"

namespace fs = std::filesystem;

std::string SanitisePathComponent(const std::string& gbk) { return SafePathComponent(gbk); }

namespace {
std::string IdAndNameFolder(const std::string& id, const std::string& name) {
  // Joined first and sanitised as a whole, so neither part can bring in a separator.
  return SanitisePathComponent(id + "-" + name);
}
}  // namespace

std::string RecordDeviceFolder(const char* devName, const char* devId, int devType) {
  const std::string name(devName ? devName : "");
  if (devType != DEV_TYPE_NVR) return SanitisePathComponent(name);
  return IdAndNameFolder(devId ? devId : "", name);
}

std::string RecordDeviceFolder(const DevInfo& dev, const DevInfoList& devices) {
  // The fields are fixed arrays: the length is bounded in case a text fills its array without a
  // terminator.
  const std::string name(dev.DevName, strnlen(dev.DevName, sizeof dev.DevName));
  const std::string id(dev.DevId, strnlen(dev.DevId, sizeof dev.DevId));
  if (dev.DevType == DEV_TYPE_NVR) return IdAndNameFolder(id, name);
  // Walks the list up to the device itself. With two cameras named "Door", ids A1 and B2 in that
  // order, the first gets "Door" and the second "B2-Door". NVR channels are passed over because
  // their folders carry the id anyway. The result depends on list order, so reordering the list
  // can move a device to another folder.
  for (const DevInfo& listed : devices) {
    if (IsSameDevice(listed, dev)) break;
    // Another device of this name comes first: the name's folder is its.
    if (listed.DevType != DEV_TYPE_NVR && std::strncmp(listed.DevName, dev.DevName, sizeof dev.DevName) == 0)
      return IdAndNameFolder(id, name);
  }
  return SanitisePathComponent(name);
}

const char* RecordTypeFolder(int startType) {
  switch (startType) {
    case 0: return "Schedule";
    case 1: return "Motion";
    case 2: return "IO";
    default: return nullptr;
  }
}

std::string RecordStorageRoot(const std::string& storagePath) {
  std::string root = storagePath;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

std::string StorageSubfolder(const std::string& storagePath, const std::string& name) {
  std::string root = RecordStorageRoot(storagePath);
  // "/" already ends in the separator: "/" gives "/Record", "/mnt/a/" gives "/mnt/a/Record".
  if (root != "/") root += '/';
  return root + name;
}

std::string RecordTreeRoot(const std::string& storagePath) { return StorageSubfolder(storagePath, "Record"); }

std::string RecordTypeRoot(const std::string& storagePath, const std::string& deviceFolder, const char* typeFolder) {
  return RecordTreeRoot(storagePath) + "/" + deviceFolder + "/Local/" + (typeFolder ? typeFolder : "");
}

std::string RecordDayFolder(const std::string& storagePath, const std::string& deviceFolder, const char* typeFolder,
                            int year, int month, int day) {
  return RecordTypeRoot(storagePath, deviceFolder, typeFolder) + "/" + std::to_string(year) + "/" +
         std::to_string(month) + "/" + std::to_string(day);
}

fs::path RecordFsPath(const std::string& gbk) { return fs::u8path(kavo::GbkToUtf8(gbk)); }

bool IsPathExist(const char* path) {
  if (!path || !*path) return false;
  // With an error code nothing is thrown, and a path that cannot be examined counts as not there.
  std::error_code ec;
  return fs::is_directory(RecordFsPath(path), ec);
}

bool CreateMultiLevelDir(const char* path) {
  if (!path || std::strlen(path) < 2) return false;
  std::string p = path;
  if (p.back() == '/') p.pop_back();
  if (p.empty()) return false;
  if (IsPathExist(p.c_str())) return true;
  // Walk up to the nearest existing folder, then create the rest downwards:
  // no recursion whose depth the text decides.
  std::vector<std::string> missing;
  // For "/a/b/c" where just "/a" exists this collects "/a/b/c" and then "/a/b"; the loop below
  // goes through them backwards, parents first.
  for (std::string cur = p; !IsPathExist(cur.c_str());) {
    missing.push_back(cur);
    const size_t slash = cur.rfind('/');
    if (slash == std::string::npos) return false;  // a relative name with no existing parent
    cur = slash == 0 ? "/" : cur.substr(0, slash);
    if (cur.empty()) return false;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    std::error_code ec;
    fs::create_directory(RecordFsPath(*it), ec);
    // A folder that somebody else made in the meantime is no error for create_directory, so what
    // counts is that the folder is there now. A failure leaves the parents already made in place.
    if (ec || !IsPathExist(it->c_str())) return false;
  }
  return true;
}

bool CreateRecordFolder(const std::string& storagePath, const std::string& folder) {
  const std::string root = RecordStorageRoot(storagePath);
  if (root.empty() || !IsPathExist(root.c_str())) return false;
  // The closing '/' keeps a sibling out: "/mnt/ab/x" begins with "/mnt/a" but not with "/mnt/a/".
  const std::string prefix = root == "/" ? root : root + "/";
  if (folder.compare(0, prefix.size(), prefix) != 0 || folder.size() == prefix.size()) return false;
  return CreateMultiLevelDir(folder.c_str());
}
