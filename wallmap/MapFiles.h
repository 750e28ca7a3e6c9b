#pragma once
// The electronic map's two stored files in MapData/, records back to back
// without header or count, little-endian, zero-filled after each text:
//
//   MapInfo.dll     3084-byte maps:  0 bSubMap i32, 4 szMapName[1024],
//                   1028 szImagePath[1024], 2052 szParentMap[1024],
//                   3076 x i32, 3080 y i32 (the hot spot on the parent)
//   MapDevInfo.dll  1292-byte icons: 0 szMapName[1024], 1024 szDevName[256],
//                   1280 nAlarm i32, 1284 x i32, 1288 y i32
//
// The bytes are packed at explicit offsets, never by writing a struct. A
// damaged file loads its whole records (a trailing part record is
// ignored) and every text is cut at its field's last byte. The alarm
// state is runtime only: it is stored as 0, so an icon never starts in
// alarm because the program stopped mid-blink.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct MapInfo {
  int32_t bSubMap = 0;
  char szMapName[1024] = {};
  char szImagePath[1024] = {};
  char szParentMap[1024] = {};
  int32_t x = 0;
  int32_t y = 0;
};

struct MapDevInfo {
  char szMapName[1024] = {};
  char szDevName[256] = {};
  int32_t nAlarm = 0;
  int32_t x = 0;
  int32_t y = 0;
};

namespace mapfile {

constexpr size_t kMapRecord = 3084;
constexpr size_t kDevRecord = 1292;
// A bound on what a load reads: far more maps and icons than any site has.
constexpr size_t kMaxRecords = 100000;

std::string Folder();  // "<DataDir>MapData"
std::string MapInfoPath();
std::string MapDevInfoPath();

std::string PackMap(const MapInfo& map);
std::string PackDev(const MapDevInfo& dev);
// `bytes` holds at least one whole record.
MapInfo UnpackMap(const char* bytes);
MapDevInfo UnpackDev(const char* bytes);

// Whole records of a file's bytes (at most kMaxRecords).
std::vector<MapInfo> ParseMaps(const std::string& bytes);
std::vector<MapDevInfo> ParseDevs(const std::string& bytes);

// A missing or unreadable file gives an empty list.
void Load(std::vector<MapInfo>& maps, std::vector<MapDevInfo>& devs);
// Writes both files; a file that cannot be written is skipped (false).
bool Save(const std::vector<MapInfo>& maps, const std::vector<MapDevInfo>& devs);

}  // namespace mapfile
