// Icon refresh, alarm blink, lookup and search of CDevTree.
#include <cctype>
#include <cstring>

#include "core/GlobalLists.h"
#include "core/PinyinSearch.h"
#include "core/Settings.h"
#include "devices/CDevTree.h"
#include "devices/DevTreeRules.h"
#include "devices/IDevicesHost.h"
#include "sys/TextCodec.h"

namespace {

// Walks the device tree to set item images and to find items by text. The refresh and blink
// methods step through the items with FirstLeaf and NextClimbing, read the record behind an item
// and derive the image from its state, or use the bell while the blink phase is nonzero. Platform
// items sit under an item with this text and have methods of their own, which use IsBelow to stop
// at the end of that branch. Text lookup either scans the whole tree in pre-order or, for the
// search box, goes round the visible items starting after the selection.
constexpr char kVssText[] = "VSS";

// Equal ignoring the case of ASCII letters; a double-byte character is
// compared whole, so its trail byte is never folded.
bool TextEqualsNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const unsigned char x = a[i], y = b[i];
    // The sizes are equal here, so an index valid in `a` is valid in `b` too. The extra step
    // passes the trail byte, which could otherwise be taken for an ASCII letter.
    if (kavo::GbkCharLength(a, i) == 2) {
      if (x != y || a[i + 1] != b[i + 1]) return false;
      ++i;
    } else if (x >= 0x80) {
      if (x != y) return false;
    } else if (std::tolower(x) != std::tolower(y)) {
      return false;
    }
  }
  return true;
}

bool IsVssItem(CTreeCtrl* tree, HTREEITEM item) { return item && tree->GetItemText(item) == kVssText; }

bool IsBelow(CTreeCtrl* tree, HTREEITEM item, HTREEITEM ancestor) {
  for (HTREEITEM p = tree->GetParentItem(item); p; p = tree->GetParentItem(p))
    if (p == ancestor) return true;
  return false;
}

// The next sibling of the item, else of its parent, else of its grandparent.
HTREEITEM NextClimbing(CTreeCtrl* tree, HTREEITEM item) {
  // Three levels are enough for leaves up to three levels below the root; from a deeper item the
  // climb ends before it reaches the top level.
  for (int level = 0; level < 3 && item; ++level, item = tree->GetParentItem(item))
    if (HTREEITEM next = tree->GetNextSiblingItem(item)) return next;
  return nullptr;
}

// The first item whose text equals `text` (no case), visiting the items
// below the root in pre-order; null when none.
HTREEITEM FindBelowRoot(CTreeCtrl* tree, const char* text) {
  HTREEITEM root = tree->GetRootItem();
  for (HTREEITEM i = tree->GetChildItem(root); i; i = tree->GetNextItemPreOrder(i))
    if (TextEqualsNoCase(tree->GetItemText(i), text)) return i;
  return nullptr;
}

}  // namespace

// Follows first children only, so a childless start is returned as it is and null stays null.
HTREEITEM CDevTree::FirstLeaf(CTreeCtrl* tree, HTREEITEM start) const {
  while (start && tree->ItemHasChildren(start)) start = tree->GetChildItem(start);
  return start;
}

// The result may lie outside the branch the walk began in, so callers that stay in one branch test
// it with IsBelow.
HTREEITEM CDevTree::NextLeaf(CTreeCtrl* tree, HTREEITEM item) const {
  return FirstLeaf(tree, NextClimbing(tree, item));
}

// Sees only visible items, so a match inside a collapsed parent is not found.
HTREEITEM CDevTree::FindVssItem(CTreeCtrl* tree) const {
  for (HTREEITEM i = tree->GetNextVisibleItem(tree->GetRootItem()); i; i = tree->GetNextVisibleItem(i))
    if (IsVssItem(tree, i)) return i;
  return nullptr;
}

int CDevTree::RefreshDevIcons(CTreeCtrl* tree) {
  if (!tree) return 0;
  HTREEITEM root = tree->GetRootItem();
  tree->Expand(root);
  const bool skipStreams = g_nCurPage == 3 && g_nCfgPage != 2;
  HTREEITEM item = tree->GetChildItem(root);
  // The platform subtree holds no device records: RefreshVssIcons serves it.
  auto skipVss = [&](HTREEITEM i) {
    while (i && IsVssItem(tree, i) && tree->GetParentItem(i) == root) i = tree->GetNextSiblingItem(i);
    return i;
  };
  for (item = FirstLeaf(tree, skipVss(item)); item;) {
    if (DevInfo* shown = tree->GetItemRef(item).Device()) {
      for (DevInfo& dev : g_lstDevInfo) {
        if (skipStreams && dev.DevType == DEV_TYPE_DVS) continue;
        // Name and id together identify the record. The image comes from the record in the global
        // list, not from the one the item refers to, and the first match ends the scan.
        if (std::strcmp(dev.DevName, shown->DevName) != 0 || std::strcmp(dev.DevId, shown->DevId) != 0) continue;
        tree->SetItemImage(item, RefreshedDevIcon(dev));
        break;
      }
    }
    // NextLeaf cannot be used here: the platform item must be skipped after the climb and before
    // the descent, or the walk would enter its children.
    item = FirstLeaf(tree, skipVss(NextClimbing(tree, item)));
  }
  return 0;
}

