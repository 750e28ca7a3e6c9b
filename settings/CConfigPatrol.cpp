/*
 * Edits patrol tours as rows of a report list. The name list chooses a tour, m_szDecodeName holds
 * its stored key, and ShowPoints copies the points of that tour from PatrolList() into cells. The
 * add and modify dialog and Delete work on the cells only; Save turns them back into points with
 * RowsAsPoints and passes them to SavePatrolInfo. Both tabs share the same two lists, so a tab
 * change has to fill the names, set the key, build the columns and show the points, in that order.
 */
#include "settings/CConfigPatrol.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>

#include <algorithm>
#include <cstring>

#include "core/GlobalLists.h"
#include "settings/CAddPatrolDlg.h"
#include "settings/ISettingsHost.h"
#include "sys/DlgItems.h"
#include "sys/StringTable.h"
#include "sys/TextCodec.h"
#include "ui/CReportCtrl.h"
#include "ui/DlgHelpers.h"

namespace {

// The four arrays here run in parallel: index i means the same screen in each, and also in
// m_radScreen.
const char* const kPrefixes[4] = {"Player", "PlayerEx1", "PlayerEx2", "PlayerEx3"};
const int kRadioIds[4] = {1386, 1385, 1387, 1388};
const unsigned kRadioTexts[4] = {1429, 1426, 1427, 1428};
// The player tours are stored as "<prefix>-<n>"; the list shows the screen's
// name in the interface language and keeps the stored name beside it.
const unsigned kPrefixTexts[4] = {9605, 9606, 9607, 9608};

// Gives the translated name for a known prefix: "PlayerEx1" with 3 loads string 9606 with the
// number 3. Any other prefix falls back to the stored form, prefix, hyphen and number.
QString ShownName(const char* prefix, int n) {
  for (int i = 0; i < 4; ++i)
    if (std::strcmp(prefix, kPrefixes[i]) == 0) return LoadNumberedString(kPrefixTexts[i], n);
  return QString("%1-%2").arg(QString::fromLatin1(prefix)).arg(n);
}

// The stored name of a list row: its own data, else its text (a decoder's name).
std::string StoredName(const QListWidgetItem* item) {
  // Player rows show a translated text, so their key must come from the item data. Decoder rows
  // carry no data; their text is turned back to GBK, the encoding in which DecoderType compares it
  // with DevName.
  const QVariant stored = item->data(Qt::UserRole);
  return stored.isValid() ? stored.toString().toStdString() : kavo::ToGbk(item->text());
}

QString Text(const char* gbk) { return kavo::FromGbk(gbk); }

}  // namespace

