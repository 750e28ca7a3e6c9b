/*
 * Builds recording folders and files under a temporary root and installs the strategies that name
 * them in the global list. Folder makes a day's folder and returns its path, which Empty, CopyOf
 * and Real take to put a file in it. AddStrategy then points a strategy at storage folders below
 * the same root. The global list is shared state that both the constructor and the destructor
 * clear, so two trees must not be alive at once.
 */
#include "tests/playback/RecordTree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "core/GlobalLists.h"

namespace fs = std::filesystem;

namespace searchtest {

namespace {
// Cuts a text that is too long for its field and still ends it with a zero.
void Copy(char* field, size_t size, const char* text) { std::snprintf(field, size, "%s", text); }
// The size comes from the member itself, so f must be a char array, not a pointer.
#define SET(rec, f, text) Copy((rec).f, sizeof(rec).f, text)

void ClearStrategies() {
  std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
  // The list owns its entries, which AddStrategy allocates with new.
  for (RecSchemeInfo* s : g_lstRecSchemeInfo) delete s;
  g_lstRecSchemeInfo.clear();
}
}  // namespace

DevInfo Device(int type, const char* name, const char* ip, const char* sn, const char* id, int nvrChannel) {
  DevInfo d = MakeZeroDevInfo();
  d.DevType = type;
  SET(d, DevName, name);
  SET(d, IPAddr, ip);
  SET(d, DevSN, sn);
  SET(d, DevId, id);
  d.CurNVRChannel = nvrChannel;
  return d;
}

RecordTree::RecordTree() { ClearStrategies(); }
RecordTree::~RecordTree() { ClearStrategies(); }

std::string RecordTree::Folder(const std::string& storage, const std::string& device, const std::string& type, int y,
                               int m, int d) const {
  // Month and day are not padded: January 1 becomes 2026/1/1.
  const fs::path p = fs::path(root()) / storage / "Record" / device / "Local" / type / std::to_string(y) /
                     std::to_string(m) / std::to_string(d);
  fs::create_directories(p);
  return p.native();
}

std::string RecordTree::Empty(const std::string& folder, const std::string& name) const {
  const std::string path = folder + "/" + name;
  // Opening for output creates the file, or cuts an existing one to zero bytes.
  std::ofstream(path, std::ios::binary).flush();
  return path;
}

std::string RecordTree::CopyOf(const std::string& file, const std::string& folder, const std::string& name) const {
  const std::string path = folder + "/" + name;
  fs::copy_file(file, path, fs::copy_options::overwrite_existing);
  return path;
}

std::string RecordTree::Real(const std::string& folder, const std::string& name, int seconds, bool audio, int fps,
                             const std::string& source) const {
  const std::string path = folder + "/" + name;
  const std::string audioIn = audio ? " -f lavfi -i sine=r=8000 -c:a pcm_mulaw" : "";
  int rc = -1;
  // The -g value equals the frame rate, so key frames are at most a second apart.
  rectest::Run("ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i " + source +
                   "=size=64x48:rate=" + std::to_string(fps) + audioIn + " -t " + std::to_string(seconds) +
                   " -pix_fmt yuv420p -c:v libx264 -preset ultrafast -g " + std::to_string(fps) + " '" + path +
                   "' 2>&1",
               &rc);
  EXPECT_EQ(rc, 0) << path;
  return path;
}

void RecordTree::AddStrategy(std::vector<std::string> storages, std::vector<DevInfo> devices) {
  auto* s = new RecSchemeInfo();
  char* fields[3] = {s->StoragePath1, s->StoragePath2, s->StoragePath3};
  // Entry i fills field i; an empty entry skips its field and a fourth is ignored.
  for (size_t i = 0; i < storages.size() && i < 3; ++i)
    if (!storages[i].empty()) Copy(fields[i], sizeof s->StoragePath1, (root() + "/" + storages[i]).c_str());
  s->lstDevInfo.assign(devices.begin(), devices.end());
  std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
  g_lstRecSchemeInfo.push_back(s);
}

std::string Relative(const RecordTree& tree, const std::string& path) {
  return fs::path(path).lexically_relative(tree.root()).generic_string();
}

}  // namespace searchtest
