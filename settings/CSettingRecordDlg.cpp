/*
 * Keeps recording strategies in step between g_lstRecSchemeInfo and a page of controls held by id
 * in m_ctrls. Showing a strategy makes it m_pCurScheme and copies its fields into the controls; a
 * button click sends them back through ReadForm to the recscheme checks, which answer with a
 * refusal or a finished strategy. The list is changed under g_csDevInfo, and only afterwards are
 * the host's strategy tree redrawn and the records saved. Devices are found again in g_lstDevInfo
 * by name and id whenever a tree item is used. The controls must exist before anything is filled
 * or shown, so the constructor's order matters.
 */
#include "settings/CSettingRecordDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QTimeEdit>

#include <cstring>
#include <mutex>

#include "core/AppUtils.h"
#include "core/GlobalLists.h"
#include "core/Log.h"
#include "core/RecInfoFile.h"
#include "core/Settings.h"
#include "core/StoredNames.h"
#include "core/WindowMessages.h"
#include "devices/CDevTree.h"
#include "devices/CTreeCtrl.h"
#include "devices/DevRecordTeardown.h"
#include "devices/DevTreeRules.h"
#include "recording/StorageSpace.h"
#include "settings/CCfgManagerDlg.h"
#include "settings/ISettingsHost.h"
#include "sys/StringTable.h"
#include "sys/TextCodec.h"
#include "ui/CGdipButton.h"
#include "ui/CResMsgDlg.h"
#include "ui/CTGroupBox.h"
#include "ui/CTransparentStatic.h"
#include "ui/DlgHelpers.h"
#include "ui/FilePickers.h"
#include "ui/SkinFiles.h"

namespace {

using recscheme::SchemeForm;

// The page fits the configuration area of the smallest screen (1024 wide):
// the two groups side by side in 780 pixels.
constexpr int kRowH = 22, kRowStep = 27;
constexpr int kLabelX = 10, kLabelW = 132, kFieldX = 144, kFieldW = 140, kWideW = 196, kBrowseW = 62;
// With these numbers the basic group is 144 + 196 + 8 = 348 wide, the span group starts at 8 + 348
// + 8 = 364 and ends at 364 + 402 = 766, inside the 780 pixels.
constexpr int kBasicW = kFieldX + kWideW + 8, kSpanX = 8 + kBasicW + 8, kSpanW = 402;
// These texts are also the values: ShowSchemeInfo finds an entry by its number as text and
// ReadForm hands the chosen text on, so they must stay bare numbers without a unit.
const char* const kFileMinutes[] = {"10", "20", "30", "40", "50", "60"};
const char* const kPreRecSeconds[] = {"3", "5", "8", "10"};
// The position in this table is the dayIndex of a time span, so reordering the entries would
// change the meaning of the spans already stored.
constexpr UINT kDayStrings[] = {767, 768, 769, 770, 771, 772, 773, 774};

CTransparentStatic* Label(QWidget* parent, const QString& text, const QRect& place) {
  auto* label = new CTransparentStatic(parent);
  label->SetTextW(text);
  label->setGeometry(place);
  return label;
}

// The button is registered in ctrls under its id, which is why callers that need it later can drop
// the returned pointer and fetch it with Ctrl.
CGdipButton* FaceButton(QWidget* parent, int id, UINT caption, UINT face, const QRect& place,
                        std::map<int, QWidget*>& ctrls) {
  auto* b = kavo::ui::MakeCtrl<CGdipButton>(parent, id, ctrls);
  b->LoadImageRes(face, "PNG");
  b->SetCaption(LoadString(caption));
  b->setGeometry(place);
  return b;
}

// Spans are kept as seconds since midnight: 23:59:59 becomes 86399 and 3661 turns back into
// 01:01:01. TimeOf needs 0 to 86399; 86400 would ask for hour 24, which QTime holds as an invalid
// time.
int SecondsOf(const QTime& t) { return t.hour() * 3600 + t.minute() * 60 + t.second(); }
QTime TimeOf(int seconds) { return QTime(seconds / 3600, seconds / 60 % 60, seconds % 60); }

// Names and paths are kept in GBK, so the size of the result counts bytes, not characters.
std::string TextOf(const QLineEdit* e) { return kavo::ToGbk(e->text()); }

// A text that is not in the list leaves the selection as it was.
void SelectByText(QComboBox* combo, const QString& text) {
  const int i = combo->findText(text);
  if (i >= 0) combo->setCurrentIndex(i);
}

}  // namespace

// The order is fixed: the lists and trees need the controls, and SelectDefaultScheme comes last
// because it writes a whole strategy into them. The free space reader set here serves until
// SetFreeSpaceProvider replaces it.
CSettingRecordDlg::CSettingRecordDlg(QWidget* parent)
    : QWidget(parent), m_freeSpace([](const std::string& gbkPath) { return CStatvfsSpace().FreeBytes(gbkPath); }) {
  setObjectName("CSettingRecordDlg");
  hide();  // the configuration manager shows it
  m_imgBack = kavo::ui::LoadImageFile(GetProgramPath() + "Images/Pagebk.jpg");
  m_candidates = recscheme::DefaultStorageCandidates();
  m_pResMsgDlg = new CResMsgDlg(this);
  BuildControls();
  FillLists();
  InitDevTree();
  ResetTimeSpans();
  SelectDefaultScheme();
  // The pre-record time starts locked; OnCbnSelchangeComboTrigger unlocks it when the user picks a
  // trigger other than the first.
  Ctrl(IDC_COMBO_PRE_REC)->setEnabled(false);
  Ctrl(IDC_GROUP_STRATEGY)->hide();
}

