#pragma once
// A record tree in a private folder, laid out as the recorder writes it,
// with the strategies that name its devices installed in the global list
// (and removed again). Real files come from ffmpeg's test source with known
// lengths; the others are empty, which is all a by-file search looks at.
#include <string>
#include <vector>

#include "core/Records.h"
#include "tests/recording-files/MediaSamples.h"

namespace searchtest {

DevInfo Device(int type, const char* name, const char* ip, const char* sn = "", const char* id = "",
               int nvrChannel = 0);

class RecordTree {
 public:
  RecordTree();
  ~RecordTree();
  const std::string& root() const { return m_dir.path(); }
  // <root>/<storage>/Record/<device>/Local/<type>/<y>/<m>/<d>/<name>
  std::string Folder(const std::string& storage, const std::string& device, const std::string& type, int y, int m,
                     int d) const;
  std::string Empty(const std::string& folder, const std::string& name) const;
  // ffmpeg testsrc of `seconds` (H.264 at 5 fps; with G.711 audio when asked).
  // Long files for a day's map may take a plain colour, which encodes at once.
  std::string Real(const std::string& folder, const std::string& name, int seconds, bool audio = false, int fps = 5,
                   const std::string& source = "testsrc") const;
  // A copy of a file made before (real files are slow to encode).
  std::string CopyOf(const std::string& file, const std::string& folder, const std::string& name) const;
  // A strategy over the given storage folders (relative to the root, "" empty).
  void AddStrategy(std::vector<std::string> storages, std::vector<DevInfo> devices);

 private:
  rectest::TempDir m_dir;
};

// The path below the tree's root ("s1/Record/...").
std::string Relative(const RecordTree& tree, const std::string& path);

}  // namespace searchtest
