#pragma once
// The electronic map view: shows one map picture with the hot spots of its
// sub-maps and the icons of the devices placed on it. The operator zooms
// and drags the picture, follows hot spots, drops devices from the device
// tree to place them, and clicks an icon to open the device's video. Icons
// blink while their device is in alarm. The maps and icons are kept in
// MapData/MapInfo.dll and MapData/MapDevInfo.dll.
#include <QImage>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "core/Records.h"
#include "wallmap/MapModel.h"

class CAddMapDlg;
class CDeviceListDlg;
class CMapVideodlg;
class CResMsgDlg;
class QMenu;

class CMapDlg : public QWidget {
 public:
  enum { IDD = 318 };
  enum Mode { kModeNormal = 0, kModeZoomIn = 1, kModeZoomOut = 2, kModeDrag = 3 };
  enum Command {
    kCmdAddMap = 32835,
    kCmdAddSubMap = 32836,
    kCmdDeleteMap = 32860,
    kCmdDeleteDevice = 32862,
    kCmdProperty = 32854,
    kCmdBack = 32837
  };

  explicit CMapDlg(QWidget* parent);
  ~CMapDlg() override;

  void ShowMap(const std::string& name);
  void OnDropDevice(int x, int y, DevInfo* dev);
  void SetMapDevAlarm(const char* devName, int value);
  void DelMapDev(const char* devName);
  void SetOperateMode(int mode);
  void AddMap(const std::string& name, const std::string& imagePath);
  bool SaveMapInfo();
  void LoadMapInfo();
  void SetExtScreenMode(int mode) { m_bExtScreen = mode; }
  void SetScreenRect(int left, int top, int right, int bottom);

  // The right-click menu as it would open now, and its commands.
  std::unique_ptr<QMenu> BuildMenu();
  void OnCommand(int id);

  MapModel& Model() { return m_model; }
  const std::string& CurrentMap() const { return m_strCurMap; }
  const std::string& RememberedDev() const { return m_strDevName; }
  const QString& InfoText() const { return m_strInfo; }
  int Mode() const { return m_nMode; }
  const MapRect& ImageRect() const { return m_rcImage; }
  CResMsgDlg* MsgDlg() const { return m_pMsgDlg; }
  CAddMapDlg* m_pAddMapDlg = nullptr;
  CMapVideodlg* m_pMapVideoDlg = nullptr;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void OnLButtonDown(const QPoint& p);
  void OnRButtonDown(const QPoint& p);
  void OpenIconVideo(const MapDevInfo& icon);
  void ResetMode();
  void DeleteCurrentMap();
  void Back();
  std::vector<CDeviceListDlg*> MapLists() const;
  void RefreshMapLists();
  void SelectInMapLists(const std::string& name);
  void ShowAddMapDlg(bool subMap);
  void ApplyModeCursor();
  MapRect ClientRect() const { return {0, 0, width(), height()}; }

  MapModel m_model;
  CResMsgDlg* m_pMsgDlg = nullptr;
  std::string m_strImagePath;
  std::string m_strCurMap;
  std::string m_strDevName;  // the icon the last right click hit
  QString m_strInfo;
  QImage m_image;
  QImage m_imgPoint, m_imgCamera, m_imgAlarm;
  QCursor* m_cursors[4] = {};
  bool m_bModeChanged = false;
  bool m_bDragging = false;
  bool m_bDragShown = false;
  bool m_bSubMap = false;
  int m_bExtScreen = 0;
  int m_nMode = kModeNormal;
  int m_nOffX = 0, m_nOffY = 0;
  MapRect m_rcImage;
  MapRect m_rcView;
  QPoint m_ptRClick;  // screen
  QPoint m_ptDragLast;
};
