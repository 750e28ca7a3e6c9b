/*
 * Lets the user assemble one tour point and writes it as a row of the caller's point list. A click
 * in the device tree turns the device into a text key and puts it in a pane field; the layout
 * buttons decide through ApplyLayout which fields and stream boxes are usable. Add checks the
 * dwell time and keys, then appends a row or rewrites row m_nItem. Device type 0 gives a
 * single-camera point with key and dwell time in columns 0 and 1; other types store layout code,
 * dwell time and then one column per pane.
 */
#include "settings/CAddPatrolDlg.h"

#include <QComboBox>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <cstring>

#include "core/PatrolInfo.h"
#include "devices/CDevTree.h"
#include "devices/CTreeCtrl.h"
#include "live/VssDevInfo.h"
#include "settings/ISettingsHost.h"
#include "sys/DlgItems.h"
#include "sys/StringTable.h"
#include "sys/TextCodec.h"
#include "ui/CReportCtrl.h"
#include "ui/DlgHelpers.h"

namespace {

// These three tables and m_radLayout share one index, so a layout must stand at the same position
// in all of them.
const int kLayoutPanes[4] = {1, 4, 9, 16};
const int kLayoutIds[4] = {1408, 1415, 1416, 1417};
const unsigned kLayoutTexts[4] = {901, 902, 1446, 1447};
const int kComboIds[9] = {1420, 1421, 1422, 1117, 1118, 1119, 1120, 1121, 1122};

std::string Gbk(const QString& s) { return kavo::ToGbk(s); }
QString Text(const std::string& gbk) { return kavo::FromGbk(gbk); }

// The search begins at the parent, so the "VSS" node itself does not count as lying under VSS.
bool UnderVssItem(const QTreeWidgetItem* item) {
  for (const QTreeWidgetItem* p = item->parent(); p; p = p->parent())
    if (p->text(0) == "VSS") return true;
  return false;
}

}  // namespace

CAddPatrolDlg::CAddPatrolDlg(int devType, int mode, int item, CReportCtrl* pointList, QWidget* parent)
    : QDialog(parent), m_nMode(mode), m_nItem(item), m_pPointList(pointList), m_nDevType(devType) {
  setObjectName("CAddPatrolDlg");
  setWindowTitle(LoadString(mode == 0 ? 900 : 909));
  m_tree = new CTreeCtrl(this);
  kavo::SetDlgCtrlID(m_tree, 1318);
  m_tree->setGeometry(10, 10, 220, 410);
  m_tree->SetImageList(&CDevTree::GetInstance()->ImageList());
  m_tree->SetItemHeight(20);
  CDevTree::GetInstance()->InitPatrolDevTree(m_tree);
  QObject::connect(m_tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* it) { OnTreeClicked(it); });
  auto* stayLabel = new QLabel(LoadString(903), this);
  m_edtStay = new QLineEdit(this);
  kavo::SetDlgCtrlID(m_edtStay, 1048);
  // The validator limits typing to digits; the lower bound of 10 is checked on Add, since "1" must
  // be allowed on the way to "15".
  m_edtStay->setValidator(new QIntValidator(0, 999999, m_edtStay));
  for (int i = 0; i < 4; ++i) {
    m_radLayout[i] = new QRadioButton(LoadString(kLayoutTexts[i]), this);
    kavo::SetDlgCtrlID(m_radLayout[i], kLayoutIds[i]);
    QObject::connect(m_radLayout[i], &QRadioButton::clicked, this, [this, i] { ApplyLayout(kLayoutPanes[i]); });
  }
  // Needed just to place the captions; the labels themselves belong to the dialog as their parent.
  QLabel* paneLabels[kPanes];
  for (int k = 0; k < kPanes; ++k) {
    paneLabels[k] = new QLabel(LoadString(1448 + k), this);
    m_edtPane[k] = new QLineEdit(this);
    kavo::SetDlgCtrlID(m_edtPane[k], 1049 + k);
    // The filter notes which pane field was focused last, and tree clicks are directed there.
    m_edtPane[k]->installEventFilter(this);
    if (k < kCombos) {
      m_cmbStream[k] = new QComboBox(this);
      kavo::SetDlgCtrlID(m_cmbStream[k], kComboIds[k]);
      m_cmbStream[k]->addItems({LoadString(482), LoadString(483)});
    }
  }
  m_btnAdd = new QPushButton(LoadString(mode == 0 ? 905 : 910), this);
  kavo::SetDlgCtrlID(m_btnAdd, 1144);
  m_btnCancel = new QPushButton(LoadString(906), this);
  kavo::SetDlgCtrlID(m_btnCancel, 1001);
  PlaceControls(stayLabel, paneLabels);
  QObject::connect(m_btnAdd, &QPushButton::clicked, this, [this] { OnBnClickedAdd(); });
  QObject::connect(m_btnCancel, &QPushButton::clicked, this, [this] { reject(); });
  if (IsTvTour()) {
    // Type 2 is limited to 1 or 4 panes.
    m_radLayout[2]->setEnabled(m_nDevType != 2);
    m_radLayout[3]->setEnabled(m_nDevType != 2);
    if (m_nMode == 1) {
      LoadRow();
    } else {
      m_radLayout[1]->setChecked(true);
      // setChecked does not emit clicked, so the layout has to be applied by hand here.
      ApplyLayout(4);
      m_edtStay->setText("10");
    }
  } else {
    // A single-camera point has a fixed layout and no stream choice, so both are shown but locked.
    m_radLayout[0]->setChecked(true);
    ApplyLayout(1);
    m_cmbStream[0]->setEnabled(false);
    for (QRadioButton* r : m_radLayout) r->setEnabled(false);
    if (m_nMode == 1 && m_pPointList) m_edtPane[0]->setText(m_pPointList->GetItemText(m_nItem, 0));
    else m_edtStay->setText("10");
  }
  // With the focus starting on the tree, m_nCurScreen stays 0 and clicks fill the panes in turn
  // until the user enters a field.
  m_tree->setFocus();
}

