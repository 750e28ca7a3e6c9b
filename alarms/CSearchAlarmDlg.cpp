/*
 * Searches the alarm log by device, time range and alarm kind and lists the matches. The
 * constructor builds the controls through OnInitDialog; a caller then sets the device, and the
 * query button runs SearchAlarmLog and ShowAlarmLog in turn, with m_lstResult carrying the records
 * between them. The text of the device label is itself the search key, so whatever sets that label
 * decides what is searched. Layout works from fixed slots, shifted right when the page shows its
 * own device list.
 */
#include "alarms/CSearchAlarmDlg.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QPainter>

#include <cstdlib>
#include <ctime>

#include "alarms/AlarmCodes.h"
#include "core/AppUtils.h"
#include "core/Settings.h"
#include "devices/CDeviceListDlg.h"
#include "live/VssDevInfo.h"
#include "sys/DlgItems.h"
#include "sys/StringTable.h"
#include "sys/TextCodec.h"
#include "ui/CGdiManger.h"
#include "ui/CGdipButton.h"
#include "ui/CReportCtrl.h"
#include "ui/CResMsgDlg.h"
#include "ui/CTGroupBox.h"
#include "ui/CTransparentStatic.h"
#include "ui/FitRows.h"

// The codes skip 9 to 11, so a box's index does not follow from its code: index 8 holds code 12.
// m_chkType and m_nTypeFilter use the same index as this table.
const AlarmTypeBox kAlarmTypeBoxes[CSearchAlarmDlg::kTypeBoxes] = {
    {1229, 1, 403},  {1211, 2, 404},  {1215, 3, 405},  {1226, 4, 406},  {1230, 5, 407},
    {1227, 6, 408},  {1231, 7, 409},  {1212, 8, 410},  {1213, 12, 414}, {1216, 13, 415},
    {1217, 14, 416}, {1228, 15, 417}, {1210, 16, 418}, {1214, 17, 419},
};

