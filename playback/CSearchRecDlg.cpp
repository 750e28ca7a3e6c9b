/*
 * Builds the record search page in code: makes its controls, keeps them in a map by control id,
 * and places them from the height left under the playback windows. Nearly every state change ends
 * in LayoutPlayers, which sizes the playback area, has the windows split it, shows or hides the
 * controls below and then places them. Two modes, by file and by time, share the same strip under
 * the windows, and m_bPlayByTime picks the one shown. Playing, stopping and full screen go through
 * m_pWindows, which points at the NoPlaybackWindows object until SetPlaybackWindows is called, so
 * calls on it need no null check. Layout does nothing until OnInitDialog has set m_bInited.
 */
#include "playback/CSearchRecDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTimeEdit>

#include <algorithm>

#include "core/AppUtils.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "devices/CDeviceListDlg.h"
#include "live/VssDevInfo.h"
#include "playback/CFrontEndRecords.h"
#include "playback/CPlayBackTollBar.h"
#include "playback/IPlaybackWindows.h"
#include "recording/CCropDlg.h"
#include "sys/AppPaths.h"
#include "sys/DlgItems.h"
#include "sys/StringTable.h"
#include "ui/CGdiManger.h"
#include "ui/CGdipButton.h"
#include "ui/CReportCtrl.h"
#include "ui/CResMsgDlg.h"
#include "ui/CTGroupBox.h"
#include "ui/CTransparentStatic.h"
#include "ui/DlgHelpers.h"
#include "ui/FitRows.h"
#include "ui/WinStyles.h"

using kavo::ui::MakeCtrl;

namespace {
const QColor kPageBack(230, 229, 227);
constexpr char kRangeFormat[] = "yyyy-MM-dd    HH:mm:ss";
constexpr char kTimeFormat[] = "HH:mm:ss";

// The controls of each mode below the playback windows.
const std::initializer_list<int> kByFileIds = {
    CSearchRecDlg::IDC_GROUP,      CSearchRecDlg::IDC_LBL_DEVICE,   CSearchRecDlg::IDC_LBL_SOURCE,
    CSearchRecDlg::IDC_LBL_TYPE,   CSearchRecDlg::IDC_LBL_RANGE,    CSearchRecDlg::IDC_LBL_TO,
    CSearchRecDlg::IDC_LBL_MEDIA,  CSearchRecDlg::IDC_LBL_STREAM,   CSearchRecDlg::IDC_LBL_SIZE,
    CSearchRecDlg::IDC_LBL_TO2,    CSearchRecDlg::IDC_LBL_BYTES,    CSearchRecDlg::IDC_DEVICE_NAME,
    CSearchRecDlg::IDC_HINT,       CSearchRecDlg::IDC_BTN_QUERY,    CSearchRecDlg::IDC_BTN_PREV,
    CSearchRecDlg::IDC_BTN_NEXT,   CSearchRecDlg::IDC_BTN_DOWNLOAD, CSearchRecDlg::IDC_COMBO_SOURCE,
    CSearchRecDlg::IDC_COMBO_TYPE, CSearchRecDlg::IDC_COMBO_MEDIA,  CSearchRecDlg::IDC_COMBO_STREAM,
    CSearchRecDlg::IDC_TIME_FROM,  CSearchRecDlg::IDC_TIME_TO,      CSearchRecDlg::IDC_EDIT_MIN,
    CSearchRecDlg::IDC_EDIT_MAX,   CSearchRecDlg::IDC_LIST_RECORD,  CSearchRecDlg::IDC_PAGE_TEXT,
    CSearchRecDlg::IDC_CHECK_ALL};
// A list of its own, because ShowDownloadByTimeCtrls switches these apart from kByTimeIds. A new
// by-time control must go into one of the two lists, or it stays visible in by-file mode.
const std::initializer_list<int> kDownloadByTimeIds = {
    CSearchRecDlg::IDC_DL_LABEL,     CSearchRecDlg::IDC_DL_DEVICE,      CSearchRecDlg::IDC_DL_STATUS,
    CSearchRecDlg::IDC_DL_PROGRESS,  CSearchRecDlg::IDC_DL_START_LABEL, CSearchRecDlg::IDC_DL_START,
    CSearchRecDlg::IDC_DL_END_LABEL, CSearchRecDlg::IDC_DL_END,         CSearchRecDlg::IDC_BTN_DL_BY_TIME,
    CSearchRecDlg::IDC_BTN_DL_STOP};
// The two mode buttons and the clip button are in none of these lists, since they stay up in both
// modes; UpdateSearchArea handles them. The time bar is not made through m_ctrls, so it has to be
// shown and hidden by its pointer.
const std::initializer_list<int> kByTimeIds = {CSearchRecDlg::IDC_LEGEND_ALARM, CSearchRecDlg::IDC_LEGEND_PLAN,
                                               CSearchRecDlg::IDC_LEGEND_NONE,  CSearchRecDlg::IDC_LEGEND_HINT,
                                               CSearchRecDlg::IDC_CHECK_SYNC,   CSearchRecDlg::IDC_SYNC_TIME,
                                               CSearchRecDlg::IDC_BTN_PLAY,     CSearchRecDlg::IDC_DAY_LABEL,
                                               CSearchRecDlg::IDC_DAY};

// The playback windows' language flag: English, Traditional Chinese,
// Russian and Turkish take 1, the others 0.
}  // namespace

