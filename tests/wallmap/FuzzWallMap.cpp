// Fuzz entry for the readers of the TV wall's and the map's stored files
// (the map records of MapInfo.dll and MapDevInfo.dll and the TVWall.xml
// document) and of the play lists devsim's decoder takes from a peer. Built as a libFuzzer target in clang builds and
// run over fixed and mutated inputs by wallmap_model_tests everywhere.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/PeerXml.h"
#include "tools/devsim/SimDecoder.h"
#include "wallmap/MapFiles.h"
#include "wallmap/MapModel.h"
#include "wallmap/TvWallFile.h"

namespace {

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

template <size_t N>
bool Terminated(const char (&field)[N]) {
  return std::memchr(field, '\0', N) != nullptr;
}

void FuzzMapRecords(const std::string& bytes) {
  const auto maps = mapfile::ParseMaps(bytes);
  const auto devs = mapfile::ParseDevs(bytes);
  Require(maps.size() == bytes.size() / mapfile::kMapRecord);
  Require(devs.size() == bytes.size() / mapfile::kDevRecord);
  MapModel model;
  model.Maps() = maps;
  model.Devs() = devs;
  for (const MapInfo& m : maps) {
    Require(Terminated(m.szMapName) && Terminated(m.szImagePath) && Terminated(m.szParentMap));
    Require(mapfile::PackMap(m).size() == mapfile::kMapRecord);
    Require(model.SubTree(m.szMapName).size() <= maps.size() + 1);
  }
  for (const MapDevInfo& d : devs) {
    Require(Terminated(d.szMapName) && Terminated(d.szDevName) && d.nAlarm == 0);
    Require(mapfile::PackDev(d).size() == mapfile::kDevRecord);
  }
  if (!maps.empty()) model.DeleteMap(maps.front().szMapName);
}

void FuzzTvWall(const std::string& text) {
  TiXmlDocument doc;
  if (!kavo::xml::ParsePeerXml(doc, text)) return;
  TvWallModel model;
  tvwall::ReadDocument(doc, model, [](const std::string& name) { return name.size() % 2 == 0; });
  Require(model.Rows() >= 1 && model.Rows() <= 20 && model.Cols() >= 1 && model.Cols() <= 20);
  Require(model.Monitors().size() <= 400);
  model.BuildCells(640, 480);
  model.UpdateMonitorRects();
  model.RemoveDecoder("x", true);
}

void FuzzPlayList(const std::string& text) {
  std::vector<SimPlayScheme> schemes;
  std::string error;
  const bool ok = ParsePlayList(text, schemes, &error);
  Require(ok || !error.empty());
  Require(schemes.size() <= kMaxPlaySchemes);
  for (const SimPlayScheme& s : schemes) {
    Require(s.entries.size() <= kMaxPlayEntries);
    for (const SimPlayEntry& e : s.entries)
      Require(!e.url.empty() && e.url.size() <= kMaxPlayValue && e.password.size() <= kMaxPlayValue);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0: FuzzMapRecords(rest); break;
    case 1: FuzzTvWall(rest); break;
    default: FuzzPlayList(rest); break;
  }
  return 0;
}
