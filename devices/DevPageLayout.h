#pragma once
// Where every control of the device settings page goes for a client
// rectangle: fixed offsets in the upper half, rows from the middle line in
// the lower half, the result list filling what is left.
#include <QRect>

#include <map>

// Control id -> rectangle. `language` is g_nLanguage (3 moves the line starts).
std::map<int, QRect> DevPageLayout(int left, int top, int width, int height, int language);