// OnInitDialog comes last because it uses the members set up here. The playback area is created
// before the controls, and Qt stacks later siblings above earlier ones.
CSearchRecDlg::CSearchRecDlg(const QRect& rect, QWidget* parent)
    : QWidget(parent),
      m_pVssDevInfo(new _VSS_DEV_INFO{}),
      m_strRecordRoot(kavo::DataPath("Record")),
      m_rcPage(rect),
      m_pMsgDlg(new CResMsgDlg(this)),
      m_pDevListDlg(new CDeviceListDlg(this)),
      m_pTimeBar(nullptr),
      m_pList(nullptr),
      m_pPlaybackArea(new QWidget(this)),
      m_pFrontEnd(std::make_unique<CFrontEndRecords>(this)),
      m_pWindows(&NoPlaybackWindows()) {
  setObjectName("CSearchRecDlg");
  m_pPlaybackArea->setObjectName("PlaybackArea");
  m_pDevListDlg->hide();  // shown on an extension screen only
  setGeometry(rect);
  OnInitDialog();
}

// The child widgets are deleted by QWidget's own destructor and m_pFrontEnd by its unique_ptr; the
// plain device info struct has no such owner and is deleted here, after the local search has been
// stopped.
CSearchRecDlg::~CSearchRecDlg() {
  StopLocalSearch();
  delete m_pVssDevInfo;
}

// Gives null for an id that was never made. ShowIds and Place accept that, but the many callers
// that cast and use the result directly rely on BuildControls having created the id.
QWidget* CSearchRecDlg::Ctrl(int id) const {
  auto it = m_ctrls.find(id);
  return it == m_ctrls.end() ? nullptr : it->second;
}

// The page does not own the object and never deletes it; null puts the NoPlaybackWindows object
// back. Attach must come before Layout, because it hands over the area that Layout divides.
void CSearchRecDlg::SetPlaybackWindows(IPlaybackWindows* windows) {
  m_pWindows = windows ? windows : &NoPlaybackWindows();
  m_pWindows->Attach(m_pPlaybackArea);
  m_pWindows->Layout(ClampSplitCount(m_nSplitCount));
}

