/*
 * Lets the operator choose broadcast devices and the audio codec. The right tree offers the
 * devices, the left tree holds the chosen ones, and Add and Remove change only the left tree. OK
 * rebuilds Broadcast().lstDev from it and saves. Tree items keep a name and id instead of a
 * pointer, and ItemDevice looks the record up again at each use, so a device deleted in the
 * meantime is noticed and dropped.
 */
#include "settings/CDlgBroadcast.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include "core/BroadcastInfo.h"
#include "core/DeviceListNames.h"
#include "core/GlobalLists.h"
#include "devices/CDevTree.h"
#include "devices/CTreeCtrl.h"
#include "devices/DevTreeRules.h"
#include "recording/RecSchemeRules.h"
#include "settings/ISettingsHost.h"
#include "sys/DlgItems.h"
#include "sys/StringTable.h"
#include "ui/CTGroupBox.h"

namespace {

// The record an item names, found again by its name and id: null once the
// device was deleted while the page was open.
DevInfo* ItemDevice(QTreeWidgetItem* item) {
  // Call this anew for each use and do not keep the pointer, because the record can go away while
  // its item remains.
  const DevItemKey key = ItemDevKey(item);
  return recscheme::FindMemberRecord(g_lstDevInfo, key.name, key.id);
}

// Removes the items of devices deleted since the tree was filled.
void DropDeletedDevices(QTreeWidgetItem* root) {
  for (QTreeWidgetItem* c : ChildItems(root))
    if (!ItemDevice(c)) delete c;
}

}  // namespace

CDlgBroadcast::CDlgBroadcast(QWidget* parent)
    : QWidget(parent),
      m_treeBroadcast(new CTreeCtrl(this)),
      m_treeAll(new CTreeCtrl(this)),
      m_radG711(new QRadioButton("G711", this)),
      m_radAac(new QRadioButton("AAC", this)),
      m_btnAdd(new QPushButton(LoadString(764), this)),
      m_btnRemove(new QPushButton(LoadString(765), this)),
      m_btnOk(new QPushButton(LoadString(1065), this)) {
  setObjectName("CDlgBroadcast");
  hide();  // shown by its tab
  kavo::SetDlgCtrlID(m_treeBroadcast, 1376);
  kavo::SetDlgCtrlID(m_treeAll, 1377);
  kavo::SetDlgCtrlID(m_btnAdd, 1144);
  kavo::SetDlgCtrlID(m_btnRemove, 1145);
  kavo::SetDlgCtrlID(m_btnOk, 1000);
  kavo::SetDlgCtrlID(m_radG711, 1378);
  kavo::SetDlgCtrlID(m_radAac, 1379);
  auto* group = new CTGroupBox(this);
  group->setTitle(LoadString(1070));
  group->setGeometry(10, 5, 560, 48);
  auto* codec = new QLabel(LoadString(1071), this);
  codec->setGeometry(25, 25, 120, 20);
  m_radG711->setGeometry(150, 25, 80, 20);
  m_radAac->setGeometry(240, 25, 80, 20);
  auto* lblB = new QLabel(LoadString(1076), this);
  lblB->setGeometry(10, 58, 240, 20);
  auto* lblA = new QLabel(LoadString(1077), this);
  lblA->setGeometry(330, 58, 240, 20);
  m_treeBroadcast->setGeometry(10, 80, 240, 260);
  m_treeAll->setGeometry(330, 80, 240, 260);
  m_btnAdd->setGeometry(260, 170, 60, 24);
  m_btnRemove->setGeometry(260, 210, 60, 24);
  m_btnOk->setGeometry(490, 348, 80, 26);
  for (CTreeCtrl* t : {m_treeBroadcast, m_treeAll}) {
    t->SetImageList(&CDevTree::GetInstance()->ImageList());
    t->SetItemHeight(20);
    // Both trees share one click handler, which finds the tree through the item.
    QObject::connect(t, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { OnTreeClicked(item); });
  }
  m_radG711->setChecked(true);
  InitDevTree();
  InitBroadcastTree();
  QObject::connect(m_btnAdd, &QPushButton::clicked, this, [this] { OnBnClickedAdd(); });
  QObject::connect(m_btnRemove, &QPushButton::clicked, this, [this] { OnBnClickedRemove(); });
  QObject::connect(m_btnOk, &QPushButton::clicked, this, [this] { OnBnClickedOk(); });
  // Runs once, 3 seconds after construction. With this page as the context object, Qt drops the
  // call if the page is destroyed earlier.
  QTimer::singleShot(3000, this, [this] { LoadBroadcastInfo(); });
}

void CDlgBroadcast::LoadBroadcastInfo() {
  // The member hides the free function of the same name, hence the leading :: in the call below.
  BroadcastSettings& s = Broadcast();
  ::LoadBroadcastInfo(s);
  // The page follows what the file says, also right after the default was written.
  m_radG711->setChecked(s.nAudioCodec == 0);
  // Any value other than 0 shows as AAC, while OK writes exactly 1 for it.
  m_radAac->setChecked(s.nAudioCodec != 0);
}

