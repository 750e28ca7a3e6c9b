// The device list commands: the right-click menus, sorting, moving,
// renaming, deleting a group's devices and playing a group.
#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QThread>

#include <cstring>

#include "core/DevInfoFile.h"
#include "core/GlobalLists.h"
#include "core/Settings.h"
#include "devices/CDeviceListDlg.h"
#include "devices/DevListCommands.h"
#include "devices/DevTreeRules.h"
#include "devices/IDevicesHost.h"
#include "devices/StrategyMembers.h"
#include "sys/DialogService.h"
#include "sys/StringTable.h"
#include "sys/TextCodec.h"
#include "ui/CDlgModifyName.h"
#include "ui/CResMsgDlg.h"
#include "ui/WinStyles.h"

// Holds the text of a right-clicked row. ChooseRClickMenu writes it before the menu opens, and
// OnModifyName reads it back as the starting text of the rename box.
std::string g_strRClickItemName;

namespace {

// Groups are told from devices by their text, because both kinds of row can sit directly below the
// root.
bool IsDevGroup(const std::string& name) {
  for (const DevGroupInfo& g : g_lstDevGroupInfo)
    if (name == g.GroupName) return true;
  return false;
}

kavo::MsgBoxAnswer AskSystem(UINT text, kavo::MsgBoxButtons buttons) {
  kavo::MsgBoxRequest request;
  request.caption = kavo::FromGbk(g_strTitle);
  request.text = LoadString(text);
  request.buttons = buttons;
  return kavo::AskUser(request);
}

}  // namespace

// Tries three page cases in order and returns from the first that fits. The choice has side
// effects that the later commands rely on: the first two cases select the row, which the sort,
// move, rename and delete handlers read back through GetSelectedItem, while the preview case
// stores it in m_hGroupMenuItem.
DevListMenu CDeviceListDlg::ChooseRClickMenu(const QPoint& pos) {
  HTREEITEM item = m_treeDev->HitTest(pos);
  const TreeItemPos p = PositionOf(item);
  const DevTreeItemRef ref = m_treeDev->GetItemRef(item);
  // Has to come before the plain page 0 test further down, which would otherwise catch this login
  // type as well and offer the preview menu.
  if (g_nLoginType == 1 && g_nCurPage == 0) {
    m_treeDev->SelectItem(item);
    if (!item || p.isRoot) return kMenuNone;
    g_strRClickItemName = m_treeDev->GetItemText(item);
    if (p.childOfRoot || p.underVss) return kMenuNone;
    // An NVR channel without children gets no menu under this login, in line with RenameSelected,
    // which accepts nothing but DEV_TYPE_IPC records here.
    if (ref.Device() && IsNvrChannel(*ref.Device()) && !p.hasChildren) return kMenuNone;
    return kMenuRename;
  }
  if (g_nCurPage == 3 && g_nCfgPage == 0) {
    m_treeDev->SelectItem(item);
    if (!item || p.isRoot) return kMenuNone;
    g_strRClickItemName = m_treeDev->GetItemText(item);  // the rename box opens with it
    // A child of the root can also be a device outside any group; its name fails this test and it
    // goes on to the device checks below.
    if (p.childOfRoot && IsDevGroup(m_treeDev->GetItemText(item))) return kMenuGroup;
    if (p.underVss) return kMenuNone;
    const DevInfo* dev = ref.Device();
    if (!dev) return kMenuNone;
    // A channel can be renamed but gets none of the other device commands.
    return IsNvrChannel(*dev) ? kMenuRename : kMenuDevice;
  }
  if (g_nCurPage == 0) {
    m_treeDev->SelectDropTarget(item);
    const DevListMenu menu = PreviewItemMenu(p, m_nViewMode);
    // The row is marked as drop target and not selected, so the play command needs this handle to
    // find it. A click that yields no menu leaves the earlier handle in place.
    if (menu != kMenuNone) m_hGroupMenuItem = item;
    return menu;
  }
  return kMenuNone;
}