// The panes in two columns of eight, each row its caption, its name field
// and (for the first nine) its stream; every column as wide as its texts
// need in the language shown, the dialog as wide as its columns.
void CAddPatrolDlg::PlaceControls(QLabel* stayLabel, QLabel* const* paneLabels) {
  using kavo::ui::FitWidth;
  constexpr int kLeft = 245, kAir = 6, kEdit = 80, kColumnGap = 15, kRowStep = 40;
  int labelW = 60;
  for (int k = 0; k < kPanes; ++k) labelW = FitWidth(paneLabels[k], labelW);
  int comboW = 50;
  for (int k = 0; k < kCombos; ++k) comboW = FitWidth(m_cmbStream[k], comboW);
  // With a caption width of 60 and a stream width of 50 a column is 60 + 6 + 80 + 6 + 50 = 202
  // wide. Pane index 8 then opens the second column at x = 245 + 217 = 462, y = 70, and index 15
  // ends it at y = 350.
  const int columnW = labelW + kAir + kEdit + kAir + comboW;
  for (int k = 0; k < kPanes; ++k) {
    const int x = kLeft + (columnW + kColumnGap) * (k / 8), y = 70 + kRowStep * (k % 8);
    paneLabels[k]->setGeometry(x, y + 2, labelW, 20);
    const int editX = x + labelW + kAir;
    // Fields without a stream box take over its space, so the right edges line up: 202 - 60 - 6 =
    // 136 in the example above.
    m_edtPane[k]->setGeometry(editX, y, k < kCombos ? kEdit : columnW - labelW - kAir, 22);
    if (k < kCombos) m_cmbStream[k]->setGeometry(editX + kEdit + kAir, y, comboW, 22);
  }
  const int stayW = FitWidth(stayLabel, 110);
  stayLabel->setGeometry(kLeft, 12, stayW, 20);
  m_edtStay->setGeometry(kLeft + stayW + kAir, 10, kEdit, 22);
  int x = kLeft;
  for (QRadioButton* radio : m_radLayout) {
    const int w = FitWidth(radio, 95);
    radio->setGeometry(x, 40, w, 20);
    x += w + kAir;
  }
  // x already includes one gap of 6 after the last radio button, so adding 14 leaves the same
  // margin of 20 as the column term.
  const int width = std::max({640, kLeft + 2 * columnW + kColumnGap + 20, x + 14});
  resize(width, 470);
  m_btnCancel->setGeometry(width - 105, 430, FitWidth(m_btnCancel, 85), 28);
  m_btnAdd->setGeometry(width - 200, 430, FitWidth(m_btnAdd, 85), 28);
}

// LoadRow holds the inverse mapping; a change here must be made there too, or stored rows reopen
// with the wrong layout.
const char* CAddPatrolDlg::LayoutCode(int panes) {
  switch (panes) {
    case 4: return "1";
    case 9: return "9";
    case 16: return "16";
    default: return "0";
  }
}

