/*
 * Decides what a click, a menu request or a drop on the device tree means, and derives channel,
 * stream and key from a relay item. Every function works only from its arguments and changes no
 * state. In the tree rules the order of the tests matters, since one position can satisfy several
 * of them and the first match wins.
 */
#include "devices/DevListRules.h"

#include <cstdlib>
#include <cstring>

#include "core/Records.h"

ClickRule ClassifyClick(const TreeItemPos& pos, int viewMode, bool recSchemeTree) {
  // View mode 3 overrides everything else, including the recording scheme tree.
  if (viewMode == 3) return pos.exists && !pos.isRoot ? kClickMap : kClickNothing;
  if (recSchemeTree) return pos.childOfRoot ? kClickRecScheme : kClickNothing;
  if (!pos.exists || pos.isRoot) return kClickNothing;
  if (pos.childOfRoot) return kClickGroup;
  // Tested before the depth, so a grandchild of the root that has children is a node, not a
  // device.
  if (pos.hasChildren) return kClickNode;
  if (pos.grandchildOfRoot) return kClickDevice;
  if (pos.underVss) return kClickVssLeaf;
  return kClickLeaf;
}

DevListMenu PreviewItemMenu(const TreeItemPos& pos, int viewMode) {
  if (!pos.exists || pos.isRoot || !pos.hasChildren || pos.isVss) return kMenuNone;
  if (!pos.childOfRoot && !pos.underVss) return kMenuNone;
  if (pos.underVss) {
    // Below a relay server, view mode 2 refuses items directly under it or three levels down,
    // while the other modes accept only those directly under it.
    if (viewMode == 2 && (pos.parentIsVss || pos.greatGrandparentIsVss)) return kMenuNone;
    if (viewMode != 2 && !pos.parentIsVss) return kMenuNone;
  }
  return kMenuAutoPlay;
}

std::vector<std::pair<int, int>> MenuCommands(DevListMenu menu) {
  switch (menu) {
    case kMenuGroup: return {{ID_SORT_ASCENDING, 1473}, {ID_SORT_DESCENDING, 1474}, {ID_DELETE_ALL_DEV, 1475}};
    case kMenuDevice: return {{ID_MOVE_UP, 1483}, {ID_MOVE_DOWN, 1484}};
    case kMenuRename: return {{ID_MODIFY_NAME, 1485}};
    case kMenuAutoPlay: return {{ID_AUTO_PLAY_GROUP, 869}};
    default: return {};
  }
}

DropTarget ChooseDropTarget(int pageType, int curPage, int devType) {
  if (pageType == 0 && curPage == 0) return kDropVideoWnd;
  // The same target is reached in two ways: as a sub-page of page type 0 or as a page type of its
  // own.
  if ((pageType == 0 && curPage == 4) || pageType == 4)
    return devType == DEV_TYPE_DECODER || devType == 5 ? kDropDecoderOnTVWall : kDropCameraOnTVWall;
  if ((pageType == 0 && curPage == 5) || pageType == 5) return kDropOnMap;
  return kDropNone;
}

int VssChannel(const _RELK_DEV_ITEM& item, VssOpenKind kind) {
  if (item.nType != DEV_TYPE_DVS && item.nType != DEV_TYPE_NVR) return 0;
  // The length is bounded because the name may fill the array without a terminator.
  const std::string name(item.szName, strnlen(item.szName, sizeof item.szName));
  // A dropped video-server item takes its channel from the last character alone: "Stream3" gives
  // 3.
  if (kind == VssOpenKind::kDrop && item.nType == DEV_TYPE_DVS)
    return name.empty() ? 0 : std::atoi(name.substr(name.size() - 1).c_str());
  // Otherwise the number after the last dash counts: "Gate-2-12" gives 12, and a name without a
  // dash is read from its start.
  const size_t dash = name.rfind('-');
  return std::atoi((dash == std::string::npos ? name : name.substr(dash + 1)).c_str());
}

int VssStreamType(const _RELK_DEV_ITEM& item, int mainWndCount, int autoSwitchStream) {
  const bool smallLayout = mainWndCount == 1 || mainWndCount == 4 || mainWndCount == 6 || mainWndCount == 8;
  // Stream 1 needs both a layout of 1, 4, 6 or 8 windows and automatic switching; otherwise the
  // item's own default applies.
  return smallLayout && autoSwitchStream ? 1 : item.nDefStream;
}

std::string VssKey(const _RELK_DEV_ITEM& item) {
  return std::string(item.szMac, strnlen(item.szMac, sizeof item.szMac)) + ":" +
         std::string(item.szIP, strnlen(item.szIP, sizeof item.szIP));
}
