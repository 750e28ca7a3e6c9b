#pragma once
// What the TV-wall and e-map pages need of the main window: the video
// toolbars (the main window's and the pages' own, made by the main window),
// its device list and its frame. The application installs one at start
// (every method is pure); until then the calls do nothing.
class CDeviceListDlg;
class QWidget;

class IWallMapHost {
 public:
  enum Button { kPatrolButton, kTalkButton, kSoundButton };
  enum ToolbarVariant { kTVWallToolbar = 1, kEMapToolbar = 2 };

  virtual ~IWallMapHost() = default;
  // A page's own video toolbar (shown while the page stands on an extended
  // monitor), already switched to its variant; null when none can be made.
  virtual QWidget* CreatePageToolbar(QWidget* parent, ToolbarVariant variant) = 0;
  virtual void SetPageStyle(QWidget* toolbar, bool on) = 0;
  // Gives a toolbar button a face (an image resource of type "PNG");
  // toolbar null: the main window's toolbar.
  virtual void SetButtonFace(QWidget* toolbar, Button button, int face) = 0;
  virtual CDeviceListDlg* MainDeviceList() = 0;
  virtual QWidget* MainWindow() = 0;
};

IWallMapHost& WallMapHost();
// Installs a host (not owned); nullptr restores the do-nothing one.
void SetWallMapHost(IWallMapHost* host);
