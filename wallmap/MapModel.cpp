/*
 * Keeps maps and device icons in two flat lists joined by name: a map names its parent, an icon
 * names its map and its device. Lookups scan from the front and the first match wins, while
 * deleting follows the parent names through SubTree. Pointers and indices from the lookups can go
 * stale once the lists change. The zoom and drag functions at the end work on the values passed in
 * alone.
 */
#include "wallmap/MapModel.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "sys/TextCodec.h"

bool MapModel::Near(int px, int py, int x, int y) { return std::abs(px - x) < 10 && std::abs(py - y) < 10; }

const MapInfo* MapModel::FindMap(const std::string& name) const {
  for (const MapInfo& m : m_maps)
    if (name == m.szMapName) return &m;
  return nullptr;
}

bool MapModel::HasIconsOn(const std::string& map) const {
  return std::any_of(m_devs.begin(), m_devs.end(), [&](const MapDevInfo& d) { return map == d.szMapName; });
}

std::vector<std::string> MapModel::SubTree(const std::string& map) const {
  std::vector<std::string> out{map};
  std::set<std::string> seen{map};
  // Indexing matters here, because push_back can move the elements of `out` while the loop runs.
  for (size_t i = 0; i < out.size(); ++i) {  // breadth first, no recursion
    for (const MapInfo& m : m_maps) {
      // A nameless map is skipped: its empty name would match the empty parent of the top maps and
      // pull them into the walk.
      if (out[i] != m.szParentMap || !m.szMapName[0]) continue;
      if (seen.insert(m.szMapName).second) out.push_back(m.szMapName);
    }
  }
  return out;
}

bool MapModel::SubTreeHasIcons(const std::string& map) const {
  for (const std::string& m : SubTree(map))
    if (HasIconsOn(m)) return true;
  return false;
}

bool MapModel::AddMap(const std::string& name, const std::string& image, bool subMap, const std::string& parent, int x,
                      int y) {
  if (FindMap(name)) return false;
  MapInfo m;
  m.bSubMap = subMap ? 1 : 0;
  kavo::CopyField(m.szMapName, name);
  kavo::CopyField(m.szImagePath, image);
  if (subMap) {
    kavo::CopyField(m.szParentMap, parent);
    m.x = x;
    m.y = y;
  }
  m_maps.push_back(m);
  return true;
}

std::string MapModel::DeleteMap(const std::string& map) {
  const MapInfo* self = FindMap(map);
  // The parent's name is copied and the sub-tree collected before erasing, since `self` points
  // into m_maps and the walk needs the parent links.
  const std::string parent = self ? self->szParentMap : "";
  const std::vector<std::string> gone = SubTree(map);
  const std::set<std::string> names(gone.begin(), gone.end());
  m_devs.erase(std::remove_if(m_devs.begin(), m_devs.end(),
                              [&](const MapDevInfo& d) { return names.count(d.szMapName); }),
               m_devs.end());
  m_maps.erase(std::remove_if(m_maps.begin(), m_maps.end(), [&](const MapInfo& m) { return names.count(m.szMapName); }),
               m_maps.end());
  return parent;
}

int MapModel::FindIcon(const std::string& devName) const {
  for (size_t i = 0; i < m_devs.size(); ++i)
    if (devName == m_devs[i].szDevName) return static_cast<int>(i);
  return -1;
}

void MapModel::PlaceIcon(const std::string& devName, const std::string& map, int x, int y) {
  const int at = FindIcon(devName);
  if (at < 0) m_devs.emplace_back();
  MapDevInfo& d = at < 0 ? m_devs.back() : m_devs[static_cast<size_t>(at)];
  // An icon that is moved also starts from a blank record, so its alarm state returns to 0.
  d = MapDevInfo{};
  kavo::CopyField(d.szMapName, map);
  kavo::CopyField(d.szDevName, devName);
  d.x = x;
  d.y = y;
}

bool MapModel::RemoveIcon(const std::string& devName) {
  const int at = FindIcon(devName);
  if (at < 0) return false;
  m_devs.erase(m_devs.begin() + at);
  return true;
}

bool MapModel::SetAlarm(const std::string& devName, const std::string& map, int value) {
  for (MapDevInfo& d : m_devs) {
    if (map != d.szMapName || devName != d.szDevName) continue;
    d.nAlarm = value;
    return true;
  }
  return false;
}

const MapInfo* MapModel::HotSpotAt(const std::string& map, int x, int y) const {
  for (const MapInfo& m : m_maps)
    if (map == m.szParentMap && Near(x, y, m.x, m.y)) return &m;
  return nullptr;
}

int MapModel::IconAt(const std::string& map, int x, int y) const {
  for (size_t i = 0; i < m_devs.size(); ++i)
    if (map == m_devs[i].szMapName && Near(x, y, m_devs[i].x, m_devs[i].y)) return static_cast<int>(i);
  return -1;
}

MapRect ZoomIn(const MapRect& image, int naturalW, int naturalH, int clientW, int clientH) {
  MapRect r = image;
  // The step depends on the natural and view sizes, not the current one, so it stays constant: a
  // natural width of 1800 in a view of 800 gives 100 a side, and 800 reaches 1800 in five clicks.
  // A difference below 10 gives a step of 0.
  const int dw = (naturalW - clientW) / 10, dh = (naturalH - clientH) / 10;
  if (r.W() < naturalW) {
    r.l -= dw;
    r.r += dw;
  }
  if (r.H() < naturalH) {
    r.t -= dh;
    r.b += dh;
  }
  return r;
}

MapRect ZoomOut(const MapRect& image, int naturalW, int naturalH, int clientW, int clientH) {
  MapRect r = image;
  const int dw = (naturalW - clientW) / 10, dh = (naturalH - clientH) / 10;
  // Both sides move in by the same amount, so the centre stays put, and each axis stops by itself.
  if (r.W() > clientW) {
    r.l += dw;
    r.r -= dw;
  }
  if (r.H() > clientH) {
    r.t += dh;
    r.b -= dh;
  }
  return r;
}

void ClampDrag(int& offX, int& offY, int dx, int dy, const MapRect& image, int clientW, int clientH) {
  offX += dx;
  offY += dy;
  if (offX >= 1) offX = 0;
  // An image 1000 wide in a view of 800 has a lower bound of -200: an offset of -150 dragged by
  // -100 becomes -250 and is set to -200. The range needs an image at least as large as the view.
  if (offX < clientW - image.W()) offX = clientW - image.W();
  if (offY >= 1) offY = 0;
  if (offY < clientH - image.H()) offY = clientH - image.H();
}