void CDeviceListDlg::OnNMRClickTreeDev(const QPoint& pos) {
  const DevListMenu menu = ChooseRClickMenu(pos);
  if (menu != kMenuNone) ShowPopupMenu(menu, m_treeDev->viewport()->mapToGlobal(pos));
}

// The menu's texts come from the string table when it opens.
void CDeviceListDlg::ShowPopupMenu(DevListMenu menu, const QPoint& globalPos) {
  QMenu popup(this);
  // Each action carries its command id as data, so OnCommand gets the same ids whatever language
  // the texts are in. Closing the menu without a choice gives a null action and runs nothing.
  for (auto [command, text] : MenuCommands(menu)) popup.addAction(LoadString(text))->setData(command);
  if (QAction* chosen = popup.exec(globalPos)) OnCommand(chosen->data().toInt());
}

void CDeviceListDlg::OnCommand(int id) {
  switch (id) {
    case ID_SORT_ASCENDING: OnSortAscending(); break;
    case ID_SORT_DESCENDING: OnSortDescending(); break;
    case ID_DELETE_ALL_DEV: OnDeleteAllDev(); break;
    case ID_MOVE_UP: OnMoveUp(); break;
    case ID_MOVE_DOWN: OnMoveDown(); break;
    case ID_MODIFY_NAME: OnModifyName(); break;
    case ID_AUTO_PLAY_GROUP: OnAutoPlayGroup(); break;
    default: break;
  }
}

// Sorts under the list lock, then saves and refreshes after the lock is released. The return value
// of SortDevList counts moved records: with 0 the file is not written and the tree is not
// refreshed.
void CDeviceListDlg::SortSelectedGroup(bool descending) {
  HTREEITEM item = m_treeDev->GetSelectedItem();
  if (!item) return;
  const std::string group = m_treeDev->GetItemText(item);
  int moved;
  {
    std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
    moved = SortDevList(g_lstDevInfo, group.c_str(), descending);
  }
  if (moved == 0) return;
  SaveDevInfo();
  DevicesHost().RefreshDevTree();
}

void CDeviceListDlg::OnSortAscending() { SortSelectedGroup(false); }
void CDeviceListDlg::OnSortDescending() { SortSelectedGroup(true); }

void CDeviceListDlg::MoveSelected(bool down) {
  int result;
  {
    std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
    // Zero means success here, the reverse of the count that SortDevList returns, so the tests in
    // the two methods look opposite.
    result = MoveDevItem(g_lstDevInfo, m_treeDev->GetItemRef(m_treeDev->GetSelectedItem()).Device(), down);
  }
  if (result != 0) return;
  SaveDevInfo();
  DevicesHost().RefreshDevTree();
}

void CDeviceListDlg::OnMoveUp() { MoveSelected(false); }
void CDeviceListDlg::OnMoveDown() { MoveSelected(true); }

void CDeviceListDlg::OnModifyName() {
  char name[256] = {};
  kavo::CopyField(name, g_strRClickItemName);
  // The box edits the buffer in place, so `name` holds the new text once DoModal returns IDOK; any
  // other result leaves the device as it was.
  CDlgModifyName box(name, sizeof name, this);
  if (box.DoModal() != kavo::ui::IDOK) return;
  RenameSelected(name);
}

