#include "sdk/dravik/DravikDirectory.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

constexpr const char kCloudPrefix[] = "p2p://";
constexpr size_t kMaxLine = 1024;
constexpr int kMaxLines = 100000;

bool ValidPort(long port) { return port > 0 && port <= 65535; }

}  // namespace

bool LookUpDravikDirectory(const std::string& path, const std::string& id, DravikTarget& out) {
  std::ifstream in(path);
  std::string line;
  bool found = false;
  // The last entry of an id wins: a recorder that moved appends its new place.
  for (int n = 0; n < kMaxLines && std::getline(in, line); ++n) {
    // Skipped lines, overlong ones included, still count toward kMaxLines.
    if (line.size() > kMaxLine || line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string entry, host;
    long port = 0;
    // An entry with a bad port, such as 70000, is passed over and leaves an earlier match
    // standing.
    if (!(fields >> entry >> host >> port) || entry != id || !ValidPort(port)) continue;
    out.host = host;
    out.port = static_cast<int>(port);
    found = true;
  }
  return found;
}

bool ResolveDravikTarget(const std::string& address, int port, DravikTarget& out) {
  // sizeof counts the terminating zero, so 7 - 1 compares the 6 characters of the prefix.
  if (address.compare(0, sizeof kCloudPrefix - 1, kCloudPrefix) == 0) {
    std::string id = address.substr(sizeof kCloudPrefix - 1);
    const char* directory = std::getenv("DRAVIK_P2P_DIRECTORY");
    if (id.empty() || !directory || !*directory) return false;
    if (port == 0) return LookUpDravikDirectory(directory, id, out);
    return false;
  }
  if (address.empty() || !ValidPort(port)) return false;
  out.host = address;
  out.port = port;
  return true;
}