void CSearchRecDlg::BuildControls() {
  auto label = [this](int id, int stringId) {
    auto* l = MakeCtrl<CTransparentStatic>(this, id, m_ctrls);
    // String id 0 leaves the label empty, for texts that are filled in while the page runs.
    if (stringId) l->SetTextW(LoadString(stringId));
    return l;
  };
  auto button = [this](int id, int image, int caption) {
    auto* b = MakeCtrl<CGdipButton>(this, id, m_ctrls);
    b->LoadImageRes(image, "PNG");
    b->SetCaption(LoadString(caption));
    return b;
  };
  auto* group = MakeCtrl<CTGroupBox>(this, IDC_GROUP, m_ctrls);
  group->setTitle(LoadString(450));
  // The controls inside the box are its siblings, children of the page, so the box must lie
  // beneath them or it could cover them.
  group->lower();
  const std::pair<int, int> labels[] = {{IDC_LBL_DEVICE, 451},    {IDC_LBL_SOURCE, 452},    {IDC_LBL_TYPE, 453},
                                        {IDC_LBL_RANGE, 454},     {IDC_LBL_TO, 455},        {IDC_LBL_TO2, 455},
                                        {IDC_LBL_MEDIA, 456},     {IDC_LBL_STREAM, 457},    {IDC_LBL_SIZE, 458},
                                        {IDC_LBL_BYTES, 459},     {IDC_DEVICE_NAME, 460},   {IDC_HINT, 0},
                                        {IDC_PAGE_TEXT, 0},       {IDC_DL_STATUS, 480},     {IDC_DL_LABEL, 400},
                                        {IDC_DL_DEVICE, 0},       {IDC_DL_PROGRESS, 0},     {IDC_DL_START_LABEL, 1477},
                                        {IDC_DL_END_LABEL, 1478}, {IDC_LEGEND_ALARM, 1405}, {IDC_LEGEND_PLAN, 1403},
                                        {IDC_LEGEND_NONE, 1404},  {IDC_LEGEND_HINT, 1089},  {IDC_DAY_LABEL, 509}};
  for (auto [id, text] : labels) label(id, text);
  // Each row is the control id, the image resource id and the caption's string id.
  const int buttons[][3] = {{IDC_BTN_QUERY, 189, 461},         {IDC_BTN_PREV, 189, 462},
                            {IDC_BTN_NEXT, 189, 463},          {IDC_BTN_STOP_DOWNLOAD, 189, 464},
                            {IDC_BTN_DOWNLOAD, 190, 465},      {IDC_BTN_PLAY_BY_FILE, 190, 1090},
                            {IDC_BTN_PLAY_BY_TIME, 190, 1091}, {IDC_BTN_CLIP, 190, 1527},
                            {IDC_BTN_DL_BY_TIME, 190, 465},    {IDC_BTN_DL_STOP, 190, 464}};
  for (const auto& b : buttons) button(b[0], b[1], b[2]);
  MakeCtrl<QPushButton>(this, IDC_BTN_PLAY, m_ctrls)->setText(LoadString(1407));
  for (int id : {IDC_COMBO_SOURCE, IDC_COMBO_TYPE, IDC_COMBO_MEDIA, IDC_COMBO_STREAM})
    MakeCtrl<QComboBox>(this, id, m_ctrls);
  for (int id : {IDC_TIME_FROM, IDC_TIME_TO})
    MakeCtrl<QDateTimeEdit>(this, id, m_ctrls)->setDisplayFormat(kRangeFormat);
  MakeCtrl<QDateEdit>(this, IDC_DAY, m_ctrls)->setDisplayFormat("yyyy-MM-dd");
  for (int id : {IDC_SYNC_TIME, IDC_DL_START, IDC_DL_END})
    MakeCtrl<QTimeEdit>(this, id, m_ctrls)->setDisplayFormat(kTimeFormat);
  for (int id : {IDC_EDIT_MIN, IDC_EDIT_MAX}) MakeCtrl<QLineEdit>(this, id, m_ctrls)->setText("-1");
  MakeCtrl<QCheckBox>(this, IDC_CHECK_SYNC, m_ctrls)->setText(LoadString(1406));
  MakeCtrl<QCheckBox>(this, IDC_CHECK_ALL, m_ctrls)->setText(LoadString(585));
  m_pList = MakeCtrl<CReportCtrl>(this, IDC_LIST_RECORD, m_ctrls);
  m_pTimeBar = new CPlayBackTollBar(this);
}

// Clearing first lets the lists be filled again without doubling the entries. Item order matters
// to any code that reads the current index, so new texts belong at the end.
void CSearchRecDlg::FillCombos() {
  const std::pair<int, std::vector<int>> combos[] = {{IDC_COMBO_SOURCE, {466, 467}},
                                                     {IDC_COMBO_TYPE, {468, 469, 470, 471}},
                                                     {IDC_COMBO_MEDIA, {472, 473}},
                                                     {IDC_COMBO_STREAM, {468, 482, 483}}};
  for (const auto& [id, texts] : combos) {
    auto* combo = static_cast<QComboBox*>(Ctrl(id));
    combo->clear();
    for (int t : texts) combo->addItem(LoadString(t));
    combo->setCurrentIndex(0);
  }
}