CSettingRecordDlg::~CSettingRecordDlg() = default;

// The clicked handlers are connected after the buttons are made, because Ctrl returns null for an
// id not yet in m_ctrls.
void CSettingRecordDlg::BuildControls() {
  auto* hidden = kavo::ui::MakeCtrl<CTGroupBox>(this, IDC_GROUP_STRATEGY, m_ctrls);
  hidden->setTitle(LoadString(730));
  BuildBasicGroup();
  BuildSpanGroup();
  BuildTrees();
  FaceButton(this, IDC_BTN_ADD_SCHEME, 753, 329, QRect(12, 566, 110, 28), m_ctrls);
  FaceButton(this, IDC_BTN_DEL_SCHEME, 754, 329, QRect(132, 566, 110, 28), m_ctrls);
  FaceButton(this, IDC_BTN_MODIFY, 755, 329, QRect(252, 566, 110, 28), m_ctrls);
  connect(static_cast<CGdipButton*>(Ctrl(IDC_BTN_ADD_SCHEME)), &QAbstractButton::clicked, this,
          [this] { OnBnClickedBtnAddScheme(); });
  connect(static_cast<CGdipButton*>(Ctrl(IDC_BTN_DEL_SCHEME)), &QAbstractButton::clicked, this,
          [this] { OnBnClickedBtnDelScheme(); });
  connect(static_cast<CGdipButton*>(Ctrl(IDC_BTN_MODIFY)), &QAbstractButton::clicked, this,
          [this] { OnBnClickedBtnModify(); });
}

void CSettingRecordDlg::BuildBasicGroup() {
  auto* group = kavo::ui::MakeCtrl<CTGroupBox>(this, 1257, m_ctrls);
  group->setTitle(LoadString(731));
  group->setGeometry(8, 4, kBasicW, 356);
  int y = 22;
  // Places the label of the next row and returns that row's y, moving y on by 27. The twelve rows
  // start at 22, 49, 76 and so on up to 319, so the last ends at 341, inside the group's 356.
  auto row = [&](const QString& label) {
    Label(group, label, QRect(kLabelX, y + 2, kLabelW, kRowH));
    const int at = y;
    y += kRowStep;
    return at;
  };
  auto* name = kavo::ui::MakeCtrl<QLineEdit>(group, IDC_EDIT_NAME, m_ctrls);
  name->setGeometry(kFieldX, row(LoadString(732)), kWideW, kRowH);
  // The second limit comes from the record's own field, so it follows if SchemeName changes size.
  kavo::ui::LimitEdit(name, 256, sizeof(RecSchemeInfo::SchemeName));
  // Never shown and takes no row: ShowSchemeInfo writes the save date here, and ReadForm does not
  // read it back.
  auto* saveDate = kavo::ui::MakeCtrl<QLineEdit>(group, IDC_EDIT_SAVE_DATE, m_ctrls);
  kavo::ui::LimitEdit(saveDate, 256, 257);
  saveDate->hide();
  kavo::ui::MakeCtrl<QComboBox>(group, IDC_COMBO_STORAGE, m_ctrls)
      ->setGeometry(kFieldX, row(LoadString(734)), kWideW, kRowH);
  auto* trigger = kavo::ui::MakeCtrl<QComboBox>(group, IDC_COMBO_TRIGGER, m_ctrls);
  trigger->setGeometry(kFieldX, row(LoadString(735)), kWideW, kRowH);
  // The activated signal comes only from a choice by the user. With currentIndexChanged,
  // ShowSchemeInfo would run the handler too, and the handler would overwrite the strategy's
  // pre-record time with 10.
  connect(trigger, QOverload<int>::of(&QComboBox::activated), this, [this] { OnCbnSelchangeComboTrigger(); });
  for (int n = 1; n <= 3; ++n) {
    const int at = row(LoadNumberedString(736, n));
    auto* path = kavo::ui::MakeCtrl<QLineEdit>(group, IDC_EDIT_PATH1 + n - 1, m_ctrls);
    // Read-only, so a path enters by hand only through the browse button, where length, free space
    // and duplicates are checked.
    path->setReadOnly(true);
    path->setMaxLength(1024);
    path->setGeometry(kFieldX, at, kWideW - kBrowseW - 6, kRowH);
    auto* browse = FaceButton(group, IDC_BTN_BROWSE1 + n - 1, 737, 189,
                              QRect(kFieldX + kWideW - kBrowseW, at, kBrowseW, kRowH), m_ctrls);
    connect(browse, &QAbstractButton::clicked, this, [this, n] { OnBnClickedBtnBrowse(n); });
  }
  kavo::ui::MakeCtrl<QComboBox>(group, IDC_COMBO_ONOFF, m_ctrls)
      ->setGeometry(kFieldX, row(LoadString(745)), kFieldW, kRowH);
  kavo::ui::MakeCtrl<QComboBox>(group, IDC_COMBO_STREAM, m_ctrls)
      ->setGeometry(kFieldX, row(LoadString(741)), kFieldW, kRowH);
  int at = row(LoadString(743));
  kavo::ui::MakeCtrl<QComboBox>(group, IDC_COMBO_FILE_TIME, m_ctrls)->setGeometry(kFieldX, at, kFieldW, kRowH);
  Label(group, LoadString(744), QRect(kFieldX + kFieldW + 6, at + 2, 52, kRowH));
  at = row(LoadString(748));
  kavo::ui::MakeCtrl<QComboBox>(group, IDC_COMBO_PRE_REC, m_ctrls)->setGeometry(kFieldX, at, kFieldW, kRowH);
  Label(group, LoadString(749), QRect(kFieldX + kFieldW + 6, at + 2, 52, kRowH));
  // Laid out without row() because the label must be kept: OnCbnSelchangeComboTrigger changes its
  // text with the trigger. The step in y is therefore made by hand.
  at = y;
  m_lblDetTime = Label(group, LoadString(746), QRect(kLabelX, at + 2, kLabelW, kRowH));
  y += kRowStep;
  auto* det = kavo::ui::MakeCtrl<QLineEdit>(group, IDC_EDIT_DET_TIME, m_ctrls);
  det->setGeometry(kFieldX, at, 110, kRowH);
  det->setEnabled(false);
  Label(group, LoadString(747), QRect(kFieldX + 116, at + 2, 80, kRowH));
  at = row(LoadString(453));
  auto* type = kavo::ui::MakeCtrl<QComboBox>(group, IDC_COMBO_REC_TYPE, m_ctrls);
  // The list can be typed into, so ReadForm goes by the text: exactly MP4 gives 1 and anything
  // else 0.
  type->setEditable(true);
  type->setGeometry(kFieldX, at, 90, kRowH);
  auto* audio = kavo::ui::MakeCtrl<QCheckBox>(group, IDC_CHECK_AUDIO, m_ctrls);
  audio->setText(LoadString(742));
  audio->setGeometry(kFieldX + 96, at, kWideW - 96, kRowH);
}

