/*
 * Draws one map at a time and turns mouse, menu and drop input into changes of the map model.
 * ShowMap is the centre: hot spots, the Back command, adding and deleting all end there, and it
 * sets the current map name that painting and hit tests filter by. Changes to maps or placed icons
 * are written to file right after the model takes them. Device lists that show maps are refreshed
 * or moved to the same entry. The shared device list is read only under its lock.
 */
#include "wallmap/CMapDlg.h"

#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <mutex>
#include <vector>

#include "core/AppUtils.h"
#include "core/GlobalLists.h"
#include "core/Settings.h"
#include "devices/CDeviceListDlg.h"
#include "sys/DialogService.h"
#include "sys/StringTable.h"
#include "ui/CGdiManger.h"
#include "ui/CResMsgDlg.h"
#include "ui/CommandMenu.h"
#include "ui/MapIcons.h"
#include "ui/ModeCursors.h"
#include "wallmap/CAddMapDlg.h"
#include "wallmap/CMapManagerDlg.h"
#include "wallmap/CMapVideodlg.h"
#include "wallmap/IWallMapHost.h"

namespace {

// Pictures are drawn 14 pixels up and left of their stored point, which centres a 28-pixel icon on
// it: the point 100, 60 puts the corner at 86, 46.
constexpr int kIconHalf = 14;

// The shipped icon, or the same picture drawn here when the file is missing.
QImage LoadIcon(const std::string& path, kavo::ui::MapIcon icon) {
  QImage img(QString::fromLocal8Bit(path.c_str()));
  return img.isNull() ? kavo::ui::DrawMapIcon(icon) : img;
}

// Returns a copy, so the caller can use the record after the lock is released. The flag is written
// on both paths and need not be set beforehand; when it is false the record is a default one.
DevInfo FindDevice(const std::string& name, bool* found) {
  std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
  for (const DevInfo& d : g_lstDevInfo) {
    if (name != d.DevName) continue;
    *found = true;
    return d;
  }
  *found = false;
  return DevInfo{};
}

// Blocks until the operator answers; whatever is not OK counts as a refusal.
bool Confirm(QWidget* parent, unsigned id) {
  kavo::MsgBoxRequest req;
  req.parent = parent;
  req.caption = CGdiManger::ToWide(g_strTitle);
  req.text = LoadString(id);
  req.buttons = kavo::MsgBoxButtons::OkCancel;
  return kavo::AskUser(req) == kavo::MsgBoxAnswer::Ok;
}

}  // namespace

CMapDlg::CMapDlg(QWidget* parent) : QWidget(parent) {
  setObjectName("CMapDlg");
  setMouseTracking(true);
  m_pMsgDlg = new CResMsgDlg(this);
  m_pAddMapDlg = new CAddMapDlg(this);
  m_pMapVideoDlg = new CMapVideodlg(this);
  const std::string app = GetProgramPath();  // the icons ship with the program
  m_imgPoint = LoadIcon(app + "MapData/Point.png", kavo::ui::MapIcon::HotSpot);
  m_imgCamera = LoadIcon(app + "MapData/camera.png", kavo::ui::MapIcon::Device);
  m_imgAlarm = LoadIcon(app + "MapData/camera_alarm.png", kavo::ui::MapIcon::DeviceAlarm);
  // The map's modes are numbered as the shared mouse modes (3 drags).
  for (int mode = kModeNormal; mode <= kModeDrag; ++mode) m_cursors[mode] = new QCursor(kavo::ui::LoadModeCursor(mode));
  // This fills the model but selects no map: the current name stays empty, and nothing but the
  // background is painted until ShowMap runs.
  LoadMapInfo();
}

CMapDlg::~CMapDlg() {
  for (QCursor* c : m_cursors) delete c;
}

void CMapDlg::LoadMapInfo() { mapfile::Load(m_model.Maps(), m_model.Devs()); }
bool CMapDlg::SaveMapInfo() { return mapfile::Save(m_model.Maps(), m_model.Devs()); }