// The controls must exist before anything else here, as Ctrl's results are used unchecked. The
// first layout must follow m_bInited, or LayoutPlayers returns at once.
void CSearchRecDlg::OnInitDialog() {
  BuildControls();
  Ctrl(IDC_BTN_DOWNLOAD)->setEnabled(false);
  Ctrl(IDC_BTN_STOP_DOWNLOAD)->setEnabled(false);
  FillCombos();
  const QDate today = QDate::currentDate();
  // The default range is the whole of today, from 00:00:00 to 23:59:59, both ends taken from one
  // reading of the date so that they cannot fall on different days around midnight.
  static_cast<QDateTimeEdit*>(Ctrl(IDC_TIME_FROM))->setDateTime(QDateTime(today, QTime(0, 0, 0)));
  static_cast<QDateTimeEdit*>(Ctrl(IDC_TIME_TO))->setDateTime(QDateTime(today, QTime(23, 59, 59)));
  static_cast<QDateEdit*>(Ctrl(IDC_DAY))->setDate(today);
  m_pList->ShowGridLines(TRUE);
  m_pList->SetCheckMode(1);
  // Languages 0, 1 and 2 pass through and any other value becomes 3; language 5, for example,
  // gives 3.
  m_pTimeBar->SetLanguage(g_nLanguage == 0 ? 0 : g_nLanguage == 1 ? 1 : g_nLanguage == 2 ? 2 : 3);
  WriteLog(6, "CPlatformRecDlg::OnInitDialog(): End create playback toolbar...");
  m_pTimeBar->show();

  connect(static_cast<QAbstractButton*>(Ctrl(IDC_BTN_PLAY_BY_FILE)), &QAbstractButton::clicked, this,
          [this] { OnBnClickedBtnPlayByFile(); });
  connect(static_cast<QAbstractButton*>(Ctrl(IDC_BTN_PLAY_BY_TIME)), &QAbstractButton::clicked, this,
          [this] { OnBnClickedBtnPlayByTime(); });
  connect(static_cast<QAbstractButton*>(Ctrl(IDC_BTN_QUERY)), &QAbstractButton::clicked, this,
          [this] { OnBnClickedBtnSearch(); });
  connect(static_cast<QAbstractButton*>(Ctrl(IDC_BTN_PREV)), &QAbstractButton::clicked, this,
          [this] { OnBnClickedBtnPrePage(); });
  connect(static_cast<QAbstractButton*>(Ctrl(IDC_BTN_NEXT)), &QAbstractButton::clicked, this,
          [this] { OnBnClickedBtnNextPage(); });
  connect(static_cast<QAbstractButton*>(Ctrl(IDC_CHECK_SYNC)), &QAbstractButton::clicked, this,
          [this] { OnBnClickedCheckSync(); });
  connect(static_cast<QAbstractButton*>(Ctrl(IDC_BTN_PLAY)), &QAbstractButton::clicked, this,
          [this] { OnBnClickedBtnPlay(); });
  // The activated signal comes from a user's choice alone, so setCurrentIndex in code does not run
  // the source handler.
  connect(static_cast<QComboBox*>(Ctrl(IDC_COMBO_SOURCE)), QOverload<int>::of(&QComboBox::activated), this,
          [this](int) { OnCbnSelchangeRecSource(); });
  // The cancel button 1220 has no action of its own.
  connect(static_cast<QAbstractButton*>(Ctrl(IDC_BTN_CLIP)), &QAbstractButton::clicked, this,
          [this] { OnBnClickedBtnCut(); });
  connect(static_cast<QAbstractButton*>(Ctrl(IDC_BTN_DOWNLOAD)), &QAbstractButton::clicked, this,
          [this] { OnBnClickedBtnDownload(); });
  connect(static_cast<QAbstractButton*>(Ctrl(IDC_BTN_DL_BY_TIME)), &QAbstractButton::clicked, this,
          [this] { OnBnClickedBtnDownloadByTime(); });
  connect(static_cast<QAbstractButton*>(Ctrl(IDC_BTN_DL_STOP)), &QAbstractButton::clicked, this,
          [this] { OnBnClickedBtnStopDownload(); });
  connect(m_pList, &QTableWidget::cellDoubleClicked, this, [this](int, int) { OnNMDblclkListRecord(); });
  connect(m_pTimeBar, &CPlayBackTollBar::TimeBarDblClk, this, [this](int row, int s) { OnTimeBarDblClk(row, s); });

  // From here on LayoutPlayers and moveEvent take effect. The by-file call below then sets the
  // starting mode and lays the page out again for it.
  m_bInited = 1;
  LayoutPlayers();
  OnBnClickedBtnPlayByFile();
  // The time field and the play button start disabled to match the unchecked box. It has to be
  // done by hand, because setChecked does not emit clicked and so OnBnClickedCheckSync does not
  // run.
  Ctrl(IDC_SYNC_TIME)->setEnabled(false);
  Ctrl(IDC_BTN_PLAY)->setEnabled(false);
  static_cast<QCheckBox*>(Ctrl(IDC_CHECK_SYNC))->setChecked(false);
  Ctrl(IDC_BTN_DL_BY_TIME)->setEnabled(false);
  Ctrl(IDC_BTN_DL_STOP)->setEnabled(false);
  // The clip button stays as the layout left it, beside the mode buttons:
  // the page is placed once before it is first shown and is not moved
  // again, so no later layout would bring it back.
  ShowDownloadByTimeCtrls(false);
}

void CSearchRecDlg::ShowIds(std::initializer_list<int> ids, bool show) {
  for (int id : ids)
    if (QWidget* w = Ctrl(id)) w->setVisible(show);
}

void CSearchRecDlg::OnBnClickedBtnPlayByFile() {
  m_bPlayByTime = 0;
  ApplyMode();
  LayoutPlayers();  // the mode's own controls fitted to their texts
}

void CSearchRecDlg::OnBnClickedBtnPlayByTime() {
  m_bPlayByTime = 1;
  ApplyMode();
  LayoutPlayers();
}