void CSettingRecordDlg::BuildSpanGroup() {
  auto* group = kavo::ui::MakeCtrl<CTGroupBox>(this, 1258, m_ctrls);
  group->setTitle(LoadString(740));
  group->setGeometry(kSpanX, 4, kSpanW, 356);
  for (int i = 0; i < recscheme::kSpanCount; ++i) {
    // Rows are 30 apart: the first is at 24, the seventh at 24 + 6 * 30 = 204 and ends at 226,
    // which leaves the note at 240 clear.
    const int y = 24 + i * 30;
    auto* check = kavo::ui::MakeCtrl<QCheckBox>(group, kSpanCheck[size_t(i)], m_ctrls);
    check->setText(LoadNumberedString(750, i + 1));
    check->setGeometry(8, y, 78, kRowH);
    kavo::ui::MakeCtrl<QComboBox>(group, kSpanDay[size_t(i)], m_ctrls)->setGeometry(88, y, 94, kRowH);
    Label(group, LoadString(751), QRect(186, y + 2, 34, kRowH));
    Label(group, LoadString(752), QRect(300, y + 2, 20, kRowH));
    for (int id : {kSpanStart[size_t(i)], kSpanEnd[size_t(i)]}) {
      auto* t = kavo::ui::MakeCtrl<QTimeEdit>(group, id, m_ctrls);
      t->setDisplayFormat("HH:mm:ss");
      t->setGeometry(id == kSpanStart[size_t(i)] ? 220 : 320, y, 76, kRowH);
    }
  }
  auto* note = Label(group, LoadString(799), QRect(10, 240, kSpanW - 20, 44));
  note->setObjectName(QString::number(IDC_NOTE));
  note->setWordWrap(true);
  // The note is made by Label, which knows nothing of ids, so it is entered in the map by hand for
  // Ctrl to find it.
  m_ctrls[IDC_NOTE] = note;
}

// Both trees have one root with the devices as its children, and the rest of the page counts on
// that shape.
void CSettingRecordDlg::BuildTrees() {
  Label(this, LoadString(738), QRect(12, 366, 200, 18));
  Label(this, LoadString(739), QRect(kSpanX, 366, 200, 18));
  m_treeScheme = kavo::ui::MakeCtrl<CTreeCtrl>(this, IDC_TREE_SCHEME_DEV, m_ctrls);
  m_treeAll = kavo::ui::MakeCtrl<CTreeCtrl>(this, IDC_TREE_ORG_DEV, m_ctrls);
  m_treeScheme->setGeometry(12, 386, 270, 172);
  m_treeAll->setGeometry(kSpanX, 386, 300, 172);
  for (CTreeCtrl* t : {m_treeScheme, m_treeAll}) {
    t->SetImageList(&CDevTree::GetInstance()->ImageList());
    t->SetItemHeight(20);
    // Qt delivers the mouse events of an item view to its viewport, so a filter on the tree itself
    // would not see the presses.
    t->viewport()->installEventFilter(this);
    connect(t, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { OnTreeClicked(item); });
  }
  MakeItemCheckable(m_treeScheme->InsertItem(LoadStringA(766), 0));  // until a strategy is shown
  // Both buttons are centred in the gap between the trees: it runs from 282 to 364, and (82 - 66)
  // / 2 = 8 puts them at x 290.
  auto* add = FaceButton(this, IDC_BTN_ADD_DEV, 764, 189, QRect(12 + 270 + (kSpanX - 12 - 270 - 66) / 2, 430, 66, 26),
                         m_ctrls);
  auto* remove = FaceButton(this, IDC_BTN_REMOVE_DEV, 765, 189,
                            QRect(12 + 270 + (kSpanX - 12 - 270 - 66) / 2, 470, 66, 26), m_ctrls);
  connect(add, &QAbstractButton::clicked, this, [this] { OnBnClickedBtnAddDev(); });
  connect(remove, &QAbstractButton::clicked, this, [this] { OnBnClickedBtnRemoveDev(); });
}

