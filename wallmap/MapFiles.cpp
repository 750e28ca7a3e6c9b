/*
 * Turns maps and icons into fixed-size byte records and back, and reads and writes the two files
 * that hold them. Loading goes from ReadFile through ParseMaps or ParseDevs to the unpack
 * functions; saving packs both lists in memory before it touches a file. Packing and unpacking
 * repeat the same numeric offsets, so a field moved in one must move in the other.
 */
#include "wallmap/MapFiles.h"

#include <sys/stat.h>

#include <cstring>
#include <fstream>

#include "core/Log.h"
#include "core/SafeFile.h"
#include "sys/AppPaths.h"

namespace mapfile {
namespace {

// Shifting gives the same bytes whatever the host's byte order: 258 is stored as 02 01 00 00. The
// caller provides the four bytes at `at`.
void PutI32(std::string& out, size_t at, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((u >> (8 * i)) & 0xff);
}

int32_t GetI32(const char* p) {
  uint32_t u = 0;
  // Without the unsigned char step, a byte of 0x80 or more could sign-extend and set the higher
  // bits too.
  for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(static_cast<unsigned char>(p[i])) << (8 * i);
  return static_cast<int32_t>(u);
}

template <size_t N>
void PutText(std::string& out, size_t at, const char (&field)[N]) {
  std::memcpy(&out[at], field, strnlen(field, N - 1));  // the rest stays zero, the last byte too
}

template <size_t N>
void GetText(const char* p, char (&field)[N]) {
  std::memcpy(field, p, N);
  // Terminating first bounds the length at N - 1. What follows the first zero is then cleared, so
  // stray bytes behind a text do not reach the field.
  field[N - 1] = '\0';
  const size_t len = strnlen(field, N);
  std::memset(field + len, 0, N - len);
}

std::string ReadFile(const std::string& path, size_t record) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::string bytes;
  char buf[4096];
  const size_t limit = record * kMaxRecords;
  while (in && bytes.size() < limit) {
    in.read(buf, sizeof buf);
    bytes.append(buf, static_cast<size_t>(in.gcount()));
  }
  // The loop appends chunks of up to 4096 bytes, so the last one may pass the limit.
  if (bytes.size() > limit) bytes.resize(limit);
  return bytes;
}

}  // namespace

std::string Folder() { return kavo::DataPath("MapData"); }
std::string MapInfoPath() { return Folder() + "/MapInfo.dll"; }
std::string MapDevInfoPath() { return Folder() + "/MapDevInfo.dll"; }

std::string PackMap(const MapInfo& map) {
  std::string out(kMapRecord, '\0');
  PutI32(out, 0, map.bSubMap);
  PutText(out, 4, map.szMapName);
  PutText(out, 1028, map.szImagePath);
  PutText(out, 2052, map.szParentMap);
  PutI32(out, 3076, map.x);
  PutI32(out, 3080, map.y);
  return out;
}

std::string PackDev(const MapDevInfo& dev) {
  std::string out(kDevRecord, '\0');
  PutText(out, 0, dev.szMapName);
  PutText(out, 1024, dev.szDevName);
  PutI32(out, 1280, 0);  // alarm state is runtime only
  PutI32(out, 1284, dev.x);
  PutI32(out, 1288, dev.y);
  return out;
}

MapInfo UnpackMap(const char* p) {
  MapInfo m;
  m.bSubMap = GetI32(p);
  GetText(p + 4, m.szMapName);
  GetText(p + 1028, m.szImagePath);
  GetText(p + 2052, m.szParentMap);
  m.x = GetI32(p + 3076);
  m.y = GetI32(p + 3080);
  return m;
}

MapDevInfo UnpackDev(const char* p) {
  MapDevInfo d;
  GetText(p, d.szMapName);
  GetText(p + 1024, d.szDevName);
  d.nAlarm = 0;
  d.x = GetI32(p + 1284);
  d.y = GetI32(p + 1288);
  return d;
}

std::vector<MapInfo> ParseMaps(const std::string& bytes) {
  std::vector<MapInfo> out;
  // A 7000-byte file gives maps at 0 and 3084; a third would end at 9252, so the last 832 bytes
  // are dropped.
  for (size_t at = 0; at + kMapRecord <= bytes.size() && out.size() < kMaxRecords; at += kMapRecord)
    out.push_back(UnpackMap(bytes.data() + at));
  return out;
}

std::vector<MapDevInfo> ParseDevs(const std::string& bytes) {
  std::vector<MapDevInfo> out;
  for (size_t at = 0; at + kDevRecord <= bytes.size() && out.size() < kMaxRecords; at += kDevRecord)
    out.push_back(UnpackDev(bytes.data() + at));
  return out;
}

void Load(std::vector<MapInfo>& maps, std::vector<MapDevInfo>& devs) {
  maps = ParseMaps(ReadFile(MapInfoPath(), kMapRecord));
  devs = ParseDevs(ReadFile(MapDevInfoPath(), kDevRecord));
}

bool Save(const std::vector<MapInfo>& maps, const std::vector<MapDevInfo>& devs) {
  std::string mapBytes, devBytes;
  for (const MapInfo& m : maps) mapBytes += PackMap(m);
  for (const MapDevInfo& d : devs) devBytes += PackDev(d);
  // mkdir makes a single level, so the folder above MapData must exist already.
  if (!kavo::IsExistingDirectory(Folder())) ::mkdir(Folder().c_str(), 0755);
  bool ok = true;
  // A failed first write does not stop the second; the result is false when either failed.
  for (const auto& [path, bytes] : {std::pair{MapInfoPath(), &mapBytes}, std::pair{MapDevInfoPath(), &devBytes}}) {
    if (!kavo::WriteFileAtomically(path, *bytes)) {
      WriteLog(3, "Map file %s cannot be written", path.c_str());
      ok = false;
    }
  }
  return ok;
}

}  // namespace mapfile