CConfigPatrol::CConfigPatrol(QWidget* parent)
    : QWidget(parent),
      m_lstName(new QListWidget(this)),
      m_lstPoint(new CReportCtrl(this)),
      m_tab(new QTabBar(this)),
      m_lblList(new QLabel(this)),
      m_btnAdd(new QPushButton(LoadString(884), this)),
      m_btnModify(new QPushButton(LoadString(886), this)),
      m_btnDelete(new QPushButton(LoadString(885), this)),
      m_btnSave(new QPushButton(LoadString(887), this)) {
  setObjectName("CConfigPatrol");
  hide();  // shown by its tab
  setWindowTitle(LoadString(880));
  kavo::SetDlgCtrlID(m_lstName, 1313);
  kavo::SetDlgCtrlID(m_lstPoint, 1314);
  kavo::SetDlgCtrlID(m_tab, 1351);
  kavo::SetDlgCtrlID(m_btnAdd, 1144);
  kavo::SetDlgCtrlID(m_btnModify, 1171);
  kavo::SetDlgCtrlID(m_btnDelete, 1145);
  kavo::SetDlgCtrlID(m_btnSave, 1312);
  m_tab->addTab(LoadString(890));
  m_tab->addTab(LoadString(891));
  m_tab->setGeometry(10, 5, 300, 24);
  // The screens' choices two by two, each as wide as its name needs; the
  // lists and buttons to their right move along by what that adds.
  int radioW = 80;
  for (int i = 0; i < 4; ++i) {
    m_radScreen[i] = new QRadioButton(LoadString(kRadioTexts[i]), this);
    kavo::SetDlgCtrlID(m_radScreen[i], kRadioIds[i]);
    constexpr int kAir = 8;  // between a choice's name and the next choice
    radioW = std::max(radioW, kavo::ui::TextWidth(m_radScreen[i]) + kAir);
    QObject::connect(m_radScreen[i], &QRadioButton::clicked, this, [this, i] { ShowPlayerTab(kPrefixes[i]); });
  }
  // A second pass, because the common width is known only after all four names are measured.
  for (int i = 0; i < 4; ++i) m_radScreen[i]->setGeometry(10 + radioW * (i % 2), 58 + 20 * (i / 2), radioW, 20);
  // With names that fit 80 pixels, left is 160 and shift 0. If the widest needs 100, left becomes
  // 200 and the points list and the buttons move 40 to the right.
  const int left = std::max(160, 2 * radioW), shift = left - 160;
  m_lblList->setGeometry(10, 35, left, 20);
  m_lstName->setGeometry(10, 100, left, 240);
  m_rcList = m_lstName->geometry();
  m_nPointsLeft = 180 + shift;
  m_lstPoint->setGeometry(m_nPointsLeft, 35, 390, 305);
  m_lstPoint->ShowGridLines(TRUE);
  m_btnAdd->setGeometry(180 + shift, 348, 80, 26);
  m_btnModify->setGeometry(270 + shift, 348, 80, 26);
  m_btnDelete->setGeometry(360 + shift, 348, 80, 26);
  m_btnSave->setGeometry(480 + shift, 348, 80, 26);
  m_lstPoint->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_btnModify->setEnabled(false);
  m_btnDelete->setEnabled(false);
  // Connected only after the tabs were added: the first addTab makes a tab current and emits
  // currentChanged, which would run UpdatePatrolPage on a half-built page.
  QObject::connect(m_tab, &QTabBar::currentChanged, this, [this] { UpdatePatrolPage(); });
  QObject::connect(m_lstName, &QListWidget::currentRowChanged, this, [this] { OnSelchangeList(); });
  QObject::connect(m_lstPoint, &QTableWidget::itemSelectionChanged, this, [this] { UpdateRowButtons(); });
  QObject::connect(m_btnAdd, &QPushButton::clicked, this, [this] { OnBnClickedAdd(); });
  QObject::connect(m_btnModify, &QPushButton::clicked, this, [this] { OnBnClickedModify(); });
  QObject::connect(m_btnDelete, &QPushButton::clicked, this, [this] { OnBnClickedDelete(); });
  QObject::connect(m_btnSave, &QPushButton::clicked, this, [this] { OnBnClickedSave(); });
  // The tours must be loaded before ShowPlayerTab looks one up. setChecked does not emit clicked,
  // so the first tab is filled by an explicit call.
  LoadPatrolInfo(PatrolList());
  m_radScreen[0]->setChecked(true);
  ShowPlayerTab(kPrefixes[0]);
}

bool CConfigPatrol::TvTab() const { return m_tab->currentIndex() == 1; }

// The column order is a contract with ShowPoints and RowsAsPoints. The player tab has device and
// stay time; the TV tab has display mode, stay time and then devices 1 to 16 in columns 2 to 17.
void CConfigPatrol::BuildColumns() {
  m_lstPoint->RemoveRows();
  while (m_lstPoint->columnCount() > 0) m_lstPoint->DeleteColumn(0);
  const int w = m_lstPoint->width();
  if (!TvTab()) {
    m_lstPoint->AddColumn(0, LoadString(883), kavo::ui::LVCFMT_LEFT, w / 2);
    m_lstPoint->AddColumn(1, LoadString(882), kavo::ui::LVCFMT_LEFT, w / 2);
    return;
  }
  // At least as wide as their titles.
  auto titled = [&](UINT title) {
    constexpr int kTitleMargins = 12;
    return std::max(w / 6, m_lstPoint->fontMetrics().horizontalAdvance(LoadString(title)) + kTitleMargins);
  };
  m_lstPoint->AddColumn(0, LoadString(881), kavo::ui::LVCFMT_LEFT, titled(881));
  m_lstPoint->AddColumn(1, LoadString(882), kavo::ui::LVCFMT_LEFT, titled(882));
  for (int i = 1; i <= 16; ++i)
    m_lstPoint->AddColumn(i + 1, LoadString(883) + QString::number(i), kavo::ui::LVCFMT_LEFT, 90);
}

