#pragma once
// The electronic map's three icons (28 x 28, transparent ground): the hot
// spot of a sub-map, a device and a device in alarm. The skin generator
// writes them as MapData/Point.png, camera.png and camera_alarm.png beside
// the program; the map draws the same pictures when those files are missing.
#include <QImage>

namespace kavo::ui {

enum class MapIcon { HotSpot, Device, DeviceAlarm };

QImage DrawMapIcon(MapIcon icon);

}  // namespace kavo::ui