int CDevTree::RefreshVssIcons(CTreeCtrl* tree) {
  if (!tree) return 0;
  HTREEITEM vss = FindVssItem(tree);
  if (!vss || !tree->ItemHasChildren(vss)) return 0;
  for (HTREEITEM item = FirstLeaf(tree, tree->GetChildItem(vss)); IsBelow(tree, item, vss);
       item = NextLeaf(tree, item)) {
    if (_VSS_DEV_INFO* v = tree->GetItemRef(item).VssDevice()) {
      const int image = VssStateImage(v->item.nState);
      // A negative image means the state has no icon, and the item keeps the one it has.
      if (image >= 0) tree->SetItemImage(item, image);
    }
  }
  return 0;
}

int CDevTree::SetDevItemIcon(CTreeCtrl* tree, const char* devName, int, int phase) {
  if (!tree || !devName) return 0;
  HTREEITEM root = tree->GetRootItem();
  tree->Expand(root);
  for (HTREEITEM item = tree->GetChildItem(root); item;) {
    if (tree->ItemHasChildren(item)) item = tree->GetChildItem(item);
    // Only device records blink; groups and platform items are never read as one.
    DevInfo* dev = tree->GetItemRef(item).Device();
    // Matching is by name alone and the walk goes on after a hit, so several items with one name
    // blink together. Types other than IPC take part only while channels are shown.
    if (dev && std::strcmp(dev->DevName, devName) == 0 && (dev->DevType == DEV_TYPE_IPC || g_bDevTreeShowChannel))
      tree->SetItemImage(item, phase ? kImgBell : DevStateIcon(*dev));
    item = NextClimbing(tree, item);
  }
  return 0;
}

int CDevTree::SetVssItemIcon(CTreeCtrl* tree, const char* name, const char* mac, int, int phase) {
  if (!tree || !name || !mac) return 0;
  HTREEITEM vss = FindVssItem(tree);
  if (!vss) return 0;
  for (HTREEITEM item = FirstLeaf(tree, tree->GetChildItem(vss)); IsBelow(tree, item, vss);
       item = NextLeaf(tree, item)) {
    _VSS_DEV_INFO* v = tree->GetItemRef(item).VssDevice();
    // Name and MAC must both match, and unlike the device version this stops at the first hit.
    if (v && std::strcmp(v->item.szName, name) == 0 && std::strcmp(v->item.szMac, mac) == 0) {
      const int image = phase ? kImgBell : VssStateImage(v->item.nState);
      if (image >= 0) tree->SetItemImage(item, image);
      break;
    }
  }
  return 0;
}

int CDevTree::SetMapItemIcon(CTreeCtrl* tree, const char* devName, int, int phase) {
  if (!tree || !devName) return 0;
  // A device placed on several maps marks the item of each of those maps.
  for (const auto& [dev, map] : DevicesHost().MapPlacedDevices())
    if (dev == devName) tree->SetItemImage(FindItemByText(tree, map.c_str()), phase ? kImgBell : kImgRecorder);
  return 0;
}

// Falls back to the root for a null or unknown text, so a non-null result does not prove that the
// text was found.
HTREEITEM CDevTree::FindItemByText(CTreeCtrl* tree, const char* text) {
  if (!tree) return nullptr;
  HTREEITEM root = tree->GetRootItem();
  if (!text) return root;
  tree->Expand(root);
  HTREEITEM found = FindBelowRoot(tree, text);
  return found ? found : root;
}

int CDevTree::InsertChildItem(CTreeCtrl* tree, const char* text, const char* parentText) {
  if (!tree || !text) return 0;
  HTREEITEM root = tree->GetRootItem();
  HTREEITEM parent = parentText ? FindBelowRoot(tree, parentText) : root;
  // An unknown parent inserts nothing, whereas a null parentText means the root.
  if (!parent) {
    tree->Expand(root);
    return 0;
  }
  HTREEITEM item = tree->InsertItem(text, kImgRecorder, parent);
  tree->Expand(parent);
  tree->SelectFully(item);
  return 0;
}

int CDevTree::SearchItem(CTreeCtrl* tree, const std::string& text) {
  if (!tree) return -1;
  HTREEITEM root = tree->GetRootItem();
  if (!root) return -1;
  tree->scrollToItem(root);
  // Opens the top level so that the visible-order walk below can enter it; deeper collapsed items
  // stay out of the search.
  for (HTREEITEM i = tree->GetChildItem(root); i; i = tree->GetNextSiblingItem(i)) tree->Expand(i);
  auto next = [&](HTREEITEM i) {
    HTREEITEM n = tree->GetNextVisibleItem(i);
    return n ? n : root;
  };
  // Starting after the selection makes a repeated search move on to the next match. With five
  // visible items and the third selected, the order is 4, 5, 1, 2, 3.
  HTREEITEM item = tree->GetSelectedItem() ? next(tree->GetSelectedItem()) : root;
  // The item count bounds the loop, since next() wraps to the root and would otherwise never end.
  for (int n = tree->GetCount(); n > 0; --n, item = next(item)) {
    const std::string itemText = tree->GetItemText(item).substr(0, 1023);
    // The plain substring test is case-sensitive and would accept an empty text everywhere, so
    // callers must filter that out.
    if (MatchPinyinFilter(itemText, text, FALSE, '*') || itemText.find(text) != std::string::npos) {
      tree->SelectItem(item);
      tree->SelectDropTarget(item);
      return 0;
    }
  }
  return -1;
}