int CAddPatrolDlg::CheckedPanes() const {
  for (int i = 0; i < 4; ++i)
    if (m_radLayout[i]->isChecked()) return kLayoutPanes[i];
  return 1;
}

// Enables the first panes fields and sets the stream boxes. With 16 panes, and with 4 panes on
// type 2, the boxes concerned are forced to index 1, the sub stream, and locked. With 1, 4 or 9
// panes otherwise, the boxes in use are open and keep their selection.
void CAddPatrolDlg::ApplyLayout(int panes) {
  for (int k = 0; k < kPanes; ++k) m_edtPane[k]->setEnabled(k < panes);
  for (int k = 0; k < kCombos; ++k) {
    bool enabled = false;
    if (panes == 1) enabled = k == 0;
    else if (panes == 4 && k < 4 && m_nDevType == 2) m_cmbStream[k]->setCurrentIndex(1);
    else if (panes == 4) enabled = k < 4;
    else if (panes == 9) enabled = true;
    else m_cmbStream[k]->setCurrentIndex(1);
    m_cmbStream[k]->setEnabled(enabled);
  }
  // The remembered pane must stay within the layout: after pane 9 was focused, a change to 4 panes
  // moves the target to pane 4.
  if (m_nCurScreen > panes) m_nCurScreen = panes;
}

// Reads a row back in the order FillTvRow writes it: layout code, dwell time, then pane k in
// column k + 2.
void CAddPatrolDlg::LoadRow() {
  if (!m_pPointList) return;
  m_edtStay->setText(m_pPointList->GetItemText(m_nItem, 1).left(127));
  const int code = m_pPointList->GetItemText(m_nItem, 0).left(9).toInt();
  // An empty or non-numeric code converts to 0 and so opens as one pane.
  const int panes = code == 1 ? 4 : code == 9 ? 9 : code == 16 ? 16 : 1;
  for (int i = 0; i < 4; ++i) m_radLayout[i]->setChecked(kLayoutPanes[i] == panes);
  // Must run before the loop, because it can force stream boxes to index 1; the stored choice is
  // set afterwards and wins.
  ApplyLayout(panes);
  for (int k = 0; k < panes; ++k) {
    char name[256];
    int stream = 0;
    ParseStreamName(Gbk(m_pPointList->GetItemText(m_nItem, k + 2)).c_str(), name, &stream);
    m_edtPane[k]->setText(Text(name));
    if (k < kCombos) m_cmbStream[k]->setCurrentIndex(stream ? 1 : 0);
  }
}

void CAddPatrolDlg::OnTreeClicked(QTreeWidgetItem* item) {
  if (!item) return;
  const DevTreeItemRef ref = m_tree->GetItemRef(item);
  std::string key;
  // A VSS entry counts when it is a leaf below the VSS node, so group nodes fall through to the
  // checks below. TV tours do not take VSS devices.
  if (const _VSS_DEV_INFO* vss = ref.VssDevice(); vss && item->childCount() == 0 && UnderVssItem(item)) {
    if (IsTvTour()) return;
    // Type 4 puts the IP between MAC and name; the other types use MAC and name alone.
    const _RELK_DEV_ITEM& it = vss->item;
    key = it.nType == 4 ? std::string(it.szMac) + ":" + it.szIP + ":" + it.szName
                        : std::string(it.szMac) + ":" + it.szName;
  } else if (const DevInfo* dev = ref.Device()) {
    // Channel 0 stands for no chosen channel here, so such an NVR entry is ignored.
    if (dev->DevType == DEV_TYPE_NVR && dev->CurNVRChannel == 0) return;
    key = dev->DevType == DEV_TYPE_NVR ? std::string(dev->IPAddr) + ":" + dev->DevName : std::string(dev->DevName);
  } else {
    return;
  }
  int pane = m_nCurScreen;
  if (pane <= 0) {
    // Goes round the visible panes: with 4 panes the targets are 1, 2, 3, 4, 1. The remainder also
    // brings the counter back into range after the layout shrinks: 7 becomes 7 % 4 + 1 = 4.
    m_nNextScreen = m_nNextScreen % CheckedPanes() + 1;
    pane = m_nNextScreen;
  }
  m_edtPane[pane - 1]->setText(Text(key));
}