void CConfigPatrol::ShowPoints() {
  m_lstPoint->RemoveRows();
  const PatrolInfo* tour = FindPatrol(PatrolList(), m_szDecodeName);
  // A window or decoder without a stored tour is normal: the list stays empty and the row buttons
  // are switched off.
  if (!tour) return UpdateRowButtons();
  for (const PatrolPointInfo& p : tour->lstPoint) {
    const int row = m_lstPoint->GetItemCount();
    if (TvTab()) {
      m_lstPoint->AddRow(row, Text(p.DispMode));
      m_lstPoint->SetCellText(row, 1, Text(p.StayTime));
      for (int i = 0; i < 16; ++i) m_lstPoint->SetCellText(row, i + 2, Text(p.DevName[i]));
    } else {
      m_lstPoint->AddRow(row, Text(p.DevName[0]));
      m_lstPoint->SetCellText(row, 1, Text(p.StayTime));
    }
  }
  UpdateRowButtons();
}

void CConfigPatrol::ShowPlayerTab(const char* prefix) {
  // Without the blockers, setCurrentIndex could call UpdatePatrolPage, which comes back here with
  // the checked screen's prefix, and filling the names would run OnSelchangeList before the
  // columns fit. Since the signals are silent, the key is set by hand below. The radio buttons are
  // not changed here.
  QSignalBlocker block(m_tab);
  QSignalBlocker blockList(m_lstName);
  m_tab->setCurrentIndex(0);
  m_lblList->setText(LoadString(892));
  for (QRadioButton* r : m_radScreen) r->show();
  m_lstName->setGeometry(m_rcList);
  m_lstName->clear();
  for (int i = 1; i <= 64; ++i) {
    auto* item = new QListWidgetItem(ShownName(prefix, i), m_lstName);
    item->setData(Qt::UserRole, QString("%1-%2").arg(prefix).arg(i));
  }
  m_lstName->setCurrentRow(0);
  kavo::CopyField(m_szDecodeName, std::string(prefix) + "-1");
  BuildColumns();
  ShowPoints();
}

void CConfigPatrol::UpdatePatrolPage() {
  if (!TvTab()) {
    // Returning to the player tab goes by the checked screen, with the main screen as the
    // fallback.
    const char* prefix = kPrefixes[0];
    for (int i = 0; i < 4; ++i)
      if (m_radScreen[i]->isChecked()) prefix = kPrefixes[i];
    return ShowPlayerTab(prefix);
  }
  QSignalBlocker blockList(m_lstName);
  m_lblList->setText(LoadString(889));
  m_lstName->clear();
  for (const DevInfo& d : g_lstDevInfo)
    if (d.DevType == DEV_TYPE_DECODER || d.DevType == 5) m_lstName->addItem(Text(d.DevName));
  // Stays empty when no decoder is listed; ShowPoints then looks up an empty name, and Save
  // refuses to store.
  m_szDecodeName[0] = '\0';
  if (m_lstName->count() > 0) {
    m_lstName->setCurrentRow(0);
    kavo::CopyField(m_szDecodeName, StoredName(m_lstName->item(0)));
  }
  for (QRadioButton* r : m_radScreen) r->hide();
  // The hidden screen choices free two rows of 20 pixels, so the list grows upwards: top 100
  // becomes 60 and height 240 becomes 280.
  m_lstName->setGeometry(m_rcList.adjusted(0, -40, 0, 0));
  BuildColumns();
  ShowPoints();
}

void CConfigPatrol::OnSelchangeList() {
  QListWidgetItem* item = m_lstName->currentItem();
  // Without a current item the key stays empty. ShowPoints refills the rows from the stored tour,
  // so row changes not yet saved are dropped when the choice changes.
  m_szDecodeName[0] = '\0';
  if (item) kavo::CopyField(m_szDecodeName, StoredName(item));
  ShowPoints();
}