// The picture rectangle is kept in the view's own coordinates, so the origin is taken off: 225, 40
// to 1000, 700 becomes 0, 0 to 775, 660. A zoomed picture goes back to filling the view.
void CMapDlg::SetScreenRect(int left, int top, int right, int bottom) {
  m_rcView = {left, top, right, bottom};
  m_rcImage = {0, 0, right - left, bottom - top};
}

// An unknown name keeps the present map and only repaints. A known one loads its picture again and
// drops zoom and drag, so calling this with the current name works as a full refresh.
void CMapDlg::ShowMap(const std::string& name) {
  if (const MapInfo* map = m_model.FindMap(name)) {
    m_strImagePath = map->szImagePath;
    m_strCurMap = name;
    m_image = QImage(CGdiManger::ToWide(m_strImagePath));
    m_nOffX = m_nOffY = 0;
    m_rcImage = ClientRect();
    m_bDragShown = false;
  }
  update();
}

void CMapDlg::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().window());
  if (!m_strImagePath.empty() && !m_image.isNull()) {
    // An all-zero rectangle means that none has been set, and the picture then fills the view.
    const MapRect r = m_rcImage == MapRect{} ? ClientRect() : m_rcImage;
    // After a drag the offsets give the corner and the rectangle only the size; otherwise the
    // rectangle gives both.
    const QRect target = m_bDragShown ? QRect(m_nOffX, m_nOffY, r.W(), r.H()) : QRect(r.l, r.t, r.W(), r.H());
    p.drawImage(target, m_image);
  }
  if (m_strCurMap.empty()) return;
  // Hot spots are the maps whose parent is the current one. Their points, like those of the
  // devices below, are view pixels: zoom and drag offset are not applied to them.
  for (const MapInfo& m : m_model.Maps())
    if (m_strCurMap == m.szParentMap) p.drawImage(m.x - kIconHalf, m.y - kIconHalf, m_imgPoint);
  const QFontMetrics fm(font());
  for (const MapDevInfo& d : m_model.Devs()) {
    if (m_strCurMap != d.szMapName) continue;
    p.drawImage(d.x - kIconHalf, d.y - kIconHalf, d.nAlarm ? m_imgAlarm : m_imgCamera);
    const QString name = CGdiManger::ToWide(d.szDevName);
    const int w = fm.horizontalAdvance(name), h = fm.height();
    // The label ends where the icon begins. For the point 200, 100 and a text 60 wide and 16 high
    // the box starts at 156, 70 and reaches down to 86, the icon's top.
    const QRect box(d.x - w / 2 - kIconHalf, d.y - kIconHalf - h, w, h);
    p.setPen(Qt::black);
    p.drawText(box, 0, name);
  }
}

// Until SetOperateMode has been called once the flag is false and the cursor is left alone. The
// range check keeps the mode a valid index into the four cursors.
void CMapDlg::ApplyModeCursor() {
  if (m_bModeChanged && m_nMode >= 0 && m_nMode < 4) setCursor(*m_cursors[m_nMode]);
}

void CMapDlg::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  // The hand over something clickable wins over the mode's cursor, which comes back as soon as the
  // pointer moves off it.
  if (m_model.HotSpotAt(m_strCurMap, p.x(), p.y()) || m_model.IconAt(m_strCurMap, p.x(), p.y()) >= 0)
    setCursor(Qt::PointingHandCursor);
  else if (m_bModeChanged) ApplyModeCursor();
  else unsetCursor();
  if (!m_bDragging || m_nMode != kModeDrag) return;
  const QPoint d = p - m_ptDragLast;
  if (d.isNull()) return;
  // Each step is measured from the previous move, not from the press: going from 100, 100 to 103,
  // 98 yields 3, -2. Without this update the distance already covered would be added again.
  m_ptDragLast = p;
  ClampDrag(m_nOffX, m_nOffY, d.x(), d.y(), m_rcImage, width(), height());
  m_bDragShown = true;
  update();
}