void CDlgBroadcast::InitDevTree() {
  CDevTree::GetInstance()->InitBroadcastDevTree(m_treeAll);
  // The root gets a box as well, so that one click on it can mark all devices through
  // OnTreeClicked.
  if (m_treeAll->GetRootItem()) MakeItemCheckable(m_treeAll->GetRootItem());
  for (QTreeWidgetItem* c : ChildItems(m_treeAll->GetRootItem())) MakeItemCheckable(c);
  m_treeAll->ExpandAll();
}

void CDlgBroadcast::AddBroadcastItem(const DevInfo& dev) {
  QTreeWidgetItem* item = m_treeBroadcast->InsertItem(kavo::DeviceListName(dev, g_lstDevInfo), DevStateIcon(dev),
                                                      m_hBroadcastRoot);
  // ItemDevice depends on this key; an item without it could not be matched to its record.
  SetItemDevKey(item, dev);
  MakeItemCheckable(item);
}

void CDlgBroadcast::InitBroadcastTree() {
  // The root is made once and kept in m_hBroadcastRoot; later calls replace only its children.
  if (!m_hBroadcastRoot) {
    m_treeBroadcast->DeleteAllItems();
    m_hBroadcastRoot = m_treeBroadcast->InsertItem(LoadStringA(766), 0);
    MakeItemCheckable(m_hBroadcastRoot);
  }
  for (QTreeWidgetItem* c : ChildItems(m_hBroadcastRoot)) delete c;
  for (const BroadcastDev& b : Broadcast().lstDev) {
    for (const DevInfo& d : g_lstDevInfo) {
      // Both id and name must match, so a stored device that was renamed or deleted gets no item.
      // The break below keeps it to one item if two records match.
      if (b.DevId != d.DevId || b.DevName != d.DevName) continue;
      AddBroadcastItem(d);
      break;
    }
  }
  m_hBroadcastRoot->setExpanded(true);
}

void CDlgBroadcast::OnBnClickedAdd() {
  // Stale items go first, in both trees, so the comparison below deals with current records.
  DropDeletedDevices(m_treeAll->GetRootItem());
  DropDeletedDevices(m_hBroadcastRoot);
  for (QTreeWidgetItem* c : ChildItems(m_treeAll->GetRootItem())) {
    if (c->checkState(0) != Qt::Checked) continue;
    const DevInfo* dev = ItemDevice(c);
    if (!dev) continue;
    bool present = false;
    // Two items are the same device if they resolve to the same record. With A and B checked and A
    // already chosen, only B is added.
    for (QTreeWidgetItem* b : ChildItems(m_hBroadcastRoot)) present = present || ItemDevice(b) == dev;
    if (!present) AddBroadcastItem(*dev);
  }
  m_treeBroadcast->ExpandAll();
}

void CDlgBroadcast::OnBnClickedRemove() {
  // Only children are removed; a checked root stays, because m_hBroadcastRoot still points to it.
  for (QTreeWidgetItem* c : ChildItems(m_hBroadcastRoot))
    if (c->checkState(0) == Qt::Checked) delete c;
}

void CDlgBroadcast::OnTreeClicked(QTreeWidgetItem* item) {
  if (!item || item->childCount() == 0) return;
  // Qt has already flipped the item's own box: its children follow it.
  const Qt::CheckState state = item->checkState(0);
  // Works downwards only: clicking a single device returns above and leaves the root's box as it
  // was.
  for (QTreeWidgetItem* c : ChildItems(item)) c->setCheckState(0, state);
  item->treeWidget()->setCurrentItem(item);
}

void CDlgBroadcast::OnBnClickedOk() {
  BroadcastSettings& s = Broadcast();
  ISettingsHost& host = SettingsHost();
  // A running broadcast is stopped before the device list it was started with is replaced.
  if (!s.lstDev.empty() && host.BroadcastRunning()) host.StopBroadcast();
  DropDeletedDevices(m_hBroadcastRoot);
  s.lstDev.clear();
  for (QTreeWidgetItem* c : ChildItems(m_hBroadcastRoot))
    if (const DevInfo* d = ItemDevice(c)) s.lstDev.push_back({d->DevId, d->DevName});
  // The settings in memory are changed from here on even if the save below fails.
  s.nAudioCodec = m_radG711->isChecked() ? 0 : 1;
  // Success is told only once the choice is stored, and "added" only when
  // a device is in the list.
  constexpr UINT kAdded = 1080, kSavedWithoutDevice = 10102, kNotSaved = 1906;
  // A failed save is reported first, whatever the list holds; after a good save an empty list
  // gives 10102 and a filled one 1080.
  host.ShowMessage(!SaveBroadcastInfo(s) ? kNotSaved : s.lstDev.empty() ? kSavedWithoutDevice : kAdded);
}

void CDlgBroadcast::keyPressEvent(QKeyEvent* e) {
  const int k = e->key();
  // Accepts these keys without acting, so a dialog above the page is neither closed nor confirmed
  // by them.
  if (k == Qt::Key_Escape || k == Qt::Key_Return || k == Qt::Key_Enter) return;
  QWidget::keyPressEvent(e);
}
