// The electronic map's icons, shipped in the program folder's MapData/
// (beside Images/, where the skin goes).
#include "ui/MapIcons.h"
#include "SkinCanvas.h"

namespace skingen {

void WriteMapIcons(SkinWriter& out) {
  using kavo::ui::MapIcon;
  out.Save("../MapData/Point.png", kavo::ui::DrawMapIcon(MapIcon::HotSpot));
  out.Save("../MapData/camera.png", kavo::ui::DrawMapIcon(MapIcon::Device));
  out.Save("../MapData/camera_alarm.png", kavo::ui::DrawMapIcon(MapIcon::DeviceAlarm));
}

}  // namespace skingen