// Shows one mode's controls without looking at m_bFullScreen or m_bShowList. The button handlers
// therefore call LayoutPlayers afterwards, whose UpdateSearchArea hides them again when the strip
// below the windows is not in use.
void CSearchRecDlg::ApplyMode() {
  const bool byTime = m_bPlayByTime;
  ShowIds(kByFileIds, !byTime);
  ShowIds(kByTimeIds, byTime);
  ShowDownloadByTimeCtrls(byTime);
  m_pTimeBar->setVisible(byTime);
  if (byTime) Ctrl(IDC_BTN_STOP_DOWNLOAD)->hide();
}

// The condition must stay the same as "below" in LayoutPlayers; if they differ, controls would
// show over the windows or the strip would stay empty. When hiding, both modes' lists are cleared,
// whichever mode is current.
void CSearchRecDlg::UpdateSearchArea() {
  const bool shown = !m_bFullScreen && m_bShowList;
  if (shown) {
    ShowIds({IDC_BTN_PLAY_BY_FILE, IDC_BTN_PLAY_BY_TIME, IDC_BTN_CLIP}, true);
    ApplyMode();
    return;
  }
  ShowIds(kByFileIds, false);
  ShowIds(kByTimeIds, false);
  ShowDownloadByTimeCtrls(false);
  m_pTimeBar->hide();
  ShowIds({IDC_BTN_PLAY_BY_FILE, IDC_BTN_PLAY_BY_TIME, IDC_BTN_CLIP, IDC_BTN_STOP_DOWNLOAD}, false);
}

void CSearchRecDlg::ShowDownloadByTimeCtrls(bool show) { ShowIds(kDownloadByTimeIds, show); }

void CSearchRecDlg::Place(int id, int x, int y, int w, int h) {
  if (QWidget* c = Ctrl(id)) c->setGeometry(x, y, w, h);
}

void CSearchRecDlg::LayoutPlayers() {
  if (!m_bInited) return;
  // On an extension screen the page's real size counts, and elsewhere the size in m_rcPage. Both
  // rectangles start at 0,0, so what follows is in page coordinates.
  QRect R = m_bExtScreen ? rect() : QRect(0, 0, m_rcPage.width(), m_rcPage.height());
  int O = 0;
  if (m_bExtScreen && !m_bFullScreen) {
    // 225 is the device list's 5 pixel margin plus its width of 220. setTop moves the top edge
    // alone, so R also becomes 40 pixels lower in height, and the later height sums include that.
    O = 225;
    R.setTop(R.top() + 40);
    m_pDevListDlg->setGeometry(R.left() + 5, R.top() + 5, 220, R.height() - 5);
    m_pDevListDlg->show();
  } else {
    m_pDevListDlg->hide();
  }
  const bool below = !m_bFullScreen && m_bShowList;
  // With the list shown, 360 pixels stay free below: a page 667 high gives PH 307 and an area of
  // 312. Without it PH is 662, and the 5 added back make the area fill the full 667.
  const int PH = below ? R.height() - 360 : R.height() - 5;
  // The windows lay themselves out inside this area (page coordinates less its origin).
  m_pPlaybackArea->setGeometry(O + R.left(), R.top(), R.width() - O, PH + 5);
  m_pWindows->Layout(ClampSplitCount(m_nSplitCount));
  UpdateSearchArea();
  // QRect::right() is the last pixel inside, so 1 is added to pass the edge just past it.
  LayoutBelow(O + R.left(), O, R.top() + PH, R.width(), R.height(), PH, R.right() + 1);
  update();
}