namespace {
const QColor kBack(230, 229, 227);
constexpr char kPickerFormat[] = "yyyy-MM-dd    HH:mm:ss";

// Where each control of the query area stands: (left offset, top, width, height).
struct Slot {
  int id, x, y, w, h;
};
// The x offsets are counted from the left edge of the query area. LayoutControls adds 225 when the
// device list is shown, so the device label 1233 moves from 134 to 359.
const Slot kSlots[] = {
    {1126, 14, 21, 120, 25},   {1233, 134, 21, 300, 25},  {1224, 14, 49, 120, 25},   {1221, 134, 49, 160, 23},
    {1243, 299, 49, 20, 25},   {1222, 324, 49, 160, 23},  {1194, 14, 77, 120, 28},   {1225, 134, 77, 105, 23},
    {1195, 14, 105, 120, 28},  {1229, 134, 105, 110, 23}, {1217, 244, 105, 130, 23}, {1228, 374, 105, 130, 23},
    {1210, 504, 105, 130, 23}, {1196, 14, 133, 120, 28},  {1211, 134, 133, 110, 23}, {1213, 244, 133, 130, 23},
    {1216, 374, 133, 105, 23}, {1197, 14, 161, 120, 28},  {1227, 134, 161, 110, 23}, {1230, 244, 161, 130, 23},
    {1212, 374, 161, 105, 23}, {1231, 504, 161, 105, 23}, {1226, 134, 189, 110, 23}, {1215, 244, 189, 130, 23},
    {1214, 374, 189, 130, 23}, {1218, 14, 217, 57, 28},
};

CTransparentStatic* Label(QWidget* parent, int id, int stringId) {
  auto* label = new CTransparentStatic(parent);
  kavo::SetDlgCtrlID(label, id);
  label->SetTextW(LoadString(stringId));
  return label;
}

// Takes seconds since the epoch and gives them in the machine's time zone.
std::string LocalTimeText(int64_t when) {
  const time_t t = static_cast<time_t>(when);
  tm local{};
  localtime_r(&t, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}
}  // namespace

CSearchAlarmDlg::CSearchAlarmDlg(const QRect& rect, QWidget* parent)
    : QWidget(parent),
      m_pMsgDlg(new CResMsgDlg(this)),
      m_pDevListDlg(new CDeviceListDlg(this)),
      m_rcPage(rect),
      m_lstResultCtrl(new CReportCtrl(this)),
      m_dtFrom(new QDateTimeEdit(this)),
      m_dtTo(new QDateTimeEdit(this)),
      m_grpQuery(new CTGroupBox(this)),
      m_lblDevice(nullptr),
      m_chkAll(new QCheckBox(this)),
      m_btnQuery(new CGdipButton(this)),
      m_btnPrev(new CGdipButton(this)),
      m_btnNext(new CGdipButton(this)) {
  // The geometry comes before OnInitDialog because the first layout there reads width() and
  // height().
  setObjectName("CSearchAlarmDlg");
  setGeometry(rect);
  OnInitDialog();
}

CSearchAlarmDlg::~CSearchAlarmDlg() = default;

void CSearchAlarmDlg::OnInitDialog() {
  kavo::SetDlgCtrlID(m_grpQuery, 1223);
  m_grpQuery->setTitle(LoadString(520));
  Label(this, 1126, 521);
  m_lblDevice = Label(this, 1233, 522);
  Label(this, 1224, 523);
  Label(this, 1243, 524);
  Label(this, 1194, 525);
  Label(this, 1195, 535);
  Label(this, 1196, 536);
  Label(this, 1197, 537);
  // The text is emptied right after the label is made, so nothing of string 0 stays on it.
  Label(this, 1252, 0)->SetTextW(QString());
  kavo::SetDlgCtrlID(m_chkAll, 1225);
  m_chkAll->setText(LoadString(526));
  // Qt sends clicked for the user's clicks and not for setChecked, so this handler and those of
  // the single kinds can set each other's boxes without calling each other.
  QObject::connect(m_chkAll, &QCheckBox::clicked, [this] { OnBnClickedCheckAll(); });
  for (int i = 0; i < kTypeBoxes; ++i) {
    m_chkType[i] = new QCheckBox(LoadString(kAlarmTypeBoxes[i].stringId), this);
    kavo::SetDlgCtrlID(m_chkType[i], kAlarmTypeBoxes[i].id);
    QObject::connect(m_chkType[i], &QCheckBox::clicked, [this, i] { OnBnClickedCheckType(i); });
  }
  kavo::SetDlgCtrlID(m_lstResultCtrl, 1060);
  m_lstResultCtrl->ShowGridLines(TRUE);
  const QDate today = QDate::currentDate();
  for (QDateTimeEdit* picker : {m_dtFrom, m_dtTo}) picker->setDisplayFormat(kPickerFormat);
  kavo::SetDlgCtrlID(m_dtFrom, 1221);
  kavo::SetDlgCtrlID(m_dtTo, 1222);
  // The range starts as the whole of today, from 00:00:00 to 23:59:59.
  m_dtFrom->setDateTime(QDateTime(today, QTime(0, 0, 0)));
  m_dtTo->setDateTime(QDateTime(today, QTime(23, 59, 59)));
  const std::pair<CGdipButton*, int> buttons[] = {{m_btnQuery, 527}, {m_btnPrev, 528}, {m_btnNext, 529}};
  const int ids[] = {1218, 1219, 1220};
  for (int i = 0; i < 3; ++i) {
    kavo::SetDlgCtrlID(buttons[i].first, ids[i]);
    buttons[i].first->LoadImageRes(189, "PNG");
    buttons[i].first->SetCaption(LoadString(buttons[i].second));
  }
  // The page shows every result in one list; the paging buttons stay idle.
  m_btnPrev->setGeometry(0, 0, 0, 0);
  m_btnNext->setGeometry(0, 0, 0, 0);
  QObject::connect(m_btnQuery, &QAbstractButton::clicked, [this] { OnBnClickedBtnQuery(); });
  // From here on moveEvent may lay the page out; earlier some of the controls did not exist yet.
  m_bInit = 1;
  LayoutControls(width(), height());
}

// Moves the first direct child that has the id; an id that no child has is passed over.
void CSearchAlarmDlg::Place(int id, int x, int y, int w, int h) {
  // The page's own controls only: its device list holds ids of its own.
  for (QWidget* c : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (kavo::GetDlgCtrlID(c) == id) return c->setGeometry(x, y, w, h);
}

// W and H are the size of the whole page. For 781 by 667 without the device list, the result list
// gets 781 - 34 = 747 by 667 - 272 = 395 and each of its four columns 747 / 4 = 186; with the
// device list the width drops to 522 and the columns to 130.
void CSearchAlarmDlg::LayoutControls(int W, int H) {
  const int a = m_bExtScreen ? 225 : 0;
  if (m_bExtScreen) {
    m_pDevListDlg->setGeometry(5, 5, 220, H - 5);
    m_pDevListDlg->show();
  } else {
    m_pDevListDlg->hide();
  }
  Place(1223, a + 3, 0, W - a - 13, H - 10);
  for (const Slot& s : kSlots) Place(s.id, a + s.x, s.y, s.w, s.h);
  Place(1060, a + 14, 252, W - a - 34, H - 272);
  const int quarter = m_lstResultCtrl->width() / 4;
  // Defined once; a later layout only resizes them, so the results stay.
  if (m_lstResultCtrl->columnCount() == 0)
    m_lstResultCtrl->DefineColumns(QString("%1,%2;%3,%4;%5,%6;%7,%8")
                                       .arg(LoadString(521))
                                       .arg(quarter)
                                       .arg(LoadString(401))
                                       .arg(quarter)
                                       .arg(LoadString(402))
                                       .arg(quarter)
                                       .arg(LoadString(531))
                                       .arg(quarter));
  else
    for (int c = 0; c < 4; ++c) m_lstResultCtrl->setColumnWidth(c, quarter);
  kavo::ui::FitRowsToTexts(this);
}

// A QRect made from two points includes both corners, hence the -1 on each. With a main window
// height of 768 the top is 52 + 39 = 91, and the normal page runs from (235, 91) to (1015, 757),
// which is 781 by 667. m_rcPage must be set before setGeometry, since moveEvent puts the page back
// to it. The layout is called here too, because a page that only changes size gets no move event.
void CSearchAlarmDlg::ResizeDlg(BOOL bMax) {
  const int top = g_nMainWndHeight * 52 / 768 + 39;
  m_rcPage = bMax ? QRect(QPoint(235, top), QPoint(g_nScreenWidth - 8 - 1, g_nScreenHeight - 10 - 1))
                  : QRect(QPoint(235, top), QPoint(1016 - 1, 758 - 1));
  setGeometry(m_rcPage);
  LayoutControls(m_rcPage.width(), m_rcPage.height());
}

void CSearchAlarmDlg::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  if (!m_bInit) return;
  // With m_nMonitor at 0 the page is pinned to m_rcPage. setGeometry can bring on another move
  // event, but that one finds the geometry equal and goes no deeper.
  if (m_nMonitor == 0) {
    if (geometry() != m_rcPage) setGeometry(m_rcPage);
    LayoutControls(m_rcPage.width(), m_rcPage.height());
  } else {
    LayoutControls(width(), height());
  }
}

void CSearchAlarmDlg::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The plain colour goes first, so it remains wherever the image draws nothing.
  painter.fillRect(rect(), kBack);
  CGdiManger().DrawImageFile(GetProgramPath() + "Images/Pagebk.jpg", rect(), &painter);
}

