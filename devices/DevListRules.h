#pragma once
// The rules of the device list panel as plain functions over where an item
// sits in its tree: what a click means, which menu a right click opens,
// where a dropped device goes, and how a platform item is asked for.
#include <string>
#include <utility>
#include <vector>

#include "live/VssDevInfo.h"

// Where an item sits. A null item has exists false.
struct TreeItemPos {
  bool exists = false;
  bool isRoot = false;
  bool childOfRoot = false;       // a group, Online/Offline or "VSS"
  bool grandchildOfRoot = false;  // a device directly under a group, a server node
  bool hasChildren = false;
  bool underVss = false;  // some ancestor is "VSS"
  bool isVss = false;     // the "VSS" item itself
  bool parentIsVss = false;
  bool greatGrandparentIsVss = false;
};

// The click rule that applies (1 to 8, in the order they are tried).
enum ClickRule : int {
  kClickMap = 1,
  kClickRecScheme,
  kClickGroup,
  kClickNode,
  kClickDevice,
  kClickVssLeaf,
  kClickLeaf,
  kClickNothing,
};
ClickRule ClassifyClick(const TreeItemPos& pos, int viewMode, bool recSchemeTree);

// Items that can be dragged: leaves whose parent is not the root.
inline bool CanDrag(const TreeItemPos& pos) {
  return pos.exists && !pos.hasChildren && !pos.isRoot && !pos.childOfRoot;
}

// The menus of a right click.
enum DevListMenu : int {
  kMenuNone = 0,
  kMenuGroup,     // 344, pop-up 0: sort and delete the group's devices
  kMenuDevice,    // 344, pop-up 1: move up and down
  kMenuRename,    // 344, pop-up 2: rename
  kMenuAutoPlay,  // 210, pop-up 1: auto play the group
};
// Preview page in local mode: the auto-play menu for groups and platform server nodes.
DevListMenu PreviewItemMenu(const TreeItemPos& pos, int viewMode);

// Command ids of the menus and the string that labels each, in menu order.
std::vector<std::pair<int, int>> MenuCommands(DevListMenu menu);
enum : int {
  ID_SORT_ASCENDING = 32887,
  ID_SORT_DESCENDING = 32888,
  ID_DELETE_ALL_DEV = 32889,
  ID_MOVE_UP = 32895,
  ID_MOVE_DOWN = 32896,
  ID_MODIFY_NAME = 32898,
  ID_AUTO_PLAY_GROUP = 32784,
};

// Where a dropped device record goes.
enum DropTarget : int { kDropNone = 0, kDropVideoWnd, kDropDecoderOnTVWall, kDropCameraOnTVWall, kDropOnMap };
DropTarget ChooseDropTarget(int pageType, int curPage, int devType);

// How a platform item is opened.
enum class VssOpenKind { kDrop, kDoubleClick, kAutoPlay };
// The channel asked for: 0 unless a video server (nType 0) or an NVR (4).
// The drop reads the last character for a video server and the text after
// the last '-' for an NVR; the double click and the auto-play read the text
// after the last '-' (all of the name without one) for both.
int VssChannel(const _RELK_DEV_ITEM& item, VssOpenKind kind);
// The item's stream, or the main stream when the main grid shows 1, 4, 6 or
// 8 windows and automatic stream switching is on.
int VssStreamType(const _RELK_DEV_ITEM& item, int mainWndCount, int autoSwitchStream);
// "%s:%s" of the item's MAC and address.
std::string VssKey(const _RELK_DEV_ITEM& item);