// B is the line where PH ends, and the y positions count down from it. Hidden controls are placed
// too, so a mode switch finds them ready. Controls of different modes may overlap, as the two
// modes are not shown together; check a moved control against its own mode and the shared buttons.
void CSearchRecDlg::LayoutBelow(int x0, int O, int B, int W, int H, int PH, int right) {
  const int top = B - PH;  // R's top
  const int bottom = top + H;
  Place(IDC_BTN_PLAY_BY_FILE, x0 + 3, B + 15, 77, 28);
  Place(IDC_BTN_PLAY_BY_TIME, x0 + 88, B + 15, 77, 28);
  Place(IDC_BTN_CLIP, x0 + 173, B + 15, 77, 28);
  Place(IDC_DAY_LABEL, x0 + 3, B + 50, 100, 20);
  Place(IDC_DAY, x0 + 108, B + 50, 110, 20);
  Place(IDC_CHECK_SYNC, x0 + 240, B + 50, 150, 20);
  Place(IDC_SYNC_TIME, x0 + 400, B + 50, 70, 20);
  Place(IDC_BTN_PLAY, x0 + 455, B + 74, 55, 20);
  Place(IDC_DL_LABEL, x0 + 420, B + 25, 80, 18);
  // The recorder's name and the download state side by side, not over each other.
  Place(IDC_DL_DEVICE, x0 + 505, B + 25, 140, 18);
  Place(IDC_DL_STATUS, x0 + 650, B + 25, 140, 18);
  Place(IDC_DL_PROGRESS, x0 + 795, B + 25, 30, 20);
  Place(IDC_DL_START_LABEL, x0 + 495, B + 49, 55, 20);
  Place(IDC_DL_START, x0 + 558, B + 47, 70, 20);
  Place(IDC_DL_END_LABEL, x0 + 635, B + 49, 50, 20);
  Place(IDC_DL_END, x0 + 690, B + 47, 70, 20);
  Place(IDC_BTN_DL_BY_TIME, x0 + 590, B + 72, 80, 20);
  Place(IDC_BTN_DL_STOP, x0 + 680, B + 72, 80, 20);
  // The bool picks the table row: 1 for language 5, 0 for the rest.
  const bool turkish = g_nLanguage == 5;
  const int legendX[2][4] = {{3, 100, 210, 295}, {3, 143, 323, 543}};
  const int legendW[2][4] = {{100, 100, 100, 160}, {130, 170, 170, 175}};
  const int legend[4] = {IDC_LEGEND_ALARM, IDC_LEGEND_PLAN, IDC_LEGEND_NONE, IDC_LEGEND_HINT};
  // Each legend after the one before it, as wide as its text needs.
  for (int i = 0, next = 0; i < 4; ++i) {
    // The table's x is a minimum. In row 0, a first legend 100 wide makes next 3 + 100 + 5 = 108,
    // so the second starts at 108 and not 100. In row 1, a width of 130 gives 138, and the table's
    // 143 holds.
    const int x = std::max(legendX[turkish][i], next);
    const int w = kavo::ui::FitWidth(Ctrl(legend[i]), legendW[turkish][i]);
    Place(legend[i], x0 + x, B + 78, w, 15);
    next = x + w + 5;
  }
  // With the list shown, the strip is 360 high, so the box gets 360 - 3 - 53 = 304 and ends 3
  // pixels above the page's bottom. The time bar further down ends on the same line: 103 + 254 =
  // 357.
  Place(IDC_GROUP, x0 + 3, B + 53, W - O - 10, bottom - 3 - (B + 53));
  Place(IDC_LBL_DEVICE, O + 14, B + 72, 85, 25);
  Place(IDC_LBL_SOURCE, O + 14, B + 102, 70, 25);
  Place(IDC_LBL_MEDIA, O + 14, B + 130, 70, 25);
  Place(IDC_BTN_QUERY, O + 14, B + 158, 57, 28);
  Place(IDC_BTN_PREV, O + 71, B + 158, 57, 28);
  Place(IDC_BTN_NEXT, O + 128, B + 158, 57, 28);
  Place(IDC_CHECK_ALL, O + 205, B + 163, 50, 20);
  Place(IDC_PAGE_TEXT, O + 275, B + 168, 260, 20);
  Place(IDC_DEVICE_NAME, O + 104, B + 69, 220, 23);
  Place(IDC_HINT, O + 324, B + 64, 350, 33);
  Place(IDC_COMBO_SOURCE, O + 89, B + 102, 100, 22);
  Place(IDC_COMBO_MEDIA, O + 89, B + 130, 100, 22);
  Place(IDC_LBL_TYPE, O + 199, B + 102, 70, 25);
  Place(IDC_LBL_STREAM, O + 199, B + 130, 70, 25);
  Place(IDC_COMBO_TYPE, O + 279, B + 102, 100, 22);
  Place(IDC_COMBO_STREAM, O + 279, B + 130, 100, 22);
  // The pickers as wide as their four-blank format needs in the page's font.
  Place(IDC_LBL_RANGE, O + 394, B + 102, 52, 25);
  Place(IDC_TIME_FROM, O + 448, B + 102, 145, 25);
  Place(IDC_LBL_TO, O + 597, B + 102, 20, 25);
  Place(IDC_TIME_TO, O + 619, B + 102, 145, 25);  // inside the group's line
  Place(IDC_LBL_SIZE, O + 394, B + 130, 65, 25);
  // The size fields hold a byte count; the unit beside them as wide as it reads.
  Place(IDC_EDIT_MIN, O + 464, B + 130, 80, 25);
  Place(IDC_LBL_TO2, O + 549, B + 130, 20, 25);
  Place(IDC_EDIT_MAX, O + 571, B + 130, 80, 25);
  Place(IDC_LBL_BYTES, O + 656, B + 130, kavo::ui::FitWidth(Ctrl(IDC_LBL_BYTES), 100), 25);
  // The unit's text on the line of the field it follows.
  auto* bytes = static_cast<CTransparentStatic*>(Ctrl(IDC_LBL_BYTES));
  // Adding the bit with OR keeps the label's other styles and changes nothing when a later layout
  // repeats it.
  bytes->SetStyle(bytes->GetStyle() | kavo::ui::SS_CENTERIMAGE);
  // Inside the group box on an extension screen too (there the area starts at O).
  Place(IDC_LIST_RECORD, O + 14, B + 191, W - O - 28, H - PH - 204);
  // Both are measured from the right edge: the download button ends 14 pixels before it, level
  // with the list, and the stop button ends where the download button begins, as 151 - 57 = 94.
  Place(IDC_BTN_DOWNLOAD, right - 94, B + 158, 80, 28);
  Place(IDC_BTN_STOP_DOWNLOAD, right - 151, B + 158, 57, 28);
  m_pTimeBar->setGeometry(x0 + 3, B + 103, W - O - 12, H - PH - 106);
  // The path takes what the other columns leave; each of those is at least
  // as wide as its title.
  const int w = m_pList->width();
  const UINT titles[4] = {478, 479, 480, 481};
  // The list must already have its new width here. At 753, w / 4 is 188, so the path starts at 488
  // and the others at 88. A title needing 112 takes 24 more, which the path gives up, going down
  // to 464, so the sum stays within the list.
  int widths[4] = {w / 4 + 300, 0, 0, 0};
  for (int c = 1; c < 4; ++c) {
    constexpr int kTitleMargins = 12;
    widths[c] = std::max(w / 4 - 100, m_pList->fontMetrics().horizontalAdvance(LoadString(titles[c])) + kTitleMargins);
    widths[0] -= widths[c] - (w / 4 - 100);
  }
  // Defined once; a later layout only resizes them, so the rows stay.
  if (m_pList->columnCount() == 0) {
    // The text reads title,width;title,width and so on, with a semicolon before every column but
    // the first.
    QString columns;
    for (int c = 0; c < 4; ++c)
      columns += QString("%1%2,%3").arg(c ? ";" : "").arg(LoadString(titles[c])).arg(widths[c]);
    m_pList->DefineColumns(columns);
  } else {
    for (int c = 0; c < 4; ++c) m_pList->setColumnWidth(c, widths[c]);
  }
  // Runs after the Place calls, since those set the fixed sizes again at each layout and would
  // undo a fit made earlier.
  kavo::ui::FitRowsToTexts(this);
}