// Two combinations can be renamed: an IPC record under login type 1, whose name also goes to the
// cloud, and an NVR channel under login type 0, which is changed locally. Any other combination
// returns without touching the tree.
void CDeviceListDlg::RenameSelected(const char* newName) {
  DevInfo* dev = m_treeDev->GetItemRef(m_treeDev->GetSelectedItem()).Device();
  if (!dev || !newName) return;
  if (g_nLoginType == 1 && dev->DevType == DEV_TYPE_IPC) {
    // Another device of that name would share its record folder.
    bool taken = false;
    {
      std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
      // Records with the same DevId are left out of the comparison, so giving a device its present
      // name again does not count as taken.
      for (const DevInfo& d : g_lstDevInfo)
        taken = taken || (std::strcmp(d.DevName, newName) == 0 && std::strcmp(d.DevId, dev->DevId) != 0);
    }
    if (taken) {
      AskSystem(1522, kavo::MsgBoxButtons::Ok);
      return;
    }
    std::string utf8 = kavo::GbkToUtf8(newName);
    if (utf8.size() > 256) utf8.resize(kavo::GbkPrefixLength(utf8.c_str(), 256));
    // The cloud is asked first and without the list lock, so a slow answer does not block other
    // users of the list. A refusal returns here, before the local name changes, and the two names
    // stay equal.
    if (DevicesHost().CloudSetDevName(dev->DevId, utf8.c_str(), dev->LoginName, dev->LoginPsw) != 0) return;
    std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
    for (DevInfo& d : g_lstDevInfo)
      if (std::strcmp(d.DevId, dev->DevId) == 0) {
        // The old name must be copied before CopyField overwrites it, because
        // RenameStrategyMembers needs both names.
        const std::string oldName = kavo::FieldText(d.DevName);
        kavo::CopyField(d.DevName, newName);
        RenameStrategyMembers(d.DevId, oldName.c_str(), d.DevName);
        break;
      }
  } else if (g_nLoginType == 0 && IsNvrChannel(*dev)) {
    int result;
    {
      std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
      const std::string oldName = kavo::FieldText(dev->DevName);
      result = RenameNvrChannel(g_lstDevInfo, *dev, newName);
      if (result == 0) RenameStrategyMembers(dev->DevId, oldName.c_str(), dev->DevName);
    }
    // The message waits until the lock is gone; a box opened inside the block would hold the
    // device list for as long as the operator leaves it open.
    if (result != 0) {
      AskSystem(1522, kavo::MsgBoxButtons::Ok);
      return;
    }
  } else {
    return;
  }
  RebuildTree();
}

void CDeviceListDlg::OnDeleteAllDev() {
  HTREEITEM item = m_treeDev->GetSelectedItem();
  if (!item) return;
  const std::string group = m_treeDev->GetItemText(item);
  // The question appears just for a group in use; other groups are deleted without asking. Any
  // answer but Yes cancels.
  if (IsGroupInUse(group.c_str()) && AskSystem(1466, kavo::MsgBoxButtons::YesNo) != kavo::MsgBoxAnswer::Yes) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const int removed = DeleteGroupDevices(group.c_str());
  QApplication::restoreOverrideCursor();
  if (!removed) return;
  SaveDevInfo();
  DevicesHost().RefreshDevTree();
  ShowMsg(610);
}

// Works on the row remembered by ChooseRClickMenu, not on the selection, and does nothing once the
// operator has left page 0.
void CDeviceListDlg::OnAutoPlayGroup() {
  if (g_nCurPage != 0 || !m_hGroupMenuItem) return;
  if (IsUnderVssNode(m_hGroupMenuItem)) AutoPlayVssGroup(m_hGroupMenuItem);
  else AutoPlayDeviceGroup(m_hGroupMenuItem);
}

