/*
 * Keeps one in-memory list of file paths behind one mutex, which noting, reading and forgetting
 * each hold throughout.
 */
#include "core/CutRecordFiles.h"

#include <algorithm>
#include <mutex>

namespace kavo {
namespace {

std::mutex g_lock;
std::vector<std::string>& Files() {
  static std::vector<std::string> files;
  return files;
}

}  // namespace

void NoteCutRecordFile(const std::string& utf8Path) {
  if (utf8Path.empty()) return;
  std::lock_guard<std::mutex> g(g_lock);
  auto& files = Files();
  // A path noted twice stays listed once, at its first place.
  if (std::find(files.begin(), files.end(), utf8Path) == files.end()) files.push_back(utf8Path);
}

std::vector<std::string> CutRecordFiles() {
  std::lock_guard<std::mutex> g(g_lock);
  // Returns a copy, so a caller can forget files while walking it.
  return Files();
}

void ForgetCutRecordFile(const std::string& utf8Path) {
  std::lock_guard<std::mutex> g(g_lock);
  auto& files = Files();
  files.erase(std::remove(files.begin(), files.end(), utf8Path), files.end());
}

}  // namespace kavo