// Returning without the base call leaves the event accepted, so Escape, Enter and Alt+F4 do not
// travel on to the parent widget.
void CSearchAlarmDlg::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) return;
  if (key == Qt::Key_F4 && (event->modifiers() & Qt::AltModifier)) return;
  QWidget::keyPressEvent(event);
}

// Records and rows go together, so the list shows nothing of the device chosen before.
void CSearchAlarmDlg::ClearResults() {
  m_lstResult.clear();
  m_lstResultCtrl->RemoveRows();
}

// Returns 0 in both cases; a null device leaves the page as it was.
int CSearchAlarmDlg::SetSearchDevInfo(DevInfo* dev) {
  if (!dev) return 0;
  m_DevInfo = *dev;
  m_lblDevice->SetText(dev->DevName);
  ClearResults();
  return 0;
}

void CSearchAlarmDlg::SetSearchVssDevInfo(_VSS_DEV_INFO* item) {
  if (!item) return;
  // The search key becomes the two fields joined by an underscore, so log lines must carry the
  // name in this form to match. m_DevInfo is not touched.
  m_lblDevice->SetText(std::string(item->item.szMac) + "_" + item->item.szIP);
  ClearResults();
}

// String 522 is the text the label starts with, so it counts as no device just as an empty label
// does.
bool CSearchAlarmDlg::NoDeviceChosen() const {
  const QString text = m_lblDevice->text();
  return text.isEmpty() || text == LoadString(522);
}