// For storage, trigger, on/off, stream and file type the position of an entry is the stored value,
// since ShowSchemeInfo selects by index. Entries may be renamed but not reordered. The starting
// choices are 30 minutes per file and 5 seconds of pre-recording.
void CSettingRecordDlg::FillLists() {
  Combo(IDC_COMBO_STORAGE)->addItems({LoadString(756), LoadString(757)});
  Combo(IDC_COMBO_STORAGE)->setCurrentIndex(1);
  Combo(IDC_COMBO_TRIGGER)->addItems({LoadString(758), LoadString(759), LoadString(798)});
  Combo(IDC_COMBO_ONOFF)->addItems({LoadString(760), LoadString(761)});
  Combo(IDC_COMBO_STREAM)->addItems({LoadString(762), LoadString(763)});
  for (const char* m : kFileMinutes) Combo(IDC_COMBO_FILE_TIME)->addItem(m);
  Combo(IDC_COMBO_FILE_TIME)->setCurrentIndex(2);
  for (const char* s : kPreRecSeconds) Combo(IDC_COMBO_PRE_REC)->addItem(s);
  Combo(IDC_COMBO_PRE_REC)->setCurrentIndex(1);
  Combo(IDC_COMBO_REC_TYPE)->addItems({"AVI", "MP4"});
  Combo(IDC_COMBO_REC_TYPE)->setCurrentIndex(0);
  // Under a login type other than 0 the stream is fixed to the first entry; the same condition is
  // passed to CheckAdd, CheckModify and BuildDefaultScheme.
  if (g_nLoginType != 0) {
    Combo(IDC_COMBO_STREAM)->setCurrentIndex(0);
    Combo(IDC_COMBO_STREAM)->setEnabled(false);
  }
  Edit(IDC_EDIT_DET_TIME)->setText("60");
}

// --- Showing a strategy.

void CSettingRecordDlg::ShowSchemeInfo(RecSchemeInfo* p) {
  if (!p) return;
  // The default strategy cannot be deleted from the page: its Delete button stays disabled while
  // it is shown.
  Ctrl(IDC_BTN_DEL_SCHEME)->setEnabled(!recscheme::IsDefaultScheme(p));
  m_pCurScheme = p;
  // Frees the deleted strategy the page still held, but only after m_pCurScheme has moved on, so
  // the current pointer never names freed memory. Showing the deleted one again keeps it.
  if (m_pRemovedScheme && m_pRemovedScheme.get() != p) m_pRemovedScheme.reset();
  Edit(IDC_EDIT_NAME)->setText(kavo::FromGbk(kavo::ShownSchemeName(p->SchemeName)));
  Edit(IDC_EDIT_SAVE_DATE)->setText(QString::number(p->SaveDate));
  const char* paths[] = {p->StoragePath1, p->StoragePath2, p->StoragePath3};
  for (int i = 0; i < 3; ++i) Edit(IDC_EDIT_PATH1 + i)->setText(kavo::FromGbk(paths[i]));
  const int pre = p->PreRecTime;
  // Only 3, 8 and 10 show as themselves. Any other stored value, such as 7 or 0, shows as 5
  // because the list has no entry for it.
  SelectByText(Combo(IDC_COMBO_PRE_REC), pre == 3 || pre == 8 || pre == 10 ? QString::number(pre) : "5");
  // The record holds seconds and the list minutes: 1800 selects 30. A value without an entry, such
  // as 900, leaves the list on its previous choice.
  if (p->RecFileTime % 600 == 0 && p->RecFileTime >= 600 && p->RecFileTime <= 3600)
    SelectByText(Combo(IDC_COMBO_FILE_TIME), QString::number(p->RecFileTime / 60));
  Combo(IDC_COMBO_STORAGE)->setCurrentIndex(p->StorageScheme);
  Combo(IDC_COMBO_TRIGGER)->setCurrentIndex(p->StartType);
  // Every trigger but the first counts as an alarm: the file length is then locked and the
  // detection time opened. For trigger 0 the detection box keeps the text it had.
  const bool alarm = p->StartType != 0;
  Ctrl(IDC_COMBO_FILE_TIME)->setEnabled(!alarm);
  Ctrl(IDC_EDIT_DET_TIME)->setEnabled(alarm);
  if (alarm) Edit(IDC_EDIT_DET_TIME)->setText(QString::number(p->DetRecTime));
  Combo(IDC_COMBO_ONOFF)->setCurrentIndex(p->OnOff);
  Combo(IDC_COMBO_STREAM)->setCurrentIndex(p->RecStreamType);
  static_cast<QCheckBox*>(Ctrl(IDC_CHECK_AUDIO))->setChecked(p->RecAudio != 0);
  Combo(IDC_COMBO_REC_TYPE)->setCurrentIndex(p->ReccordType);
  ShowMembers(*p);
  // ShowSpans touches only ticked spans, so without this reset the ticks and times of the strategy
  // shown before would remain.
  ResetTimeSpans();
  ShowSpans(recscheme::SpansOfSlots(p->lstRecTime));
}

// Members are matched to the live device records by name and id. A member whose device is gone
// gets no item, and as ReadForm takes the members from this tree, it is also absent from the next
// form.
void CSettingRecordDlg::ShowMembers(RecSchemeInfo& scheme) {
  m_treeScheme->DeleteAllItems();
  MakeItemCheckable(m_treeScheme->InsertItem(LoadStringA(766), 0));
  for (const DevInfo& m : scheme.lstDevInfo)
    if (DevInfo* d = recscheme::FindMemberRecord(g_lstDevInfo, m.DevName, m.DevId)) AddTreeDevice(m_treeScheme, *d);
  m_treeScheme->ExpandAll();
}

