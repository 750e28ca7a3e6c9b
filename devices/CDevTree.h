#pragma once
// The device trees: one object per process fills any tree control with one
// of the program's trees from the global record lists (devices by group or
// by online state with the platform subtree, the tour, broadcast, strategy,
// user, role and map pickers), keeps their icons up to date, finds, inserts
// and searches items, and starts the device connections and the cloud state
// poll. It holds no tree state: every builder empties the tree it is given,
// and the items point into the global lists through tagged references.
//
// Everything but the poll thread runs on the user-interface thread.
#include <QIcon>

#include <atomic>
#include <list>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/Records.h"
#include "devices/CTreeCtrl.h"
#include "live/VssDevInfo.h"
#include "sys/WinTypes.h"

class CDevTree {
 public:
  static CDevTree* GetInstance();
  virtual ~CDevTree();

  // The 14 pictures every device tree uses (built on first use).
  const std::vector<QIcon>& ImageList();

  int InitDevTree(CTreeCtrl* tree, BOOL bAllTypes);
  int InitDevTreeByProperty(CTreeCtrl* tree, BOOL bAllTypes);
  static constexpr int kMaxVssDepth = 16;
  int InsertVssLevel(std::list<_VSS_DEV_INFO>* list, CTreeCtrl* tree, HTREEITEM parent, int parentId, BOOL bShowOffline,
                     std::set<int>& visited, int depth);
  int InsertVssItems(std::list<_VSS_DEV_INFO>* list, CTreeCtrl* tree, HTREEITEM parent, int parentId,
                     BOOL bShowOffline);
  int InsertVssItemsByProperty(std::list<_VSS_DEV_INFO>* list, CTreeCtrl* tree, HTREEITEM online, HTREEITEM offline);
  int InitPatrolDevTree(CTreeCtrl* tree);
  int InitBroadcastDevTree(CTreeCtrl* tree);
  int InitRecSchemeTree(CTreeCtrl* tree);
  int InitUserTree(CTreeCtrl* tree);
  int InitRoleTree(CTreeCtrl* tree);
  int InitMapTree(CTreeCtrl* tree);

  int RefreshDevIcons(CTreeCtrl* tree);
  int RefreshVssIcons(CTreeCtrl* tree);
  int SetDevItemIcon(CTreeCtrl* tree, const char* devName, int unused, int phase);
  int SetVssItemIcon(CTreeCtrl* tree, const char* name, const char* mac, int unused, int phase);
  int SetMapItemIcon(CTreeCtrl* tree, const char* devName, int unused, int phase);

  HTREEITEM FindItemByText(CTreeCtrl* tree, const char* text);
  int InsertChildItem(CTreeCtrl* tree, const char* text, const char* parentText);
  // 0 when an item matched (it is selected), -1 when none did.
  int SearchItem(CTreeCtrl* tree, const std::string& text);

  // The device connections and the cloud state poll.
  int Init();
  int DevStateThread();
  // Waits for a running state poll (the close flow, before the records go).
  void JoinStateThread();
  DevInfoList& PollList() { return m_lstPollDev; }
  // The state poll's pause before its first query.
  int m_nPollDelayMs = 2000;

 private:
  CDevTree();
  // The walk of the icon refreshes: the first leaf below `start`, then the
  // next leaf after `item`, climbing at most two levels.
  HTREEITEM FirstLeaf(CTreeCtrl* tree, HTREEITEM start) const;
  HTREEITEM NextLeaf(CTreeCtrl* tree, HTREEITEM item) const;
  // The "VSS" item after the root in visible order, or null.
  HTREEITEM FindVssItem(CTreeCtrl* tree) const;
  HTREEITEM InsertVssSubtree(CTreeCtrl* tree, HTREEITEM root, bool byProperty, bool showOffline);
  void InsertDevice(CTreeCtrl* tree, HTREEITEM parent, DevInfo& dev, int image);

  std::vector<QIcon> m_ImageList;
  DevInfoList m_lstPollDev;
  std::thread m_stateThread;
};