// The top edge follows the main window's height: 768 gives 52 + 39 = 91, and 1080 gives 73 + 39 =
// 112. The multiplication comes first because 52 / 768 alone is 0 in integers. QRect takes its
// second point as inside, hence the - 1. m_rcPage must change before setGeometry, or moveEvent
// would put the page back at its old place.
void CSearchRecDlg::ResizeDlg(BOOL bMax) {
  const int top = g_nMainWndHeight * 52 / 768 + 39;
  m_rcPage = bMax ? QRect(QPoint(235, top), QPoint(g_nScreenWidth - 8 - 1, g_nScreenHeight - 10 - 1))
                  : QRect(QPoint(235, top), QPoint(1016 - 1, 758 - 1));
  if (!m_bExtScreen) setGeometry(m_rcPage);
  LayoutPlayers();
}

void CSearchRecDlg::SetExtScreenMode(BOOL on) {
  m_bExtScreen = on;
  LayoutPlayers();
}

// The number is stored as given and clamped where it is passed to the windows' Layout.
void CSearchRecDlg::SetSplitCount(int n) {
  m_nSplitCount = n;
  LayoutPlayers();
}

void CSearchRecDlg::SetMouseMode(int mode) {
  m_nMouseMode = mode;
  m_pWindows->SetMouseMode(mode);
}

void CSearchRecDlg::SwitchFullScreen() {
  if (m_pWindows->SwitchFullScreen()) return;  // the windows move the page and lay it out
  // Reached when the windows answer false. The page then keeps its place and just gives the strip
  // below to the playback area, or takes it back.
  m_bFullScreen = !m_bFullScreen;
  LayoutPlayers();
}

void CSearchRecDlg::SwitchShowList() {
  m_bShowList = !m_bShowList;
  LayoutPlayers();
}

void CSearchRecDlg::RedrawTimeBar() { m_pTimeBar->RedrawAllRows(); }

void CSearchRecDlg::SetFullDisp(int on) { m_pWindows->SetFullDisp(on); }

void CSearchRecDlg::SetPlayersFullDisp(int on) { m_pWindows->SetFullDisp(on); }

void CSearchRecDlg::SetPlayersSavePath(int languageFlag, const std::string& gbkFolder) {
  m_pWindows->SetSavePath(languageFlag, gbkFolder);
}