void CMapDlg::leaveEvent(QEvent*) {
  unsetCursor();
  // A drag ends when the pointer leaves, and coming back needs a new press.
  m_bDragging = false;
}

void CMapDlg::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) OnLButtonDown(event->position().toPoint());
  else if (event->button() == Qt::RightButton) OnRButtonDown(event->position().toPoint());
}

void CMapDlg::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) m_bDragging = false;
}

// Returns to the normal mode without touching the picture, whereas SetOperateMode with the normal
// mode also reloads the map and so undoes the zoom.
void CMapDlg::ResetMode() {
  if (m_nMode == kModeNormal) return;
  m_nMode = kModeNormal;
  ApplyModeCursor();
}

// Hot spots are tried first, then device icons, and only a click on neither reaches the zoom and
// drag modes. A click on an icon therefore opens its video even while zooming.
void CMapDlg::OnLButtonDown(const QPoint& p) {
  if (const MapInfo* spot = m_model.HotSpotAt(m_strCurMap, p.x(), p.y())) {
    // Copied, because spot points into the model's map list and would dangle if a later step
    // changed that list.
    const std::string name = spot->szMapName;
    ShowMap(name);
    SelectInMapLists(name);
    ResetMode();
    return;
  }
  const int icon = m_model.IconAt(m_strCurMap, p.x(), p.y());
  if (icon >= 0) {
    OpenIconVideo(m_model.Devs()[static_cast<size_t>(icon)]);
    return;
  }
  if (m_nMode == kModeZoomIn || m_nMode == kModeZoomOut) {
    if (m_image.isNull()) return;
    if (m_rcImage == MapRect{}) m_rcImage = ClientRect();
    m_rcImage = m_nMode == kModeZoomIn ? ZoomIn(m_rcImage, m_image.width(), m_image.height(), width(), height())
                                       : ZoomOut(m_rcImage, m_image.width(), m_image.height(), width(), height());
    // The offsets follow the zoomed rectangle, so a drag that comes next starts from where the
    // picture now stands.
    m_nOffX = m_rcImage.l;
    m_nOffY = m_rcImage.t;
    m_bDragShown = false;
    update();
  } else if (m_nMode == kModeDrag) {
    m_bDragging = true;
    m_ptDragLast = p;
  }
}

void CMapDlg::OpenIconVideo(const MapDevInfo& icon) {
  DevInfo* dev = nullptr;
  {
    // Not held across the watch: stopping a stream waits for threads that take it.
    std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
    for (DevInfo& d : g_lstDevInfo)
      if (std::strcmp(d.DevName, icon.szDevName) == 0) {
        dev = &d;
        break;
      }
  }
  if (!dev || !m_pMapVideoDlg) return;  // an icon whose device is gone does nothing
  m_pMapVideoDlg->ShowVideo(dev);
  const QPoint centre = mapToGlobal(rect().center());
  // The pop-up's lower right corner lands on the view's centre: with the centre at 900, 600 it
  // opens at 548, 312.
  m_pMapVideoDlg->setGeometry(centre.x() - 352, centre.y() - 288, 352, 288);
  m_pMapVideoDlg->show();
  ResetMode();
}