void CSearchAlarmDlg::OnBnClickedCheckAll() {
  for (QCheckBox* box : m_chkType) box->setChecked(m_chkAll->isChecked());
}

// This works one way only: clearing a kind clears the "all" box, but ticking the last kind does
// not set it. The search then runs with all 14 codes listed.
void CSearchAlarmDlg::OnBnClickedCheckType(int box) {
  if (!m_chkType[box]->isChecked()) m_chkAll->setChecked(false);
}

// The device is checked before the old records are dropped, so a click without a device changes
// nothing. SearchAlarmLog checks again because it is public and can be called alone.
void CSearchAlarmDlg::OnBnClickedBtnQuery() {
  if (NoDeviceChosen()) return m_pMsgDlg->ShowMessage(LoadString(534), 2, 0);
  m_lstResult.clear();
  if (SearchAlarmLog() != 0) return;
  ShowAlarmLog();
  m_pMsgDlg->ShowMessage(LoadString(9602).arg(m_lstResult.size()), 2, 0);
}

int CSearchAlarmDlg::SearchAlarmLog() {
  if (NoDeviceChosen()) {
    m_pMsgDlg->ShowMessage(LoadString(534), 2, 0);
    return -1;
  }
  AlarmSearch search;
  // The cut comes after the conversion and counts bytes, so 130 two-byte characters fit.
  search.devName = kavo::ToGbk(m_lblDevice->text()).substr(0, 260);
  search.all = m_chkAll->isChecked();
  for (int i = 0; i < kTypeBoxes; ++i) {
    // The filter keeps the code of a ticked box and 0 for the others. With only 1211 and 1213
    // ticked, entries 1 and 8 become 2 and 12, and codes holds {2, 12}. With the "all" box ticked
    // every entry is 0 and codes stays empty; search.all alone carries the choice.
    m_nTypeFilter[i] = !search.all && m_chkType[i]->isChecked() ? kAlarmTypeBoxes[i].code : 0;
    if (m_nTypeFilter[i]) search.codes.insert(m_nTypeFilter[i]);
  }
  search.from = m_dtFrom->dateTime().toSecsSinceEpoch();
  search.to = m_dtTo->dateTime().toSecsSinceEpoch();
  // Equal times pass; only a start later than the end is refused.
  if (search.from > search.to) {
    m_pMsgDlg->ShowMessage(LoadString(491), 2, 0);
    return -1;
  }
  // The :: is needed: inside the class the plain name finds this method, which hides the free
  // function.
  m_lstResult = ::SearchAlarmLog(GetAppPath(), search);
  return 0;
}

void CSearchAlarmDlg::ShowAlarmLog() {
  // Painting is held back while rows are added, so it must be switched on again at the end.
  m_lstResultCtrl->setUpdatesEnabled(false);
  m_lstResultCtrl->RemoveRows();
  for (const _ALARM_LOG_INFO& r : m_lstResult) {
    const int row = m_lstResultCtrl->AddRow(m_lstResultCtrl->GetItemCount(), kavo::FromGbk(r.DevName));
    const int code = std::atoi(r.Type);
    const AlarmCodeInfo info = CameraAlarmCode(code, 1);
    // A code outside 1 to 20, or one without a string, leaves the cell empty but keeps the row.
    // Text that is not a number becomes code 0 and so ends up the same way.
    m_lstResultCtrl->SetCellText(row, 1,
                                 code >= 1 && code <= 20 && info.stringId ? LoadString(info.stringId) : QString());
    // The record holds the time as decimal text in seconds since the epoch.
    m_lstResultCtrl->SetCellText(row, 2, QString::fromStdString(LocalTimeText(std::strtoll(r.DateTime, nullptr, 10))));
    m_lstResultCtrl->SetCellText(row, 3, kavo::FromGbk(r.AlarmInfo));
  }
  m_lstResultCtrl->setUpdatesEnabled(true);
}
