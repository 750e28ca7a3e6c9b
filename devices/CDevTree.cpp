// The tree builders of CDevTree.
#include "devices/CDevTree.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <cstring>

#include "core/DeviceListNames.h"
#include "core/GlobalLists.h"
#include "core/Log.h"
#include "core/StoredNames.h"
#include "devices/DevTreeRules.h"
#include "devices/IDevicesHost.h"
#include "sys/StringTable.h"
#include "ui/SkinFiles.h"

namespace {

CDevTree* g_pDevTree = nullptr;

// A drawn stand-in for a picture the skin lacks: a grey or coloured block.
QImage DrawnIcon(int index) {
  // One colour per picture index, and the array is read without a range check, so index must lie
  // in 0 to kDevTreeImageCount - 1. A new picture needs its colour added at the same position
  // here.
  static const QColor colours[kDevTreeImageCount] = {{0x8a, 0x9b, 0xad}, {0x5c, 0x7a, 0x99}, {0x80, 0x80, 0x80},
                                                     {0x3a, 0x7b, 0xd5}, {0x3a, 0x7b, 0xd5}, {0x3a, 0x7b, 0xd5},
                                                     {0x3a, 0x7b, 0xd5}, {0xd0, 0x40, 0x40}, {0xd0, 0x40, 0x40},
                                                     {0xd0, 0x40, 0x40}, {0xd0, 0x40, 0x40}, {0xe8, 0xc0, 0x30},
                                                     {0x8a, 0x9b, 0xad}, {0x80, 0x80, 0x80}};
  QImage img(16, 16, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setPen(colours[index].darker(150));
  p.setBrush(colours[index]);
  p.drawRoundedRect(QRectF(2.5, 3.5, 11, 9), 2, 2);
  // The two error pictures have a colour that other indices share, so the red diagonal is what
  // tells them apart.
  if (index == kImgRecorderError || index == kImgCamError) {
    p.setPen(QPen(Qt::red, 2));
    p.drawLine(3, 3, 13, 13);
  }
  return img;
}

// Cuts the strip of 16 x 16 pictures; magenta is transparent.
std::vector<QIcon> LoadTreeIcons() {
  // Converting to ARGB32 gives the strip an alpha channel, which the magenta replacement below
  // needs to write transparent pixels. If no image could be loaded, the width is 0 and each
  // picture is drawn instead.
  QImage strip = kavo::ui::LoadResourceImage(143, "BMP").convertToFormat(QImage::Format_ARGB32);
  std::vector<QIcon> icons;
  for (int i = 0; i < kDevTreeImageCount; ++i) {
    QImage img;
    // The choice is made per picture, so a short strip is still used as far as it reaches: at 160
    // pixels wide, indices 0 to 9 are cut from it and 10 to 13 are drawn.
    if (strip.width() >= (i + 1) * 16 && strip.height() >= 16) {
      img = strip.copy(i * 16, 0, 16, 16);
      // The mask drops the alpha byte before comparing, so only red, green and blue decide;
      // writing 0 clears the alpha too.
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
          if ((img.pixel(x, y) & 0xFFFFFF) == 0xFF00FF) img.setPixel(x, y, 0);
    } else {
      img = DrawnIcon(i);
    }
    // Exactly one icon is added per round, whichever branch ran, which keeps the position in the
    // vector equal to the kImg... index the builders pass.
    icons.emplace_back(QPixmap::fromImage(img));
  }
  return icons;
}

std::string Text(UINT id) { return LoadStringA(id); }

// "%s(%d)" of a string-table text and a count.
std::string Counted(UINT id, int count) { return Text(id) + "(" + std::to_string(count) + ")"; }

// The node text of an NVR or video server: its name, or its id without one.
std::string NodeText(const DevInfo& dev) { return dev.DevName[0] ? dev.DevName : dev.DevId; }

}  // namespace

// Creates the object on the first call and returns the same one afterwards. The test and the
// assignment are not locked, so the first call must not race with another thread.
CDevTree* CDevTree::GetInstance() {
  if (!g_pDevTree) g_pDevTree = new CDevTree;
  return g_pDevTree;
}

CDevTree::CDevTree() = default;

// The poll thread has to be joined before the members go: destroying a std::thread that is still
// joinable ends the process through std::terminate.
CDevTree::~CDevTree() { JoinStateThread(); }

// The icons wait for the first request because QPixmap needs the GUI application to exist.
// LoadTreeIcons returns a full set even without the skin file, so the empty test succeeds once and
// the reference stays valid for the life of the object.
const std::vector<QIcon>& CDevTree::ImageList() {
  if (m_ImageList.empty()) m_ImageList = LoadTreeIcons();
  return m_ImageList;
}

// The item keeps a reference to dev itself, so pass the record in the global list and not a local
// copy, and rebuild the tree when records are removed.
void CDevTree::InsertDevice(CTreeCtrl* tree, HTREEITEM parent, DevInfo& dev, int image) {
  tree->InsertItem(dev.DevName, image, parent, DevTreeItemRef(&dev));
}

// Walks the groups and, for each, the whole device list, so a device whose GroupName matches no
// group gets no item here. The root goes in before the emptiness test: with neither devices nor
// groups the tree holds just that root, without the platform subtree. The return value is 0 on
// every path.
int CDevTree::InitDevTree(CTreeCtrl* tree, BOOL bAllTypes) {
  if (!tree) return 0;
  tree->DeleteAllItems();
  HTREEITEM root = tree->InsertItem(Text(324), kImgRecorder);
  if (g_lstDevInfo.empty() && g_lstDevGroupInfo.empty()) {
    WriteLog(6,
             "CDevTree::InitDevTree(): g_lstDevInfo.size() == 0 && g_lstDevGroupInfo.size() == 0, init dev tree "
             "refused.");
    return 0;
  }
  // The last node id is kept across groups, as the records of one device
  // sit together in the list.
  std::string lastNodeId;
  for (DevGroupInfo& group : g_lstDevGroupInfo) {
    HTREEITEM groupItem = tree->InsertItem(group.GroupName, kImgFolder, root, DevTreeItemRef(&group));
    tree->SetItemShownText(groupItem, kavo::ShownDevGroupName(group.GroupName));
    HTREEITEM node = nullptr;
    for (DevInfo& dev : g_lstDevInfo) {
      if (std::strcmp(dev.GroupName, group.GroupName) != 0) continue;
      switch (dev.DevType) {
        case DEV_TYPE_NVR:
          // The first record of a DevId opens the recorder node and the following ones reuse it.
          // Records of one recorder with channels 0, 1 and 2 give one node and two leaves, since
          // channel 0 stands for the recorder itself and fails the test below.
          if (lastNodeId != dev.DevId) {
            lastNodeId = dev.DevId;
            node = tree->InsertItem(NodeText(dev), NvrNodeImage(dev), groupItem, DevTreeItemRef(&dev));
          }
          if (dev.CurNVRChannel > 0 && node) InsertDevice(tree, node, dev, DevStateIcon(dev));
          break;
        case DEV_TYPE_DVS:
          if (lastNodeId != dev.DevId) {
            lastNodeId = dev.DevId;
            node = tree->InsertItem(NodeText(dev), kImgRecorder, groupItem, DevTreeItemRef(&dev));
          }
          // Unlike a recorder, a video server has no record of its own: the one that opened the
          // node is a stream too and also gets a leaf.
          if (DevTreeShowsStreams() && node)
            tree->InsertItem(NameTail(dev.DevName), DevStateIcon(dev), node, DevTreeItemRef(&dev));
          break;
        case DEV_TYPE_IPC: InsertDevice(tree, groupItem, dev, DevStateIconWithError(dev)); break;
        default:
          if (DevTreeListsOtherTypes(bAllTypes)) InsertDevice(tree, groupItem, dev, DevStateIconWithError(dev));
          break;
      }
    }
  }
  InsertVssSubtree(tree, root, false, true);
  tree->ExpandAll();
  tree->SelectItem(root);
  return 0;
}

// Adds the platform's servers below root and returns the "VSS" item, or null when there are no
// servers, in which case nothing is inserted. With byProperty each server gets its own online and
// offline folders and showOffline has no effect; otherwise its items are nested by their parent
// ids, starting from 0.
HTREEITEM CDevTree::InsertVssSubtree(CTreeCtrl* tree, HTREEITEM root, bool byProperty, bool showOffline) {
  if (g_lstVssNode.empty()) return nullptr;
  HTREEITEM vss = tree->InsertItem("VSS", kImgFolder, root);
  for (_VSS_NODE_INFO& server : g_lstVssNode) {
    HTREEITEM item = tree->InsertItem(server.DevName, kImgFolder, vss);
    if (byProperty) {
      HTREEITEM online = tree->InsertItem(Text(325), kImgFolder, item);
      HTREEITEM offline = tree->InsertItem(Text(326), kImgFolder, item);
      InsertVssItemsByProperty(server.pDevList, tree, online, offline);
    } else {
      InsertVssItems(server.pDevList, tree, item, 0, showOffline);
    }
  }
  return vss;
}

int CDevTree::InsertVssItems(std::list<_VSS_DEV_INFO>* list, CTreeCtrl* tree, HTREEITEM parent, int parentId,
                             BOOL bShowOffline) {
  // The starting id counts as visited from the outset, so a server item whose nChildId is parentId
  // again is not expanded.
  std::set<int> visited{parentId};
  return InsertVssLevel(list, tree, parent, parentId, bShowOffline, visited, 0);
}

// The platform sends the server tree as parent and child ids: a server item
// that names itself or an ancestor as its child would recurse forever, so
// each server id is entered once and the depth is bounded.
int CDevTree::InsertVssLevel(std::list<_VSS_DEV_INFO>* list, CTreeCtrl* tree, HTREEITEM parent, int parentId,
                             BOOL bShowOffline, std::set<int>& visited, int depth) {
  if (!list || !tree) return 0;
  // Grouping compares with the previous device address at this level, so items of one device must
  // follow each other: addresses A, A, B give two nodes, but A, B, A give three.
  std::string lastNode;
  HTREEITEM node = nullptr;
  // A stream, channel or device item by its state; nothing for an offline
  // one without bShowOffline or for an unknown state.
  auto insertLeaf = [&](_VSS_DEV_INFO& vss, const std::string& text, HTREEITEM under) {
    const int image = VssStateImage(vss.item.nState);
    if (image < 0 || (vss.item.nState == 0 && !bShowOffline) || !under) return;
    tree->InsertItem(text, image, under, DevTreeItemRef(&vss));
  };
  for (_VSS_DEV_INFO& vss : *list) {
    const _RELK_DEV_ITEM& item = vss.item;
    // The list is flat, so each level scans all of it and picks its own children by parent id.
    if (item.nParentId != parentId) continue;
    // Type 3 is a server item; its nChildId is the nParentId of the items below it. One with
    // nChildId 7 becomes a folder holding the items whose nParentId is 7.
    if (item.nType == 3) {
      HTREEITEM server = tree->InsertItem(item.szName, kImgFolder, parent);
      // The depth test must stay first: insert() marks the id as visited, and an id refused for
      // its depth should remain free to be expanded at a shallower place. Depth starts at 0, so
      // with kMaxVssDepth at 16 the deepest level entered is 15. A refused server keeps its folder
      // item, without children.
      if (depth + 1 < kMaxVssDepth && visited.insert(item.nChildId).second)
        InsertVssLevel(list, tree, server, item.nChildId, bShowOffline, visited, depth + 1);
      else
        WriteLog(3, "CDevTree::InsertVssItems(): server item %d repeats or nests too deep, not expanded",
                 item.nChildId);
      continue;
    }
    if (item.nType == DEV_TYPE_DVS) {
      if (lastNode != item.szIP) {
        lastNode = item.szIP;
        node = tree->InsertItem(item.szIP, kImgRecorder, parent);
      }
      // This runs for the item that opened the node as well, so three streams at one address can
      // give three leaves.
      if (DevTreeShowsStreams()) insertLeaf(vss, NameTail(item.szName), node);
    } else if (item.nType == DEV_TYPE_NVR) {
      if (lastNode != item.szIP) {
        lastNode = item.szIP;
        // The first item at an address stands for the recorder and becomes the node only; the
        // later ones are its channels. Three items at one address therefore give one node and at
        // most two leaves.
        node = tree->InsertItem(item.szName, kImgRecorder, parent);
      } else if (DevTreeShowsStreams()) {
        insertLeaf(vss, item.szName, node);
      }
    } else {
      insertLeaf(vss, item.szName, parent);
    }
  }
  return 0;
}

// Sorts the devices into an online and an offline folder in one pass over the list, without regard
// to groups. The folders are needed as parents before the totals are known, so they start with
// plain texts and get their counts after the loop; with no devices and no groups the plain texts
// remain.
int CDevTree::InitDevTreeByProperty(CTreeCtrl* tree, BOOL bAllTypes) {
  if (!tree) return 0;
  tree->DeleteAllItems();
  HTREEITEM root = tree->InsertItem(Text(324), kImgRecorder);
  HTREEITEM online = tree->InsertItem(Text(325), kImgFolder, root);
  HTREEITEM offline = tree->InsertItem(Text(326), kImgFolder, root);
  if (g_lstDevInfo.empty() && g_lstDevGroupInfo.empty()) return 0;
  int onlineCount = 0, offlineCount = 0;
  std::string lastNodeId;
  HTREEITEM nvrNode = nullptr, dvsNode = nullptr;
  for (DevInfo& dev : g_lstDevInfo) {
    // Exactly 1 counts as online; every other value of Online puts the record on the offline side.
    const bool isOnline = dev.Online == 1;
    HTREEITEM side = isOnline ? online : offline;
    switch (dev.DevType) {
      case DEV_TYPE_NVR:
        // A channel is known by its channel number: operators may rename it.
        if (dev.CurNVRChannel > 0) {
          // A channel hangs below the last recorder node made, so the record with channel 0 must
          // precede its channels. It stays there whatever its own state: an offline channel of an
          // online recorder shows the offline camera picture inside the online folder. Channels
          // are not counted.
          if (nvrNode) InsertDevice(tree, nvrNode, dev, isOnline ? kImgCamOnline : kImgCamOffline);
        } else {
          ++(isOnline ? onlineCount : offlineCount);
          nvrNode = tree->InsertItem(dev.DevId, isOnline ? kImgRecorder : NvrNodeImage(dev), side,
                                     DevTreeItemRef(&dev));
        }
        tree->Expand(nvrNode);
        break;
      case DEV_TYPE_DVS:
        // Each stream record counts, while the streams share one node: a server with four online
        // streams adds 4 to the count but one node to the folder. The node's side follows the
        // first stream.
        ++(isOnline ? onlineCount : offlineCount);
        if (lastNodeId != dev.DevId) {
          lastNodeId = dev.DevId;
          dvsNode = tree->InsertItem(dev.DevId, kImgRecorder, side, DevTreeItemRef(&dev));
        }
        if (DevTreeShowsStreams() && dvsNode)
          tree->InsertItem(NameTail(dev.DevName), DevStateIcon(dev), dvsNode, DevTreeItemRef(&dev));
        break;
      case DEV_TYPE_IPC:
        ++(isOnline ? onlineCount : offlineCount);
        InsertDevice(tree, side, dev, isOnline ? DevStateIcon(dev) : DevStateIconWithError(dev));
        break;
      default:
        ++(isOnline ? onlineCount : offlineCount);
        if (DevTreeListsOtherTypes(bAllTypes))
          InsertDevice(tree, side, dev, isOnline ? DevStateIcon(dev) : DevStateIconWithError(dev));
        break;
    }
  }
  tree->SetItemText(online, Counted(325, onlineCount));
  tree->SetItemText(offline, Counted(326, offlineCount));
  InsertVssSubtree(tree, root, true, true);
  tree->ExpandAll();
  tree->SelectItem(root);
  return 0;
}

// Takes one server's list flat, without looking at parent ids, and splits it between the two
// folders, which are renamed with their counts at the end. State 0 is offline and any other state
// online.
int CDevTree::InsertVssItemsByProperty(std::list<_VSS_DEV_INFO>* list, CTreeCtrl* tree, HTREEITEM online,
                                       HTREEITEM offline) {
  if (!list || !tree) return 0;
  int onlineCount = 0, offlineCount = 0;
  std::string lastNode;
  HTREEITEM node = nullptr;
  for (_VSS_DEV_INFO& vss : *list) {
    const _RELK_DEV_ITEM& item = vss.item;
    // A recorder's channels are recognised by the case-sensitive word "Channel" in the name and
    // left out of the counts, so that a recorder with four such channels counts once.
    const bool channel = item.nType == DEV_TYPE_NVR && std::strstr(item.szName, "Channel");
    if (!channel) ++(item.nState == 0 ? offlineCount : onlineCount);
    const int image = VssStateImage(item.nState);
    if (item.nType == DEV_TYPE_NVR) {
      // As in InsertVssLevel, the first item at an address becomes the node and gets no leaf. The
      // folder is picked from that item's state, and later items follow it there.
      if (lastNode != item.szIP) {
        lastNode = item.szIP;
        node = tree->InsertItem(item.szIP, kImgRecorder, item.nState == 0 ? offline : online);
      } else if (DevTreeShowsStreams() && image >= 0 && node) {
        tree->InsertItem(item.szName, image, node, DevTreeItemRef(&vss));
      }
    } else if (item.nType == DEV_TYPE_DVS) {
      if (lastNode != item.szIP) {
        lastNode = item.szIP;
        // A recording or shown video server is online as much as an idle one.
        node = tree->InsertItem(item.szIP, kImgRecorder, item.nState == 0 ? offline : online);
      }
      if (DevTreeShowsStreams() && image >= 0 && node)
        tree->InsertItem(NameTail(item.szName), image, node, DevTreeItemRef(&vss));
    } else if (image >= 0) {
      tree->InsertItem(item.szName, image, item.nState == 0 ? offline : online, DevTreeItemRef(&vss));
    }
  }
  tree->SetItemText(online, Counted(325, onlineCount));
  tree->SetItemText(offline, Counted(326, offlineCount));
  return 0;
}

// Recorders and video servers by their names, as the device tree shows them.
int CDevTree::InitPatrolDevTree(CTreeCtrl* tree) {
  if (!tree) return 0;
  tree->DeleteAllItems();
  HTREEITEM root = tree->InsertItem(Text(324), kImgRecorder);
  std::string lastNvr, lastDvs;
  HTREEITEM nvrNode = nullptr, dvsNode = nullptr;
  // A recorder node is inserted whatever its state, while cameras and video servers need Online to
  // be 1. A server node is made from its first online stream, so a server with all streams offline
  // is missing from the tree.
  for (DevInfo& dev : g_lstDevInfo) {
    if (dev.DevType == DEV_TYPE_NVR) {
      if (lastNvr != dev.DevId) {
        lastNvr = dev.DevId;
        nvrNode = tree->InsertItem(NodeText(dev), kImgRecorder, root, DevTreeItemRef(&dev));
      }
      // Channels are admitted with any non-zero Online value, a wider test than the one for
      // cameras and video servers below.
      if (dev.CurNVRChannel > 0 && dev.Online != 0 && nvrNode) InsertDevice(tree, nvrNode, dev, DevStateIcon(dev));
    } else if (dev.Online == 1 && dev.DevType == DEV_TYPE_IPC) {
      InsertDevice(tree, root, dev, DevStateIcon(dev));
    } else if (dev.Online == 1 && dev.DevType == DEV_TYPE_DVS) {
      if (lastDvs != dev.DevId) {
        lastDvs = dev.DevId;
        dvsNode = tree->InsertItem(NodeText(dev), kImgRecorder, root, DevTreeItemRef(&dev));
      }
      tree->InsertItem(NameTail(dev.DevName), DevStateIcon(dev), dvsNode, DevTreeItemRef(&dev));
    }
  }
  InsertVssSubtree(tree, root, false, false);
  tree->ExpandAll();
  tree->SelectItem(root);
  return 0;
}

// Builds a flat list below the root: recorders have no node, and each of their channels stands
// beside the cameras as an item of its own. Records with channel 0, decoders and type 5 are passed
// over.
int CDevTree::InitBroadcastDevTree(CTreeCtrl* tree) {
  if (!tree) return 0;
  tree->DeleteAllItems();
  HTREEITEM root = tree->InsertItem(Text(324), kImgRecorder);
  for (DevInfo& dev : g_lstDevInfo) {
    if (dev.DevType == DEV_TYPE_DECODER || dev.DevType == 5) continue;
    if (dev.DevType == DEV_TYPE_NVR && dev.CurNVRChannel == 0) continue;
    SetItemDevKey(tree->InsertItem(kavo::DeviceListName(dev, g_lstDevInfo), DevStateIcon(dev), root,
                                   DevTreeItemRef(&dev)),
                  dev);
  }
  tree->ExpandAll();
  tree->SelectItem(root);
  return 0;
}

// Lists each scheme with its member devices. Members are looked up in g_lstDevInfo by name and id
// together, and the item refers to the record found there, not to the scheme's own entry; a member
// without a match gets no item.
int CDevTree::InitRecSchemeTree(CTreeCtrl* tree) {
  if (!tree) return 0;
  tree->DeleteAllItems();
  HTREEITEM root = tree->InsertItem(Text(327), kImgRecorder);
  for (RecSchemeInfo* scheme : g_lstRecSchemeInfo) {
    if (!scheme) continue;
    HTREEITEM item = tree->InsertItem(scheme->SchemeName, kImgFolder, root, DevTreeItemRef(scheme));
    tree->SetItemShownText(item, kavo::ShownSchemeName(scheme->SchemeName));
    for (const DevInfo& member : scheme->lstDevInfo) {
      for (DevInfo& dev : g_lstDevInfo) {
        if (std::strcmp(dev.DevName, member.DevName) != 0 || std::strcmp(dev.DevId, member.DevId) != 0) continue;
        // Moves on to the next record instead of giving up on the member, as a later record with
        // the same name and id may be a channel.
        if (dev.DevType == DEV_TYPE_NVR && dev.CurNVRChannel == 0) continue;
        tree->InsertItem(kavo::DeviceListName(dev, g_lstDevInfo), DevStateIcon(dev), item, DevTreeItemRef(&dev));
        // Stops at the first usable match, so a member gives at most one item even if the list
        // holds duplicates.
        break;
      }
    }
  }
  tree->ExpandAll();
  tree->SelectItem(root);
  return 0;
}

// Users are attached by comparing group names, so a group without users still appears, while a
// user whose group is not in the list does not.
int CDevTree::InitUserTree(CTreeCtrl* tree) {
  if (!tree) return 0;
  tree->DeleteAllItems();
  HTREEITEM root = tree->InsertItem(Text(322), kImgRecorder);
  for (UserGroupInfo& group : g_lstUserGroupInfo) {
    HTREEITEM item = tree->InsertItem(group.GroupName, kImgFolder, root, DevTreeItemRef(&group));
    tree->SetItemShownText(item, kavo::ShownUserGroupName(group.GroupName));
    for (UserInfo& user : g_lstUserInfo)
      if (std::strcmp(user.GroupName, group.GroupName) == 0)
        tree->InsertItem(user.UserName, kImgRecorder, item, DevTreeItemRef(&user));
  }
  tree->ExpandAll();
  tree->SelectItem(root);
  return 0;
}

int CDevTree::InitRoleTree(CTreeCtrl* tree) {
  if (!tree) return 0;
  tree->DeleteAllItems();
  HTREEITEM root = tree->InsertItem(Text(323), kImgRecorder);
  for (RoleInfo& role : g_lstRoleInfo) {
    HTREEITEM item = tree->InsertItem(role.RoleName, kImgRecorder, root, DevTreeItemRef(&role));
    // Role names go through the same mapping to a shown text as user group names; the item itself
    // is inserted with the stored name.
    tree->SetItemShownText(item, kavo::ShownUserGroupName(role.RoleName));
  }
  tree->ExpandAll();
  tree->SelectItem(root);
  return 0;
}

int CDevTree::InitMapTree(CTreeCtrl* tree) {
  if (!tree) return 0;
  tree->DeleteAllItems();
  tree->InsertItem(Text(329), kImgRecorder);
  for (const IDevicesHost::MapEntry& map : DevicesHost().MapList()) {
    // The parent is looked up by text among the items inserted so far, so MapList() must deliver a
    // parent map before its children.
    HTREEITEM parent = FindItemByText(tree, map.parent.c_str());
    tree->InsertItem(map.name, kImgRecorder, parent);
  }
  tree->ExpandAll();
  return 0;
}