void CSettingRecordDlg::ShowSpans(const recscheme::TimeSpans& spans) {
  for (size_t i = 0; i < spans.size(); ++i) {
    if (!spans[i].ticked) continue;
    static_cast<QCheckBox*>(Ctrl(kSpanCheck[i]))->setChecked(true);
    Combo(kSpanDay[i])->setCurrentIndex(spans[i].dayIndex);
    static_cast<QTimeEdit*>(Ctrl(kSpanStart[i]))->setTime(TimeOf(spans[i].start));
    static_cast<QTimeEdit*>(Ctrl(kSpanEnd[i]))->setTime(TimeOf(spans[i].end));
  }
}

// Brings all seven spans back to unticked, first day, 00:00:00 to 23:59:59. The day lists are
// emptied before they are filled, as this runs each time a strategy is shown and the entries would
// otherwise pile up.
void CSettingRecordDlg::ResetTimeSpans() {
  for (size_t i = 0; i < kSpanCheck.size(); ++i) {
    static_cast<QCheckBox*>(Ctrl(kSpanCheck[i]))->setChecked(false);
    QComboBox* days = Combo(kSpanDay[i]);
    days->clear();
    for (UINT s : kDayStrings) days->addItem(LoadString(s));
    days->setCurrentIndex(0);
    static_cast<QTimeEdit*>(Ctrl(kSpanStart[i]))->setTime(QTime(0, 0, 0));
    static_cast<QTimeEdit*>(Ctrl(kSpanEnd[i]))->setTime(QTime(23, 59, 59));
  }
}

// --- The device trees.

void CSettingRecordDlg::InitDevTree() {
  // Everything is rebuilt, so ticks set in this tree are lost. The root must be inserted before
  // the devices because AddTreeDevice hangs them under it.
  m_treeAll->DeleteAllItems();
  MakeItemCheckable(m_treeAll->InsertItem(LoadStringA(766), 0));
  for (DevInfo& d : g_lstDevInfo)
    if (recscheme::IsListableDevice(d)) AddTreeDevice(m_treeAll, d);
  m_treeAll->ExpandAll();
}

// The root must already exist. The key set on the item is what ItemDevice later reads to find the
// record again.
void CSettingRecordDlg::AddTreeDevice(CTreeCtrl* tree, DevInfo& dev) {
  QTreeWidgetItem* item = tree->InsertItem(recscheme::DevItemText(dev, g_lstDevInfo), DevStateIcon(dev),
                                           tree->GetRootItem(), DevTreeItemRef(&dev));
  SetItemDevKey(item, dev);
  MakeItemCheckable(item);
}

DevInfo* CSettingRecordDlg::ItemDevice(QTreeWidgetItem* item) const {
  if (!item) return nullptr;
  const DevItemKey key = ItemDevKey(item);
  return recscheme::FindMemberRecord(g_lstDevInfo, key.name, key.id);
}

// Returns copies of the live records in tree order, so the form does not depend on the device list
// afterwards. Items whose device is gone are left out.
std::vector<DevInfo> CSettingRecordDlg::TreeMembers() const {
  std::vector<DevInfo> out;
  for (QTreeWidgetItem* c : ChildItems(m_treeScheme->GetRootItem()))
    if (const DevInfo* d = ItemDevice(c)) out.push_back(*d);
  return out;
}

// Copies the ticked devices into the strategy's tree only; the strategy itself changes when the
// form is next added or modified.
void CSettingRecordDlg::OnBnClickedBtnAddDev() {
  for (QTreeWidgetItem* c : ChildItems(m_treeAll->GetRootItem())) {
    if (c->checkState(0) != Qt::Checked) continue;
    DevInfo* dev = ItemDevice(c);
    if (!dev) continue;
    bool present = false;
    // Comparing pointers is enough, as both sides come from the same device list. The tree is
    // searched again for each ticked device, so one added a moment ago in this loop counts as
    // present.
    for (QTreeWidgetItem* m : ChildItems(m_treeScheme->GetRootItem())) present = present || ItemDevice(m) == dev;
    if (!present) AddTreeDevice(m_treeScheme, *dev);
  }
  m_treeScheme->ExpandAll();
}

void CSettingRecordDlg::OnBnClickedBtnRemoveDev() {
  // Deleting a QTreeWidgetItem also takes it out of its tree, so no separate removal is needed.
  // The ticked root is not among its own children and stays.
  for (QTreeWidgetItem* c : ChildItems(m_treeScheme->GetRootItem()))
    if (c->checkState(0) == Qt::Checked) delete c;
}

// The root's children take the opposite of the tick the root had when the
// click began; a click on the root's box then flips the root to match, a
// click on its label leaves it as it was.
void CSettingRecordDlg::OnTreePressed(QTreeWidgetItem* item) {
  // The pointer is only ever compared, never followed, so it does no harm if the item is deleted
  // between press and click.
  m_pressedItem = item;
  m_pressedState = item ? item->checkState(0) : Qt::Unchecked;
}

// The press reaches the trees' views here first: a press on a check box is
// taken by the box before the tree reports it.
bool CSettingRecordDlg::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress) {
    for (CTreeCtrl* tree : {m_treeAll, m_treeScheme})
      if (tree && watched == tree->viewport())
        OnTreePressed(tree->itemAt(static_cast<QMouseEvent*>(event)->position().toPoint()));
  }
  // The event is only watched: passing it on to the base lets the tree handle the press as usual.
  return QWidget::eventFilter(watched, event);
}