void CMapDlg::OnRButtonDown(const QPoint& p) {
  m_strInfo.clear();
  const QString path = LoadString(1000), mapName = LoadString(1001), child = LoadString(1002),
                devName = LoadString(1003), devIp = LoadString(1004);
  const auto pair = [](const QString& a, const QString& av, const QString& b, const QString& bv) {
    return CaptionedText(a, av) + "\n" + CaptionedText(b, bv);
  };
  // Each match overwrites the text before it, so the last one in the list stands. A device icon,
  // looked up after the loop, replaces it again if its device is still listed.
  for (const MapInfo& m : m_model.Maps()) {
    if (m_strCurMap == m.szMapName)
      m_strInfo = pair(path, CGdiManger::ToWide(m.szImagePath), mapName, CGdiManger::ToWide(m.szMapName));
    else if (m_strCurMap == m.szParentMap && MapModel::Near(p.x(), p.y(), m.x, m.y))
      m_strInfo = pair(path, CGdiManger::ToWide(m.szImagePath), child, CGdiManger::ToWide(m.szMapName));
  }
  const int icon = m_model.IconAt(m_strCurMap, p.x(), p.y());
  if (icon >= 0) {
    m_strDevName = m_model.Devs()[static_cast<size_t>(icon)].szDevName;
    bool found = false;
    const DevInfo dev = FindDevice(m_strDevName, &found);
    if (found) m_strInfo = pair(devName, CGdiManger::ToWide(dev.DevName), devIp, CGdiManger::ToWide(dev.IPAddr));
  }
  // Kept in screen coordinates for AddMap, which turns it back into view coordinates to place the
  // new map's hot spot where the menu was opened.
  m_ptRClick = mapToGlobal(p);
  kavo::ui::PopupCommandMenu(BuildMenu().release(), m_ptRClick, this, [this](int command) { OnCommand(command); });
}

std::unique_ptr<QMenu> CMapDlg::BuildMenu() {
  auto menu = std::make_unique<QMenu>(this);
  // The command number travels in the action's data; a sub-map needs a current map as its parent,
  // and deleting a device needs a remembered icon.
  const auto add = [&](int id, unsigned text, bool enabled) {
    QAction* a = menu->addAction(LoadString(text));
    a->setData(id);
    a->setEnabled(enabled);
  };
  add(kCmdAddMap, 942, true);
  add(kCmdAddSubMap, 943, !m_strCurMap.empty());
  add(kCmdDeleteMap, 944, true);
  add(kCmdDeleteDevice, 945, !m_strDevName.empty());
  menu->addSeparator();
  add(kCmdProperty, 946, true);
  add(kCmdBack, 947, true);
  return menu;
}

void CMapDlg::OnCommand(int id) {
  switch (id) {
    case kCmdAddMap: ShowAddMapDlg(false); break;
    case kCmdAddSubMap: ShowAddMapDlg(true); break;
    case kCmdDeleteMap: DeleteCurrentMap(); break;
    case kCmdDeleteDevice:
      // The removal is saved at once, so the icon does not come back at the next start.
      if (m_model.RemoveIcon(m_strDevName)) SaveMapInfo();
      ShowMap(m_strCurMap);
      break;
    case kCmdProperty:
      if (!m_strInfo.isEmpty()) m_pMsgDlg->ShowMessage(m_strInfo);
      break;
    case kCmdBack: Back(); break;
    default: break;
  }
}

void CMapDlg::ShowAddMapDlg(bool subMap) {
  // The dialog hands back only a name and a path, and does so after this method has returned, so
  // the kind of map is remembered here for AddMap.
  m_bSubMap = subMap;
  m_pAddMapDlg->ClearFields();
  const QPoint centre = isVisible() ? mapToGlobal(rect().center()) : rect().center();
  m_pAddMapDlg->move(centre - QPoint(m_pAddMapDlg->width() / 2, m_pAddMapDlg->height() / 2));
  m_pAddMapDlg->show();
}

// Maps are looked up by name, so a name in use is refused before anything changes. The lists are
// rebuilt before the new map is shown, and the file is written last.
void CMapDlg::AddMap(const std::string& name, const std::string& imagePath) {
  if (m_model.FindMap(name)) {
    m_pMsgDlg->ShowMessage(LoadString(1005));
    return;
  }
  const QPoint spot = mapFromGlobal(m_ptRClick);
  m_model.AddMap(name, imagePath, m_bSubMap, m_strCurMap, spot.x(), spot.y());
  RefreshMapLists();
  ShowMap(name);
  SaveMapInfo();
}

