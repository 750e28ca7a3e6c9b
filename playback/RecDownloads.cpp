/*
 * Turns what a device reports about its recordings into local names and list text. A remote path
 * goes through RemoteFileName before RemoteFileLocalPath joins it to a folder, while a by-time
 * download takes its folder and name from ByTimeFolder and ByTimeFileName. ParseDownloadProgress
 * supplies the two byte counts that ProgressText turns into a percentage. Refusals come back as an
 * empty string, so callers must test for one.
 */
#include "playback/RecDownloads.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/PeerXml.h"
#include "recording/RecordPaths.h"

namespace recdownload {
namespace {

constexpr size_t kMaxNameBytes = 255;

int64_t Int64Attr(const TiXmlElement* e, const char* name) {
  const char* v = e->Attribute(name);
  if (!v) return 0;
  errno = 0;
  char* end = nullptr;
  const long long n = std::strtoll(v, &end, 10);
  // errno catches numbers beyond 64 bits and end == v a text without digits. Characters after the
  // digits are ignored, so "12kB" reads as 12.
  if (errno != 0 || end == v || n < 0) return 0;
  return static_cast<int64_t>(n);
}

}  // namespace

std::string RemoteFileName(const std::string& remotePath) {
  if (remotePath.empty() || remotePath[0] != '/') return std::string();
  // The leading '/' was checked above, so rfind finds one: "/a/b.mp4" gives "b.mp4" and "/a/"
  // gives an empty name.
  const std::string name = remotePath.substr(remotePath.rfind('/') + 1);
  if (name.empty() || name == "." || name == ".." || name.size() > kMaxNameBytes) return std::string();
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F || c == '\\') return std::string();
  return name;
}

std::string RemoteFileLocalPath(const std::string& folder, const std::string& remotePath) {
  const std::string name = RemoteFileName(remotePath);
  if (name.empty() || folder.empty() || folder.back() != '/') return std::string();
  return folder + name;
}

std::string ByTimeFolder(const std::string& recordRoot, const std::string& devId, const std::string& devName) {
  std::string root = recordRoot;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root + "/" + SanitisePathComponent(devId + "_" + devName) + "/Remotion/";
}

std::string ByTimeFileName(int year, int month, int day, int h1, int m1, int s1, int h2, int m2, int s2) {
  char name[64];
  // The clamps hold each field to its printed width, so the name is 26 characters whatever the
  // input.
  std::snprintf(name, sizeof name, "%04d%02d%02d_%02d%02d%02d-%02d%02d%02d.mp4", std::clamp(year, 0, 9999),
                std::clamp(month, 0, 99), std::clamp(day, 0, 99), std::clamp(h1, 0, 99), std::clamp(m1, 0, 99),
                std::clamp(s1, 0, 99), std::clamp(h2, 0, 99), std::clamp(m2, 0, 99), std::clamp(s2, 0, 99));
  return name;
}

bool ParseDownloadProgress(const std::string& text, int64_t* received, int64_t* total) {
  *received = *total = 0;
  TiXmlDocument doc;
  if (!kavo::xml::ParsePeerXml(doc, text)) return false;
  const TiXmlElement* root = doc.RootElement();
  if (!root) return false;
  *received = Int64Attr(root, "start");
  *total = Int64Attr(root, "filesize");
  return true;
}

std::string ProgressText(const std::string& downloading, int64_t received, int64_t total) {
  if (total <= 0) return downloading;
  // In floating point: received * 100 overflows for totals near 2^63.
  const double ratio = static_cast<double>(received) * 100.0 / static_cast<double>(total);
  // The cast cuts the fraction off: 995 of 1000 bytes shows 99%, not 100%.
  const int exact = static_cast<int>(std::clamp(ratio, 0.0, 100.0));
  return downloading + " (" + std::to_string(exact) + "%)...";
}

}  // namespace recdownload