void CSettingRecordDlg::OnTreeClicked(QTreeWidgetItem* item) {
  if (!item) return;
  if (item->childCount() > 0) {
    // With an unticked root, a click on its box has already ticked it when this runs. The state at
    // the press, unticked, makes the children ticked like the root; the present state would untick
    // them. If the press was on another item, the present state is all there is to go by.
    const Qt::CheckState before = item == m_pressedItem ? m_pressedState : item->checkState(0);
    const Qt::CheckState children = before == Qt::Checked ? Qt::Unchecked : Qt::Checked;
    for (QTreeWidgetItem* c : ChildItems(item)) c->setCheckState(0, children);
  }
  // Forgets the press, so a later click that came without one does not use an old state.
  m_pressedItem = nullptr;
  item->treeWidget()->setCurrentItem(item);
}

// Changes only the icons, so ticks and selection survive. An item whose device is gone keeps its
// last icon.
void CSettingRecordDlg::OnRefreshTreeState() {
  for (CTreeCtrl* tree : {m_treeAll, m_treeScheme})
    for (QTreeWidgetItem* c : ChildItems(tree->GetRootItem()))
      if (const DevInfo* d = ItemDevice(c)) tree->SetItemImage(c, DevStateIcon(*d));
}

LRESULT CSettingRecordDlg::OnMessage(UINT msg, WPARAM, LPARAM) {
  if (msg == WM_REFRESH_TREE_STATE) OnRefreshTreeState();
  return 0;
}

// Works as a one-shot: Modify starts the timer, and it is stopped here at the first tick. The
// refresh is posted rather than called, and dropped when the page is hidden.
void CSettingRecordDlg::OnTimer(UINT_PTR id) {
  if (id != ID_TIMER_REFRESH) return;
  KillTimer(ID_TIMER_REFRESH);
  if (isVisible()) PostMessage(this, WM_REFRESH_TREE_STATE, 0, 0);
}

// --- Trigger and storage paths.

void CSettingRecordDlg::OnCbnSelchangeComboTrigger() {
  const int trigger = Combo(IDC_COMBO_TRIGGER)->currentIndex();
  QComboBox* type = Combo(IDC_COMBO_REC_TYPE);
  // Any change of trigger puts the file type back to AVI; for the alarm triggers it is then locked
  // there.
  type->setCurrentIndex(0);
  if (trigger == 0) {
    Ctrl(IDC_EDIT_DET_TIME)->setEnabled(false);
    Ctrl(IDC_COMBO_FILE_TIME)->setEnabled(true);
    Ctrl(IDC_COMBO_PRE_REC)->setEnabled(false);
    type->setEnabled(true);
    return;
  }
  Ctrl(IDC_COMBO_FILE_TIME)->setEnabled(false);
  Ctrl(IDC_EDIT_DET_TIME)->setEnabled(true);
  // Alarm recording starts from 10 seconds of pre-recording, which the user may still change
  // because the list is unlocked next.
  SelectByText(Combo(IDC_COMBO_PRE_REC), "10");
  Ctrl(IDC_COMBO_PRE_REC)->setEnabled(true);
  type->setEnabled(false);
  m_lblDetTime->SetTextW(LoadString(trigger == 2 ? 1421 : 746));
  m_lblDetTime->update();
}

bool CSettingRecordDlg::IsDiskSpaceEnough(const std::string& path) const {
  return recscheme::IsSpaceEnough(m_freeSpace(path));
}

// Same test as IsDiskSpaceEnough, but tells the user when it fails; the caller just stops.
bool CSettingRecordDlg::CheckDiskSpace(const std::string& path) {
  if (IsDiskSpaceEnough(path)) return true;
  Message(777);
  return false;
}

void CSettingRecordDlg::OnBnClickedBtnBrowse(int n) {
  if (n < 1 || n > 3) return;
  QLineEdit* edit = Edit(IDC_EDIT_PATH1 + n - 1);
  const QString chosen = kavo::ui::Pick({kavo::ui::PickRequest::Folder, this, LoadString(776), {}});
  // An empty answer empties the box. As the boxes are read-only, this is how the user removes a
  // path.
  if (chosen.isEmpty()) {
    edit->clear();
    return;
  }
  const std::string path = kavo::ToGbk(chosen);
  // Equal size is refused too, because the record's field also needs room for the closing zero: a
  // field of N bytes takes at most N - 1. The size is in GBK bytes, where a Chinese character
  // takes two.
  if (path.size() >= sizeof(RecSchemeInfo::StoragePath1)) {
    Message(9352);
    return;
  }
  if (!CheckDiskSpace(path)) return;
  for (int other = 1; other <= 3; ++other) {
    // The box being changed is skipped, so choosing its present folder again is accepted. Every
    // refusal in this method leaves the earlier path in place.
    if (other == n) continue;
    if (recscheme::SameFolder(path, TextOf(Edit(IDC_EDIT_PATH1 + other - 1)))) {
      Message(796);
      return;
    }
  }
  edit->setText(chosen);
}

// --- Add, Modify, Delete.

