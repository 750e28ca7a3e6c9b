#pragma once
// Where the main window puts its panels. Every rectangle derives from the
// screen width W, the screen height SH and the window height H (the screen
// height while maximised, 768 restored) with T = H * 52 / 768.
#include <QRect>

struct MainLayout {
  int W, SH, H, T;
  QRect pageBar, videoToolbar, logToolbar, alarmList;
  QRect videoArea;   // Rv: record search, alarm search, TV wall, e-map, video manager
  QRect configArea;  // Rc: configuration manager
  QRect btnClose, btnMax, btnMin, btnSetting;

  // Left column: device list and the PTZ / alarm buttons.
  struct LeftColumn {
    QRect deviceList, btnPtz, btnAlarm;
  };
  LeftColumn LeftColumnFor(bool alarmListShown) const;
  // Other pages hide the two buttons and give the device list the whole column.
  QRect DeviceListWithoutButtons() const;

  static MainLayout Compute(int screenWidth, int screenHeight, int windowHeight, bool maximized);
};

// Windows-style rectangle (left, top, right, bottom) to a QRect.
QRect RectFromLTRB(int left, int top, int right, int bottom);