void CConfigPatrol::UpdateRowButtons() {
  const bool selected = !m_lstPoint->selectedItems().isEmpty();
  m_btnModify->setEnabled(selected);
  m_btnDelete->setEnabled(selected);
}

// A decoder that is no longer in the device list is edited as a type-2 one.
int CConfigPatrol::DecoderType() const {
  for (const DevInfo& d : g_lstDevInfo)
    if (std::strcmp(d.DevName, m_szDecodeName) == 0) return d.DevType;
  return 2;
}

void CConfigPatrol::OnBnClickedAdd() {
  // The player tab passes type 0. The second argument is 0 for adding and 1 for modifying, and the
  // row is -1 because none is being changed.
  CAddPatrolDlg dlg(TvTab() ? DecoderType() : 0, 0, -1, m_lstPoint, this);
  dlg.exec();
}

void CConfigPatrol::OnBnClickedModify() {
  const QList<QTableWidgetItem*> sel = m_lstPoint->selectedItems();
  if (sel.isEmpty()) return;
  CAddPatrolDlg dlg(TvTab() ? DecoderType() : 0, 1, sel.front()->row(), m_lstPoint, this);
  dlg.exec();
}

void CConfigPatrol::OnBnClickedDelete() {
  const QList<QTableWidgetItem*> sel = m_lstPoint->selectedItems();
  if (sel.isEmpty()) return;
  // Only the row of the first selected cell is removed. Row 0 is selected next if one remains;
  // otherwise UpdateRowButtons disables Modify and Delete.
  m_lstPoint->RemoveRow(sel.front()->row());
  if (m_lstPoint->GetItemCount() > 0) m_lstPoint->selectRow(0);
  m_lstPoint->setFocus();
  UpdateRowButtons();
}

std::vector<PatrolPointInfo> CConfigPatrol::RowsAsPoints() const {
  std::vector<PatrolPointInfo> points;
  for (int r = 0; r < m_lstPoint->GetItemCount(); ++r) {
    PatrolPointInfo p;
    // Clears the fields a tab does not fill: a player row sets just DevName[0] and StayTime, which
    // leaves DispMode and the other 15 names empty.
    std::memset(&p, 0, sizeof p);
    auto cell = [&](int c) { return kavo::ToGbk(m_lstPoint->GetItemText(r, c)); };
    if (TvTab()) {
      kavo::CopyField(p.DispMode, cell(0));
      kavo::CopyField(p.StayTime, cell(1));
      for (int i = 0; i < 16; ++i) kavo::CopyField(p.DevName[i], cell(i + 2));
    } else {
      kavo::CopyField(p.DevName[0], cell(0));
      kavo::CopyField(p.StayTime, cell(1));
    }
    points.push_back(p);
  }
  return points;
}

int CConfigPatrol::OnBnClickedSave() {
  // Returns 1 without a message when no tour is chosen. Otherwise the result of SavePatrolInfo is
  // passed on, and values other than 0 and -1 show nothing here.
  if (!m_szDecodeName[0]) return 1;
  const int result = SavePatrolInfo(m_szDecodeName, RowsAsPoints(), PatrolList());
  if (result == 0) SettingsHost().ShowMessage(888);
  else if (result == -1) SettingsHost().ShowMessage(1905);  // the change is in effect but not stored
  return result;
}

// QRect::right() is the last pixel inside, hence the + 1. With shift 0 the list spans 180 to 569,
// which gives 580.
int CConfigPatrol::WidthNeeded() const { return m_lstPoint->geometry().right() + 1 + 10; }

void CConfigPatrol::keyPressEvent(QKeyEvent* e) {
  const int k = e->key();
  // Returning leaves the key event accepted, so it does not travel up to a parent dialog, where
  // Escape would close it and Enter press its default button.
  if (k == Qt::Key_Escape || k == Qt::Key_Return || k == Qt::Key_Enter) return;
  QWidget::keyPressEvent(e);
}