SchemeForm CSettingRecordDlg::ReadForm() const {
  // Collects without judging: the times in the combo and edit boxes stay text, and CheckAdd or
  // CheckModify decides what is valid.
  SchemeForm f;
  f.name = TextOf(Edit(IDC_EDIT_NAME));
  // The default strategy's name shows in the interface language; left as
  // shown, it is the stored name.
  if (m_pCurScheme && f.name == kavo::ShownSchemeName(m_pCurScheme->SchemeName)) f.name = m_pCurScheme->SchemeName;
  for (int i = 0; i < 3; ++i) f.paths[size_t(i)] = TextOf(Edit(IDC_EDIT_PATH1 + i));
  f.storageScheme = Combo(IDC_COMBO_STORAGE)->currentIndex();
  f.startType = Combo(IDC_COMBO_TRIGGER)->currentIndex();
  f.onOff = Combo(IDC_COMBO_ONOFF)->currentIndex();
  f.streamType = Combo(IDC_COMBO_STREAM)->currentIndex();
  f.recAudio = static_cast<QCheckBox*>(Ctrl(IDC_CHECK_AUDIO))->isChecked() ? 1 : 0;
  f.recordType = Combo(IDC_COMBO_REC_TYPE)->currentText() == "MP4" ? 1 : 0;
  f.preRecTime = Combo(IDC_COMBO_PRE_REC)->currentText().toStdString();
  f.fileMinutes = Combo(IDC_COMBO_FILE_TIME)->currentText().toStdString();
  f.detRecTime = Edit(IDC_EDIT_DET_TIME)->text().toStdString();
  // Unticked spans are copied as well, with their day and times; the ticked flag tells them apart.
  for (size_t i = 0; i < f.spans.size(); ++i) {
    f.spans[i].ticked = static_cast<QCheckBox*>(Ctrl(kSpanCheck[i]))->isChecked();
    f.spans[i].dayIndex = Combo(kSpanDay[i])->currentIndex();
    f.spans[i].start = SecondsOf(static_cast<QTimeEdit*>(Ctrl(kSpanStart[i]))->time());
    f.spans[i].end = SecondsOf(static_cast<QTimeEdit*>(Ctrl(kSpanEnd[i]))->time());
  }
  f.members = TreeMembers();
  return f;
}

void CSettingRecordDlg::OnBnClickedBtnAddScheme() {
  recscheme::Outcome out = recscheme::CheckAdd(ReadForm(), g_lstRecSchemeInfo, g_nLoginType != 0);
  if (out.refusal) {
    Message(out.refusal.Text());
    return;
  }
  // Taken before release() empties out.scheme. The list takes over ownership and the address stays
  // the same, so the page goes on pointing at the stored strategy.
  m_pCurScheme = out.scheme.get();
  m_pRemovedScheme.reset();
  {
    std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
    g_lstRecSchemeInfo.push_back(out.scheme.release());
  }
  SettingsHost().ShowRecSchemeTree();
  Saved(791);
}

void CSettingRecordDlg::OnBnClickedBtnModify() {
  RecSchemeInfo* current = LiveCurScheme();
  // A null current is passed in on purpose: the code below follows current, so it relies on
  // CheckModify refusing null.
  recscheme::Outcome out = recscheme::CheckModify(ReadForm(), current, g_lstRecSchemeInfo, g_nLoginType != 0);
  if (out.refusal) {
    Message(out.refusal.Text());
    return;
  }
  RecSchemeInfo* stored = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
    // Searched by name because current may be a deleted strategy that only the page still owns. If
    // the list has none of that name, nothing is changed and message 786 is shown.
    stored = recscheme::FindScheme(g_lstRecSchemeInfo, current->SchemeName);
    if (stored) {
      // Must come before CopyScheme, which replaces the contents of stored: the recordings to stop
      // are those of the members it had until now.
      StopMemberRecordings(*stored, true, false);
      recscheme::CopyScheme(*stored, *out.scheme);
    }
  }
  if (stored) UpdateRecordButtons(*stored);
  if (stored) {
    SettingsHost().ShowRecSchemeTree();
    Saved(785);
  } else {
    Message(786);
  }
  // Gives the devices a second after their recordings were stopped before the tree icons are read
  // anew.
  SetTimer(ID_TIMER_REFRESH, 1000);
}

void CSettingRecordDlg::OnBnClickedBtnDelScheme() {
  RecSchemeInfo* current = LiveCurScheme();
  if (!current) {
    Message(792);
    return;
  }
  {
    std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
    if (RecSchemeInfo* stored = recscheme::FindScheme(g_lstRecSchemeInfo, current->SchemeName)) {
      // Runs while stored still exists, since its member list says which recordings to stop.
      StopMemberRecordings(*stored, false, true);
      // The list holds plain pointers, so remove() only takes the entry out; the object is kept or
      // freed just below.
      g_lstRecSchemeInfo.remove(stored);
      // The page goes on showing what it deleted; it owns it from now on.
      if (stored == m_pCurScheme) m_pRemovedScheme.reset(stored);
      else delete stored;
    }
  }
  SettingsHost().ShowRecSchemeTree();
  Saved(793);
}

// Compares addresses only and never follows m_pCurScheme, as it may point to a strategy already
// freed. Callers must expect null.
RecSchemeInfo* CSettingRecordDlg::LiveCurScheme() const {
  if (!m_pCurScheme) return nullptr;
  if (m_pCurScheme == m_pRemovedScheme.get()) return m_pCurScheme;
  for (RecSchemeInfo* s : g_lstRecSchemeInfo)
    if (s == m_pCurScheme) return s;
  return nullptr;  // the list was replaced under the page (a new login)
}