// Clears the windows of every video manager, adds up how many there are, then sends open requests
// for the devices below the node. Two managers with 16 and 4 windows give a capacity of 20.
void CDeviceListDlg::AutoPlayVssGroup(HTREEITEM server) {
  IDevicesHost& host = DevicesHost();
  if (host.MgrTalkActive(0)) host.SetTalkButtonIdle();
  int capacity = 0;
  // At least manager 0 is handled, even when the host reports a count of 0.
  for (int mgr = 0; mgr < std::max(1, host.VideoMgrCount()); ++mgr) {
    host.ClearAllWatches(mgr);
    capacity += host.VideoMgrWndCount(mgr);
  }
  int sent = 0;
  auto request = [&](HTREEITEM i) {
    _VSS_DEV_INFO* v = m_treeDev->GetItemRef(i).VssDevice();
    // Rows without a VSS device and devices in state 0 are skipped before the counter, so they use
    // up none of the capacity.
    if (!v || v->item.nState == 0) return;
    VssOpenRequest(v, VssOpenKind::kAutoPlay);
    // Spaces out the requests. The pause runs on the calling thread, so a hundred requests hold it
    // for at least half a second.
    QThread::msleep(5);
    ++sent;
  };
  for (HTREEITEM child = m_treeDev->GetChildItem(server); child && sent < capacity;
       child = m_treeDev->GetNextSiblingItem(child)) {
    // Tested again for each child because earlier requests may have raised the usage; the requests
    // already sent stand.
    if (m_fnMemoryOverLimit()) {
      ShowMsg(1424);
      return;
    }
    if (!m_treeDev->ItemHasChildren(child)) {
      request(child);
      continue;
    }
    for (HTREEITEM leaf = m_treeDev->GetChildItem(child); leaf; leaf = m_treeDev->GetNextSiblingItem(leaf))
      request(leaf);
  }
}

// Walks the group's children and fills windows with a running position (mgr, wnd) that `place`
// shares between calls. When AddWatch refuses (0, 4) with -100, the same record is tried again at
// (1, 0), so no item is lost at the change of manager.
void CDeviceListDlg::AutoPlayDeviceGroup(HTREEITEM group) {
  IDevicesHost& host = DevicesHost();
  constexpr int kMaxExtScreens = 3;
  int mgr = 0, wnd = 0;
  bool stopped = false;
  // Opens one item; -100 moves on to the next manager's first window.
  auto place = [&](HTREEITEM item, bool channelOrStream) {
    DevInfo* rec = m_treeDev->GetItemRef(item).Device();
    if (!rec || stopped) return;
    // A channel or stream is judged by its own Online flag. A direct child is instead looked up by
    // name below, and one online record of that name is enough.
    bool online = ReachableByStreamOnly(*rec) || (channelOrStream && rec->Online != 0);
    if (!channelOrStream)
      for (const DevInfo& d : g_lstDevInfo)
        if (std::strcmp(d.DevName, rec->DevName) == 0 && d.Online != 0) {
          online = true;
          break;
        }
    if (!online) return;
    if (rec->DevType == DEV_TYPE_IPC) kavo::CopyField(rec->Resolution, rec->DefRes);
    for (;;) {
      if (mgr >= std::max(1, host.VideoMgrCount())) return;  // no manager left: not opened
      // Any result other than -100 moves on to the next window.
      if (host.AddWatch(mgr, wnd, rec) != -100) {
        ++wnd;
        return;
      }
      // Managers 0 to 3 can be used; stepping to 4 sets `stopped`, which also ends the outer loop.
      if (++mgr > kMaxExtScreens) {
        stopped = true;
        return;
      }
      wnd = 0;
    }
  };
  for (HTREEITEM child = m_treeDev->GetChildItem(group); child && !stopped;
       child = m_treeDev->GetNextSiblingItem(child)) {
    DevInfo* rec = m_treeDev->GetItemRef(child).Device();
    if (!rec) continue;
    if (m_fnMemoryOverLimit()) {
      ShowMsg(1424);
      return;
    }
    // Under a login type other than 0, one device without user name or password ends the whole
    // run; the devices opened before it keep playing.
    if (g_nLoginType != 0 && (!rec->LoginName[0] || !rec->LoginPsw[0])) {
      ShowMsg(1432);
      return;
    }
    // Recorders and DVS devices are played through their leaves, not as a device of their own.
    if (rec->DevType == DEV_TYPE_NVR || rec->DevType == DEV_TYPE_DVS) {
      for (HTREEITEM leaf = m_treeDev->GetChildItem(child); leaf; leaf = m_treeDev->GetNextSiblingItem(leaf))
        place(leaf, true);
    } else {
      place(child, false);
    }
  }
}
