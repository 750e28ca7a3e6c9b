#pragma once
// The maps and device icons of the electronic map, and what the operator
// does with them, without widgets: adding maps and sub-maps, deleting a map
// with its whole sub-tree and every icon on it, placing and moving icons,
// the alarm state and the hit tests.
#include <string>
#include <vector>

#include "wallmap/MapFiles.h"

class MapModel {
 public:
  // Within 10 pixels of a point on both axes, strictly.
  static bool Near(int px, int py, int x, int y);

  std::vector<MapInfo>& Maps() { return m_maps; }
  std::vector<MapDevInfo>& Devs() { return m_devs; }
  const std::vector<MapInfo>& Maps() const { return m_maps; }
  const std::vector<MapDevInfo>& Devs() const { return m_devs; }

  const MapInfo* FindMap(const std::string& name) const;
  bool HasIconsOn(const std::string& map) const;
  // The current map and every map below it, parents before children; a
  // cycle in a damaged file cannot make the walk loop.
  std::vector<std::string> SubTree(const std::string& map) const;
  bool SubTreeHasIcons(const std::string& map) const;

  // False when a map of that name exists.
  bool AddMap(const std::string& name, const std::string& image, bool subMap, const std::string& parent, int x, int y);
  // Removes the map, its whole sub-tree and every icon on them; the
  // parent's name (empty for a top map or an unknown name).
  std::string DeleteMap(const std::string& map);

  // The first icon (any map) of the device; -1.
  int FindIcon(const std::string& devName) const;
  // Places a new icon or moves the device's icon to (map, x, y).
  void PlaceIcon(const std::string& devName, const std::string& map, int x, int y);
  // Removes the first icon of the device; true when there was one.
  bool RemoveIcon(const std::string& devName);
  // Sets the alarm state of the device's first icon on that map; true when found.
  bool SetAlarm(const std::string& devName, const std::string& map, int value);

  // The sub-map whose hot spot on `map` is near the point; null.
  const MapInfo* HotSpotAt(const std::string& map, int x, int y) const;
  // The first icon on `map` near the point; -1.
  int IconAt(const std::string& map, int x, int y) const;

 private:
  std::vector<MapInfo> m_maps;
  std::vector<MapDevInfo> m_devs;
};

// Zoom and drag of the map image (integer steps as the operator clicks).
struct MapRect {
  int l = 0, t = 0, r = 0, b = 0;
  int W() const { return r - l; }
  int H() const { return b - t; }
  bool operator==(const MapRect& o) const { return l == o.l && t == o.t && r == o.r && b == o.b; }
};
// One zoom-in step: out by a tenth of what the natural size exceeds the view.
MapRect ZoomIn(const MapRect& image, int naturalW, int naturalH, int clientW, int clientH);
// One zoom-out step, back towards the view's size.
MapRect ZoomOut(const MapRect& image, int naturalW, int naturalH, int clientW, int clientH);
// The drag offset after moving by (dx, dy): kept in [client - image, 0].
void ClampDrag(int& offX, int& offY, int dx, int dy, const MapRect& image, int clientW, int clientH);