// Replays from the platform end before the local players do. The row loop asks for a stop only
// where a row's playing flag is still set after the window loop.
void CSearchRecDlg::StopAllReplay() {
  for (int w = 0; w < kPlaybackWindows; ++w) StopPlatformReplay(w);
  for (int r = 0; r < kTimelineRows; ++r) {
    const platformrec::_VSS_PB_STATUS& e = m_vssRows.Row(r);
    if (e.playing) Relk_InviteReplayStopByDate(GetVssUserIdByKey(e.key.c_str()), e.key.c_str(), e.channel);
  }
  m_pWindows->StopAll();
}

void CSearchRecDlg::StopAllPlayers() { m_pWindows->StopAll(); }

// The pointer is swapped after StopAll, so that later layouts and stop calls reach the
// NoPlaybackWindows object and no longer the old windows, which are not deleted here.
void CSearchRecDlg::DestroyPlayers() {
  m_pWindows->StopAll();
  m_pWindows = &NoPlaybackWindows();
}

void CSearchRecDlg::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The plain colour goes down first and remains wherever the picture does not paint.
  painter.fillRect(rect(), kPageBack);
  CGdiManger().DrawImageFile(GetProgramPath() + "Images/Pagebk.jpg", rect(), &painter);
}

// Holds the page at m_rcPage while it is a child on the main screen; a page that is a window of
// its own, or on an extension screen, may move freely. The setGeometry call can bring a second
// move event, which finds the geometry equal and stops.
void CSearchRecDlg::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  if (!m_bInited || m_bExtScreen) return;
  if (geometry() != m_rcPage && parentWidget() && !isWindow()) setGeometry(m_rcPage);
}

// Only the extension screen's layout depends on the widget's real size. Elsewhere it comes from
// m_rcPage, and ResizeDlg does the layout itself.
void CSearchRecDlg::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (m_bExtScreen) LayoutPlayers();
}

// Key events arrive accepted, so returning without the base call ends them here. The base class
// would ignore them and let them go on to the parent.
void CSearchRecDlg::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) return;
  if (key == Qt::Key_F4 && (event->modifiers() & Qt::AltModifier)) return;
  QWidget::keyPressEvent(event);
}

void CSearchRecDlg::Message(int stringId) { m_pMsgDlg->ShowMessage(LoadString(stringId), 2, 0); }

void CSearchRecDlg::OnBnClickedCheckSync() {
  const bool on = static_cast<QCheckBox*>(Ctrl(IDC_CHECK_SYNC))->isChecked();
  Ctrl(IDC_SYNC_TIME)->setEnabled(on);
  Ctrl(IDC_BTN_PLAY)->setEnabled(on);
}

// The time becomes a second of the day: 13:05:30 gives 46800 + 300 + 30 = 47130. Free windows are
// counted once, before the first start, and the selected window is put back after the last.
void CSearchRecDlg::OnBnClickedBtnPlay() {
  const QTime t = static_cast<QTimeEdit*>(Ctrl(IDC_SYNC_TIME))->time();
  const int second = t.hour() * 3600 + t.minute() * 60 + t.second();
  const int free = CountFreeWindows(*m_pWindows, m_rows, m_nSplitCount, &m_vssRows);
  const int saved = m_nCurWnd;
  m_nCurWnd = kNoWindow;  // each start takes the next free window
  for (int row : m_rows.SyncPlayRows(free, &m_vssRows)) OnTimeBarDblClk(row, second);
  m_nCurWnd = saved;
}

// Tries the sources in a fixed order: a platform row first, then a recorder channel, then local
// files. A slot is in use when the index stored in it equals its own row. A negative second skips
// the recorder, and a negative answer from OnNVRReplay falls through to PlayTimeRow.
void CSearchRecDlg::OnTimeBarDblClk(int row, int second) {
  if (!m_pTimeBar || row < 0 || row >= kTimelineRows) return;
  if (m_vssRows.Row(row).row == row) return OnPlatformRowDblClk(row, second);
  _PB_STATUS& status = m_rows.Row(row);
  if (status.nIndex != row) return;
  if (second >= 0 && OnNVRReplay(row, second) >= 0) return;  // a recorder channel streams its day
  const int window = m_pWindows->PlayTimeRow(row, second, status);
  // A result outside the window range means nothing was started, so the row's status is left as it
  // was.
  if (window < 0 || window >= kPlaybackWindows) return;
  status.playing = 1;
  status.window = window;
}

// The clip tool opens on the selected window's file, or empty when it was never given one.
void CSearchRecDlg::OnBnClickedBtnCut() {
  CCropDlg dialog(this);
  // CPlayBackWindows gives an empty path for an index out of range, so having no window selected
  // needs no check here.
  dialog.SetFilePath(m_pWindows->WindowFile(m_nCurWnd));
  dialog.exec();
}