// The recordings of a strategy's former members end before the strategy
// changes or goes; the scheduler starts what is due again on its next pass.
void CSettingRecordDlg::StopMemberRecordings(const RecSchemeInfo& scheme, bool clearAlarms, bool onlyRecording) {
  // Both callers hold g_csDevInfo. Modify passes (true, false): every member found is stopped and
  // its alarm codes are cleared. Delete passes (false, true): members that are not recording are
  // passed over and the alarm codes stay.
  for (const DevInfo& m : scheme.lstDevInfo) {
    DevInfo* dev = nullptr;
    for (DevInfo& d : g_lstDevInfo) {
      if (IsSameDevice(d, m)) {
        dev = &d;
        break;
      }
    }
    // A member whose device is no longer in the list has nothing to stop.
    if (!dev || (onlyRecording && !dev->IsRecording)) continue;
    StopStrategyRecording(*dev, "CSettingRecordDlg");
    dev->IsRecording = 0;
    dev->RecTimeDuration = 0;
    dev->RecSchemeName[0] = '\0';
    if (clearAlarms) {
      dev->MotionAlarmCode = 0;
      dev->IOAlarmCode = 0;
    }
  }
}

// Caption and schedule face follow only the default strategy. Switching off any strategy also
// clears the host's all-recording state, while switching one on does not set it.
void CSettingRecordDlg::UpdateRecordButtons(const RecSchemeInfo& stored) {
  const bool on = stored.OnOff == 1;
  if (recscheme::IsDefaultScheme(m_pCurScheme)) {
    if (auto* cfg = qobject_cast<CCfgManagerDlg*>(parentWidget()); cfg && cfg->m_btnRecord) {
      cfg->m_btnRecord->SetCaption(LoadString(on ? 253 : 252));
      cfg->m_btnRecord->update();
    }
    SettingsHost().SetScheduledRecFace(on);
  }
  if (stored.OnOff == 0) SettingsHost().SetAllRecOn(false);
}

// --- The default strategy.

int CSettingRecordDlg::SelectDefaultScheme() {
  // Without devices nothing is shown or created, and the flag stays 0, so a later call can still
  // make the strategy.
  if (g_lstDevInfo.empty()) return 0;
  const std::string name = recscheme::DefaultSchemeName();
  if (RecSchemeInfo* existing = recscheme::FindScheme(g_lstRecSchemeInfo, name.c_str())) {
    ShowSchemeInfo(existing);
    return 0;
  }
  // Once made in this run, a default strategy that has since gone from the list is not made again.
  if (m_bDefSchemeCreated) return 0;
  const auto paths = recscheme::ChooseStoragePaths(m_candidates,
                                                   [this](const std::string& p) { return m_freeSpace(p); });
  std::unique_ptr<RecSchemeInfo> scheme = recscheme::BuildDefaultScheme(g_lstDevInfo, g_nLoginType != 0, paths);
  // The page keeps the plain pointer as its current strategy. That holds because release() below
  // hands the same object to the list instead of copying it.
  ShowSchemeInfo(scheme.get());
  {
    std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
    g_lstRecSchemeInfo.push_back(scheme.release());
  }
  SettingsHost().ShowRecSchemeTree();
  SaveRecInfo();
  m_bDefSchemeCreated = 1;
  return 0;
}

void CSettingRecordDlg::AddDevToDefaultScheme(DevInfo dev) {
  // One lock covers the search, the duplicate check and the insertion, so the strategy cannot go
  // in between for code that takes the same lock. Only memory changes here: nothing is saved and
  // no tree is redrawn.
  std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
  RecSchemeInfo* scheme = recscheme::FindScheme(g_lstRecSchemeInfo, recscheme::DefaultSchemeName().c_str());
  if (!scheme) return;
  for (const DevInfo& m : scheme->lstDevInfo)
    if (IsSameDevice(m, dev)) return;
  scheme->lstDevInfo.push_back(dev);
}

// --- Messages, keys and painting.

void CSettingRecordDlg::Message(const std::string& gbk) {
  // Stored before the box is shown, so LastMessage is already right while the box is open.
  m_lastMessage = gbk;
  m_pResMsgDlg->ShowMessageA(gbk, CResMsgDlg::kTypeInfo, 0);
}

void CSettingRecordDlg::Message(int stringId) { Message(LoadStringA(UINT(stringId))); }

// A change is told done only once RecInfo.xml holds it.
void CSettingRecordDlg::Saved(int doneStringId) { Message(SaveRecInfo() ? doneStringId : 9353); }

// Returning without calling the base leaves the event accepted, so Escape, Enter and Alt+F4 end
// here and do not travel on to the parent window.
void CSettingRecordDlg::keyPressEvent(QKeyEvent* e) {
  const int k = e->key();
  if (k == Qt::Key_Escape || k == Qt::Key_Return || k == Qt::Key_Enter) return;
  if (k == Qt::Key_F4 && (e->modifiers() & Qt::AltModifier)) return;
  QWidget::keyPressEvent(e);
}

void CSettingRecordDlg::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The picture is stretched to the whole page; if it could not be loaded, the plain window colour
  // is used.
  if (!m_imgBack.isNull()) p.drawImage(rect(), m_imgBack);
  else p.fillRect(rect(), palette().window());
}

// An unknown id gives null, and most callers here use the result untested, so an id must be
// registered by one of the Build methods before it is used.
QWidget* CSettingRecordDlg::Ctrl(int id) const {
  auto it = m_ctrls.find(id);
  return it == m_ctrls.end() ? nullptr : it->second;
}

// The casts in Edit and Combo are unchecked: the id must belong to a control of that very kind.
QLineEdit* CSettingRecordDlg::Edit(int id) const { return static_cast<QLineEdit*>(Ctrl(id)); }
QComboBox* CSettingRecordDlg::Combo(int id) const { return static_cast<QComboBox*>(Ctrl(id)); }