void CAddPatrolDlg::Say(unsigned id, const QString& prefix) {
  // The pane text leads the duplicate message; the host shows string ids only.
  if (prefix.isEmpty()) SettingsHost().ShowMessage(id);
  else SettingsHost().ShowMainMessage(prefix + LoadString(id));
}

// Works from m_strScreen, which OnBnClickedAdd must have filled first. An empty pane is skipped
// but keeps its column, so later panes do not shift.
void CAddPatrolDlg::FillTvRow(int row, int panes) {
  m_pPointList->SetCellText(row, 0, LayoutCode(panes));
  for (int k = 0; k < panes; ++k) {
    if (m_strScreen[k].empty()) continue;
    // The size test must come first: stream boxes exist for nine panes, and with 16 panes k would
    // run past the end of m_cmbStream.
    const bool sub = panes > 9 || m_cmbStream[k]->currentIndex() == 1;
    m_pPointList->SetCellText(row, k + 2, Text(m_strScreen[k] + ":" + (sub ? g_szSubStream : g_szMainStream)));
  }
  m_pPointList->SetCellText(row, 1, m_edtStay->text());
}

void CAddPatrolDlg::OnBnClickedAdd() {
  if (!m_pPointList) return;
  const QString stay = m_edtStay->text();
  if (stay.isEmpty()) return Say(907);
  if (stay.toInt() < 10) return Say(912);
  if (IsTvTour()) {
    // Text may remain in disabled fields from a larger layout, so the checks below look only at
    // the panes the layout shows.
    for (int k = 0; k < kPanes; ++k) m_strScreen[k] = Gbk(m_edtPane[k]->text().trimmed());
    const int panes = CheckedPanes();
    bool any = false;
    for (int k = 0; k < panes; ++k) any = any || !m_strScreen[k].empty();
    if (!any) return Say(908);
    for (int k = 0; k < panes; ++k) {
      if (m_strScreen[k].empty()) continue;
      // A key that cannot take its stream suffix in the tour file is refused here.
      if (m_strScreen[k].size() > kMaxPaneKey) return Say(908);
      // Comparing with later panes covers each pair once. Empty panes never clash, since k is
      // known to be filled.
      for (int j = k + 1; j < panes; ++j)
        if (m_strScreen[j] == m_strScreen[k]) return Say(1467, Text(m_strScreen[k]));
    }
    if (m_nMode == 1) {
      // Clears the 16 pane columns first because FillTvRow skips empty panes: changing from 9
      // panes to 4 would otherwise leave old cameras in columns 6 to 10.
      for (int c = 2; c < 18; ++c) m_pPointList->SetCellText(m_nItem, c, QString());
      FillTvRow(m_nItem, panes);
      accept();
      return;
    }
    const int row = m_pPointList->AddRow(m_pPointList->GetItemCount(), QString());
    FillTvRow(row, panes);
    return;
  }
  const std::string key = Gbk(m_edtPane[0]->text());
  if (key.empty()) return Say(908);
  // An unchanged key skips the search when modifying, because the stored point would be found as
  // its own duplicate.
  if (m_nMode == 0 || Text(key) != m_pPointList->GetItemText(m_nItem, 0)) {
    // Looks through the tours of PatrolList() for a single-camera point, marked by an empty
    // DispMode, with the same key. TV points may use the camera as well.
    for (const PatrolInfo& tour : PatrolList())
      for (const PatrolPointInfo& p : tour.lstPoint)
        if (p.DispMode[0] == '\0' && key == p.DevName[0]) return Say(893);
  }
  if (m_nMode == 1) {
    m_pPointList->SetCellText(m_nItem, 0, Text(key));
    m_pPointList->SetCellText(m_nItem, 1, stay);
    accept();
    return;
  }
  const int row = m_pPointList->AddRow(m_pPointList->GetItemCount(), Text(key));
  m_pPointList->SetCellText(row, 1, stay);
}

bool CAddPatrolDlg::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::FocusIn)
    for (int k = 0; k < kPanes; ++k)
      if (watched == m_edtPane[k]) m_nCurScreen = k + 1;
  // The event is passed on, so the field still gets its normal focus handling.
  return QDialog::eventFilter(watched, e);
}

void CAddPatrolDlg::keyPressEvent(QKeyEvent* e) {
  const int k = e->key();
  // QDialog would close on Escape and press the default button on Enter; swallowing these keys
  // prevents both while the user is typing.
  if (k == Qt::Key_Escape || k == Qt::Key_Return || k == Qt::Key_Enter) return;
  QDialog::keyPressEvent(e);
}