void CMapDlg::DeleteCurrentMap() {
  if (m_strCurMap.empty()) return;
  // The whole sub-tree goes, so ask when any map of it holds icons.
  if (m_model.SubTreeHasIcons(m_strCurMap) && !Confirm(this, 1007)) return;
  // DeleteMap returns the name of the map to show next, or an empty one when there is none.
  m_strCurMap = m_model.DeleteMap(m_strCurMap);
  RefreshMapLists();
  // Cleared by hand, because ShowMap is skipped when no map is left and the deleted picture would
  // otherwise go on being painted.
  m_strImagePath.clear();
  m_image = QImage();
  if (!m_strCurMap.empty()) {
    ShowMap(m_strCurMap);
    SelectInMapLists(m_strCurMap);
  }
  update();
  SaveMapInfo();
}

void CMapDlg::Back() {
  const MapInfo* map = m_model.FindMap(m_strCurMap);
  // A top-level map has an empty parent name, and Back does nothing there.
  if (!map || !map->szParentMap[0]) return;
  const std::string parent = map->szParentMap;
  ShowMap(parent);
  SelectInMapLists(parent);
}

// The main window's device list and the page's own, while they show maps.
std::vector<CDeviceListDlg*> CMapDlg::MapLists() const {
  std::vector<CDeviceListDlg*> lists;
  if (CDeviceListDlg* main = WallMapHost().MainDeviceList()) lists.push_back(main);
  if (auto* page = dynamic_cast<CMapManagerDlg*>(parentWidget()))
    if (page->m_pDevListDlg) lists.push_back(page->m_pDevListDlg);
  // Lists in another view mode are left out, since ShowMapList and the selection of a map name
  // make sense only in the map list.
  lists.erase(std::remove_if(lists.begin(), lists.end(), [](CDeviceListDlg* l) { return l->m_nViewMode != 3; }),
              lists.end());
  return lists;
}

void CMapDlg::RefreshMapLists() {
  for (CDeviceListDlg* list : MapLists()) list->ShowMapList();
}

void CMapDlg::SelectInMapLists(const std::string& name) {
  for (CDeviceListDlg* list : MapLists()) list->SelectItemByText(name.c_str());
}

void CMapDlg::OnDropDevice(int x, int y, DevInfo* dev) {
  if (!dev) return;
  const QPoint p = mapFromGlobal(QPoint(x, y));
  // The search goes by name alone, not by map, so a device that already has an icon elsewhere asks
  // before it is placed again.
  if (m_model.FindIcon(dev->DevName) >= 0 && !Confirm(this, 1006)) return;
  m_model.PlaceIcon(dev->DevName, m_strCurMap, p.x(), p.y());
  SaveMapInfo();
  update();
}

void CMapDlg::SetMapDevAlarm(const char* devName, int value) {
  // The alarm value is not written to file here, unlike a placed or removed icon.
  if (devName && m_model.SetAlarm(devName, m_strCurMap, value)) ShowMap(m_strCurMap);
}

void CMapDlg::DelMapDev(const char* devName) {
  if (devName && m_model.RemoveIcon(devName)) {
    SaveMapInfo();
    update();
  }
}

// Ignored while no map is shown. The mode doubles as the index of its cursor, which is why values
// outside 0 to 3 are refused.
void CMapDlg::SetOperateMode(int mode) {
  if (m_strCurMap.empty() || mode < kModeNormal || mode > kModeDrag) return;
  m_bModeChanged = true;
  m_nMode = mode;
  ApplyModeCursor();
  if (mode == kModeNormal) ShowMap(m_strCurMap);
}

void CMapDlg::resizeEvent(QResizeEvent*) {
  // A zoom worked out for the old size no longer fits, so the picture fills the view again.
  m_rcImage = ClientRect();
  m_bDragShown = false;
}

void CMapDlg::keyPressEvent(QKeyEvent* event) {
  // Returning with the event still accepted also keeps these keys from travelling on to the parent
  // widget.
  if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return;
  QWidget::keyPressEvent(event);
}
