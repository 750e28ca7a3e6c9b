/*
 * Runs the configuration page for groups and devices: it builds the controls, fills their texts
 * and answers the operator's clicks. Controls live in m_ctrls under their numeric ids, and m_model
 * holds the same state by the same ids. A handler typically calls Pull to read the input, lets a
 * free rule function change the model, and calls Push to show the result. The constructor creates
 * and connects the controls; OnInitDialog must follow, since layout and messages do nothing before
 * it. Group commands also refresh the device tree and save the records.
 */
#include "devices/CSettingDevInfoDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QValidator>

#include <algorithm>
#include <cstring>

#include "core/AppUtils.h"
#include "core/DevInfoFile.h"
#include "core/GlobalLists.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "core/StoredNames.h"
#include "devices/DevGroupRules.h"
#include "devices/DevPageLayout.h"
#include "devices/IDevicesHost.h"
#include "devices/NetChangeRules.h"
#include "devices/VssInfoFile.h"
#include "sdk/findra/FindraCtrl.h"
#include "sys/DialogService.h"
#include "sys/DlgItems.h"
#include "sys/StringTable.h"
#include "sys/TextCodec.h"
#include "ui/CGdiManger.h"
#include "ui/CGdipButton.h"
#include "ui/CReportCtrl.h"
#include "ui/CResMsgDlg.h"
#include "ui/CTGroupBox.h"
#include "ui/CTransparentStatic.h"
#include "ui/DlgHelpers.h"
#include "ui/FitRows.h"

namespace {

// Control ids by kind.
const int kEdits[] = {1099, 1054, 1049, 1051, 1053, 1055, 1050, 1052, 1048, 1058, 1059};
// Both ids are also in kEdits. CreateControls looks them up after making the edits, so an id
// listed only here would find a null pointer.
const int kPasswordEdits[] = {1052, 1059};
const int kCombos[] = {1114, 1286, 1116, 1115, 1117};
const int kRadios[] = {1397, 1398, 1399};
const int kChecks[] = {1299, 1300, 1507, 1508};
// Created as plain line edits but kept apart from kEdits, so that they get the address validator;
// Pull therefore needs a loop of its own for them.
const int kIpFields[] = {1141, 1142, 1144, 1143, 1145};
const int kLabels[] = {1275, 1097, 1276, 1125, 1126, 1127, 1285, 1128, 1129, 1130, 1131, 1132, 1133, 1134, 1140,
                       1135, 1136, 1137, 1138, 1139, 1279, 1301, 1147, 1393, 1394, 1390, 1389, 1506, 1396};
const int kLines[] = {1277, 1278, 1280};

// Button id, face resource, caption string.
const int kButtons[][3] = {{1082, 190, 563}, {1380, 189, 563}, {1081, 190, 564}, {1080, 190, 565},  {1121, 189, 563},
                           {1119, 189, 564}, {1120, 189, 565}, {1122, 190, 582}, {1123, 190, 583},  {1468, 190, 1498},
                           {1118, 190, 581}, {1148, 190, 827}, {1146, 190, 631}, {1509, 190, 1542}, {1470, 190, 0}};

// Label id and string, as OnInitDialog sets them.
const int kLabelTexts[][2] = {{1107, 560},  {1110, 331},  {1275, 561},  {1097, 562},  {1276, 566},  {1125, 567},
                              {1126, 568},  {1127, 569},  {1285, 570},  {1128, 571},  {1130, 572},  {1131, 573},
                              {1132, 574},  {1133, 575},  {1134, 576},  {1140, 577},  {1135, 578},  {1136, 579},
                              {1137, 580},  {1279, 584},  {1299, 585},  {1300, 586},  {1399, 1543}, {1129, 627},
                              {1147, 636},  {1393, 575},  {1394, 576},  {1390, 1430}, {1389, 1431}, {1506, 1539},
                              {1507, 1540}, {1508, 1541}, {1396, 1435}, {1397, 1436}, {1398, 1437}};

// Accepts what an address field can hold while it is typed.
class IpFieldValidator : public QValidator {
 public:
  using QValidator::QValidator;
  // Intermediate is not used, so the edit refuses a keystroke as soon as IsIpFieldText rejects the
  // text. Half-typed addresses must pass that test, or they could not be typed at all.
  State validate(QString& input, int&) const override { return IsIpFieldText(input) ? Acceptable : Invalid; }
};

template <class T>
T* Make(QWidget* parent, int id, std::map<int, QWidget*>& ctrls) {
  // The rest of the class reads m_ctrls[id] without a null check, so it relies on the new control
  // being entered in ctrls under its id.
  return kavo::ui::MakeCtrl<T>(parent, id, ctrls);
}

}  // namespace

CSettingDevInfoDlg::CSettingDevInfoDlg(QWidget* parent) : QWidget(parent) {
  setObjectName("CSettingDevInfoDlg");
  std::memset(&m_CurGroup, 0, sizeof m_CurGroup);
  // m_DevInfo is a reference into m_DevInfoBox, so this assignment writes the zero record into the
  // box and does not rebind the reference.
  m_DevInfo = MakeZeroDevInfo();
  CreateControls();
  ConnectSignals();
}

CSettingDevInfoDlg::~CSettingDevInfoDlg() {
  KillTimer(kSearchTimer);
  // A std::thread destroyed while still joinable ends the program, so the look-ups are waited for
  // while the page's members still exist. Closing the page can take as long as they do.
  JoinOnvifAddrThreads();
  m_results.Clear();
  delete m_pMsgDlg;
}

void CSettingDevInfoDlg::SetSearchCtrl(std::unique_ptr<IFindraCtrl> search) {
  // The move destroys an earlier search object, so m_pSearchCtrl must be set again straight after
  // it. Called before OnInitDialog, this keeps that method from making its own CFindraCtrl.
  m_searchOwner = std::move(search);
  m_pSearchCtrl = m_searchOwner.get();
}

QWidget* CSettingDevInfoDlg::Ctrl(int id) const {
  // find is used because operator[] would enter a null pointer for an unknown id, which the loops
  // over m_ctrls would then dereference.
  auto it = m_ctrls.find(id);
  return it == m_ctrls.end() ? nullptr : it->second;
}

void CSettingDevInfoDlg::CreateControls() {
  // Later siblings are stacked above earlier ones in Qt, so the group boxes come first and lie
  // beneath the controls they frame.
  Make<CTGroupBox>(this, 1107, m_ctrls);
  Make<CTGroupBox>(this, 1110, m_ctrls);
  for (int id : kLabels) Make<CTransparentStatic>(this, id, m_ctrls);
  for (int id : kLines) Make<QFrame>(this, id, m_ctrls)->setFrameShape(QFrame::HLine);
  for (int id : kEdits) Make<QLineEdit>(this, id, m_ctrls);
  for (int id : kPasswordEdits) static_cast<QLineEdit*>(m_ctrls[id])->setEchoMode(QLineEdit::Password);
  for (int id : kCombos) Make<QComboBox>(this, id, m_ctrls);
  for (int id : kRadios) Make<QRadioButton>(this, id, m_ctrls);
  for (int id : kChecks) Make<QCheckBox>(this, id, m_ctrls);
  for (int id : kIpFields) Make<QLineEdit>(this, id, m_ctrls)->setValidator(new IpFieldValidator(this));
  for (const auto& b : kButtons) Make<CGdipButton>(this, b[0], m_ctrls);
  m_pSearchList = Make<CReportCtrl>(this, 1124, m_ctrls);
  // Ports and the PTZ address are numbers.
  for (int id : {1051, 1053, 1055})
    static_cast<QLineEdit*>(m_ctrls[id])->setValidator(new QIntValidator(0, 65535, this));
  // Must come after the last Make call: a control added later would miss the filter, and Esc or
  // Enter would reach it.
  for (auto& [id, w] : m_ctrls) w->installEventFilter(this);
}

void CSettingDevInfoDlg::ConnectSignals() {
  // The cast is unchecked, so an id passed here must belong to a button, check box or radio.
  // clicked is not emitted by setChecked, so a Push does not run these handlers.
  auto click = [this](int id, void (CSettingDevInfoDlg::*handler)()) {
    connect(static_cast<QAbstractButton*>(m_ctrls[id]), &QAbstractButton::clicked, this, handler);
  };
  click(1082, &CSettingDevInfoDlg::OnBnClickedBtnGroupAdd);
  click(1081, &CSettingDevInfoDlg::OnBnClickedBtnGroupDel);
  click(1080, &CSettingDevInfoDlg::OnBnClickedBtnGroupModify);
  click(1121, &CSettingDevInfoDlg::OnBnClickedBtnDevAdd);
  click(1119, &CSettingDevInfoDlg::OnBnClickedBtnDevDel);
  click(1120, &CSettingDevInfoDlg::OnBnClickedBtnDevModify);
  click(1122, &CSettingDevInfoDlg::OnBnClickedBtnIpcSearch);
  click(1123, &CSettingDevInfoDlg::OnBnClickedBtnIpcAdd);
  click(1299, &CSettingDevInfoDlg::OnBnClickedBtnSelectAll);
  click(1300, &CSettingDevInfoDlg::OnBnClickedBtnSelectInvert);
  click(1509, &CSettingDevInfoDlg::OnBnClickedBtnOneKeyAdd);
  click(1118, &CSettingDevInfoDlg::OnBnClickedBtnIpcModify);
  click(1148, &CSettingDevInfoDlg::OnBnClickedBtnIpcRestore);
  click(1146, &CSettingDevInfoDlg::OnBnClickedBtnAutoGet);
  click(1468, &CSettingDevInfoDlg::OnBnClickedBtnBatchModifyIp);
  click(1397, &CSettingDevInfoDlg::OnBnClickedRadioLocal);
  click(1398, &CSettingDevInfoDlg::OnBnClickedRadioCloud);
  click(1399, &CSettingDevInfoDlg::OnBnClickedRadioOnvif);
  auto combo = [this](int id) { return static_cast<QComboBox*>(m_ctrls[id]); };
  // activated reports only the operator's own choice; currentIndexChanged would also report
  // changes made by code.
  connect(combo(1286), qOverload<int>(&QComboBox::activated), this, &CSettingDevInfoDlg::OnCbnSelchangeComboDevType);
  connect(combo(1116), qOverload<int>(&QComboBox::activated), this, &CSettingDevInfoDlg::OnCbnSelchangeComboProtocol);
  connect(m_pSearchList, &QTableWidget::cellClicked, this, &CSettingDevInfoDlg::OnNMClickListIpc);
}

void CSettingDevInfoDlg::InitLabels() {
  for (const auto& l : kLabelTexts) kavo::SetControlText(m_ctrls[l[0]], LoadString(l[1]));
  kavo::SetControlText(m_ctrls[1138], "DNS1");
  kavo::SetControlText(m_ctrls[1139], "DNS2");
}

void CSettingDevInfoDlg::InitButtons() {
  for (const auto& b : kButtons) {
    auto* button = static_cast<CGdipButton*>(m_ctrls[b[0]]);
    button->LoadImageRes(b[1], "PNG");
    // Caption 0 means no text; only button 1470 has it.
    if (b[2]) button->SetCaption(LoadString(b[2]));
  }
}

// Meant to run once, since it makes m_pMsgDlg without looking for an earlier one. The controls get
// their first state from the model InitDevPage fills, through the Push near the end.
BOOL CSettingDevInfoDlg::OnInitDialog() {
  InitLabels();
  InitDevPage(m_model, DevicesHost().LoginThroughServer(), g_nLoginType);
  InitButtons();
  for (int id : {1099, 1054, 1049, 1058, 1059}) kavo::ui::LimitEdit(static_cast<QLineEdit*>(m_ctrls[id]), 64, 64 + 1);
  // The login fields hold no more than the record keeps.
  for (int id : {1050, 1052}) kavo::ui::LimitEdit(static_cast<QLineEdit*>(m_ctrls[id]), 64, sizeof(DevInfo::LoginPsw));
  // Five characters hold 65535, the top of the range the validator allows.
  for (int id : {1051, 1053}) static_cast<QLineEdit*>(m_ctrls[id])->setMaxLength(5);
  m_pMsgDlg = new CResMsgDlg(this);
  if (!m_pSearchCtrl) SetSearchCtrl(std::make_unique<CFindraCtrl>());
  // Must be set before the OnSize call below, which returns at once while it is 0.
  m_bInitDone = 1;
  InitSearchList();
  // Push sets enabling and contents but not visibility, so it does not bring these back.
  for (int id : {1390, 1048, 1393, 1058, 1394, 1059, 1380, 1280, 1389, 1470}) m_ctrls[id]->hide();
  // Transparent check boxes, radios and the count over the page picture,
  // in the skin's text colour that reads on it.
  for (int id : {1299, 1300, 1507, 1508, 1397, 1398, 1399, 1301})
    m_ctrls[id]->setAttribute(Qt::WA_TranslucentBackground);
  Push();
  OnSize();
  return TRUE;
}

// Columns as wide as their header and the widest text they are meant for
// (a dotted address, a model name, a serial, a MAC address); the page is not
// laid out yet, so nothing here may depend on the list's own width.
void CSettingDevInfoDlg::InitSearchList() {
  const QString headers[] = {LoadString(578), LoadString(579), LoadString(580), "DNS1",
                             "DNS2",          LoadString(570), LoadString(593), "MAC"};
  const char* const samples[] = {"255.255.255.255", "255.255.255.255", "255.255.255.255", "255.255.255.255",
                                 "255.255.255.255", "ONVIF_DEV",       "WWWW00000000",    "00:00:00:00:00:00"};
  QStringList columns;
  // Each column is passed as "header,width" and the columns are joined by semicolons, so a header
  // text must contain neither sign. Both arrays need an entry for each of the eight columns.
  for (int c = 0; c < 8; ++c)
    columns << QString("%1,%2").arg(headers[c]).arg(SearchColumnWidth(c, {headers[c], samples[c]}));
  m_pSearchList->DefineColumns(columns.join(';'));
  m_pSearchList->SetCheckMode(1);
  m_pSearchList->AllowCellEdit(TRUE);
  m_pSearchList->ShowGridLines(TRUE);
}

// The width that shows every text whole in column `column` (the first also
// holds the row's check box).
int CSettingDevInfoDlg::SearchColumnWidth(int column, const QStringList& texts) const {
  const QFontMetrics metrics(m_pSearchList->font());
  const QFontMetrics header(m_pSearchList->horizontalHeader()->font());
  int width = 0;
  // Measured in both fonts because a text may stand in a cell or in the header; the wider result
  // counts.
  for (const QString& t : texts) width = std::max({width, metrics.horizontalAdvance(t), header.horizontalAdvance(t)});
  // A widest text of 100 pixels gives 100 + 16 + 24 = 140 in column 0 and 116 in the others.
  const int padding = 16 + (column == 0 ? 24 : 0);
  return width + padding;
}

// A row's texts may be wider than what the column was made for.
void CSettingDevInfoDlg::FitSearchColumns(int row) {
  for (int c = 0; c < m_pSearchList->columnCount(); ++c) {
    const int wanted = SearchColumnWidth(c, {m_pSearchList->GetItemText(row, c)});
    // Columns are only widened, so rows fitted earlier still show whole and a width the operator
    // enlarged is kept.
    if (m_pSearchList->columnWidth(c) < wanted) m_pSearchList->setColumnWidth(c, wanted);
  }
}

// Reads only what the operator can change; enabling, combo items and label texts belong to the
// model. Without a Pull before it, Push would put the model's older values over newer input.
void CSettingDevInfoDlg::Pull() {
  for (int id : kEdits) m_model[id].text = static_cast<QLineEdit*>(m_ctrls[id])->text();
  for (int id : kIpFields) m_model[id].text = static_cast<QLineEdit*>(m_ctrls[id])->text();
  for (int id : kCombos) m_model[id].index = static_cast<QComboBox*>(m_ctrls[id])->currentIndex();
  for (int id : kRadios) m_model[id].checked = static_cast<QAbstractButton*>(m_ctrls[id])->isChecked();
  for (int id : kChecks) m_model[id].checked = static_cast<QAbstractButton*>(m_ctrls[id])->isChecked();
}

void CSettingDevInfoDlg::Push() {
  for (const auto& [id, state] : m_model.Ctrls()) {
    // The model may hold ids that have no control on the page; they are skipped.
    QWidget* w = Ctrl(id);
    if (!w) continue;
    // Keeps the changes below from emitting signals as if the operator had made them. The block
    // ends with each turn of the loop.
    const QSignalBlocker block(w);
    w->setEnabled(state.enabled);
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
      QStringList now;
      for (int i = 0; i < combo->count(); ++i) now << combo->itemText(i);
      // The list is rebuilt only when its items differ from the model's.
      if (now != state.items) {
        combo->clear();
        combo->addItems(state.items);
      }
      // Set after the items, because clearing and refilling a combo box changes its current index.
      // An index of -1 selects nothing.
      combo->setCurrentIndex(state.index);
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
      // Setting an equal text would still move the cursor to the end and drop the selection while
      // the operator is typing.
      if (edit->text() != state.text) edit->setText(state.text);
    } else if (qobject_cast<QRadioButton*>(w) || qobject_cast<QCheckBox*>(w)) {
      auto* button = static_cast<QAbstractButton*>(w);
      // An exclusive radio that is checked ignores setChecked(false), and checking one unchecks
      // its siblings. With exclusivity off, each button takes exactly the model's state, even when
      // no radio is to be checked; afterwards it is restored for radios only.
      button->setAutoExclusive(false);
      button->setChecked(state.checked);
      button->setAutoExclusive(qobject_cast<QRadioButton*>(w) != nullptr);
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
      // A null text means the model has nothing to say and the label keeps what InitLabels gave
      // it; an empty but non-null text does clear it.
      if (!state.text.isNull() && label->text() != state.text) label->setText(state.text);
    } else if (auto* button = qobject_cast<CGdipButton*>(w)) {
      if (!state.text.isNull()) button->SetCaption(state.text);
    }
    w->update();
  }
}

void CSettingDevInfoDlg::ShowMsg(int stringId) {
  // Kept even when no message window exists yet, so LastMessage still tells which string was asked
  // for. ShowText alone leaves it unchanged.
  m_nLastMessage = stringId;
  ShowText(LoadString(stringId));
}

void CSettingDevInfoDlg::ShowText(const QString& text) {
  if (m_pMsgDlg) m_pMsgDlg->ShowMessage(text, CResMsgDlg::kTypeInfo, 0);
}

void CSettingDevInfoDlg::SetFocusTo(int id) {
  if (QWidget* w = Ctrl(id)) w->setFocus();
}

// ---- showing what the tree clicked --------------------------------------

void CSettingDevInfoDlg::FillGroupCombo() {
  ::FillGroupCombo(m_model);
  // There is no Pull here, so callers must have pulled already, or this writes older values over
  // the operator's input.
  Push();
}

// The :: is essential: without it the method would call itself without end.
void CSettingDevInfoDlg::GetDefaultGroupName(char* out) { ::GetDefaultGroupName(out); }

void CSettingDevInfoDlg::ShowGroupInfo(const DevGroupInfo* group) {
  Pull();
  // Copied, so the page does not depend on the caller's group staying alive. The name kept here is
  // later the old name for GroupModify.
  if (group) m_CurGroup = *group;
  else std::memset(&m_CurGroup, 0, sizeof m_CurGroup);
  ::ShowGroupInfo(m_model, m_CurGroup, g_nLoginType, m_DevInfo);
  Push();
}

// Clears only the model and the controls; m_DevInfo keeps the record shown last.
void CSettingDevInfoDlg::ClearDevInfo() {
  Pull();
  ::ClearDevInfo(m_model);
  Push();
}

void CSettingDevInfoDlg::DisplayVssInfo(const char* serverName) {
  Pull();
  ::DisplayVssInfo(m_model, serverName ? serverName : "");
  Push();
}

void CSettingDevInfoDlg::DisplayDevInfo(const DevInfo* dev) {
  WriteLog(6, "CSettingDevInfoDlg::DisplayDevInfo(): Begin...");
  Pull();
  // A null dev gives a zero record here, while the rule function below receives the null itself
  // and must handle it.
  m_DevInfo = dev ? *dev : MakeZeroDevInfo();
  ::DisplayDevInfo(m_model, dev);
  Push();
  WriteLog(6, "CSettingDevInfoDlg::DisplayDevInfo(): End.");
}

// ---- groups ---------------------------------------------------------------

std::string CSettingDevInfoDlg::TypedGroupName() const {
  // Reads the model and not the edit, so a Pull must come first. If a group stored as A is shown
  // as B, an untouched box holds B and the result is A; any other text is returned as typed.
  const std::string typed = kavo::ToGbk(m_model.Text(IDC_EDIT_GROUP_NAME));
  // The default group's name shows in the interface language; left as
  // shown, it names the stored group.
  return typed == kavo::ShownDevGroupName(m_CurGroup.GroupName) ? std::string(m_CurGroup.GroupName) : typed;
}

void CSettingDevInfoDlg::OnBnClickedBtnGroupAdd() {
  Pull();
  const GroupCmdResult r = GroupAdd(TypedGroupName());
  if (r.changed) {
    FillGroupCombo();
    DevicesHost().RefreshDevTree();
  }
  ShowMsg(r.message);
  // Saved only when the group list changed; a refused add just shows its message.
  if (r.changed) SaveDevInfo();
}

void CSettingDevInfoDlg::OnBnClickedBtnGroupDel() {
  Pull();
  const std::string name = TypedGroupName();
  // A non-zero result is the string id of the reason, so a refused delete is reported before the
  // operator is asked to confirm anything.
  if (int refusal = CheckGroupDelete(name)) return ShowMsg(refusal);
  kavo::MsgBoxRequest ask;
  ask.parent = this;
  ask.caption = "Kavo";
  ask.text = LoadString(600);
  ask.buttons = kavo::MsgBoxButtons::OkCancel;
  if (kavo::AskUser(ask) != kavo::MsgBoxAnswer::Ok) return;
  const GroupCmdResult r = GroupDelete(name);
  if (!r.changed) return ShowMsg(r.message);
  FillGroupCombo();
  DevicesHost().RefreshDevTree();
  ShowMsg(r.message);
  SaveDevInfo();
  // The kept group has just been deleted; left in place, its name would be passed to the next
  // GroupModify as the group to rename.
  std::memset(&m_CurGroup, 0, sizeof m_CurGroup);
  // clear() leaves a null text. Push skips null only for labels and buttons, so the name box is
  // still emptied.
  m_model[1099].text.clear();
  Push();
}

void CSettingDevInfoDlg::OnBnClickedBtnGroupModify() {
  Pull();
  const std::string newName = TypedGroupName();
  // The old name comes from the group shown last, not from the box, which by now may hold the new
  // one.
  const GroupCmdResult r = GroupModify(m_CurGroup.GroupName, newName);
  if (r.changed) {
    FillGroupCombo();
    DevicesHost().RefreshDevTree();
  }
  ShowMsg(r.message);
  if (!r.changed) return;
  SaveDevInfo();
  // Without this, a second rename would start from a name that no longer exists. A refused rename
  // returns earlier and keeps the old name.
  kavo::CopyField(m_CurGroup.GroupName, newName);
}

// ---- field rules ----------------------------------------------------------

void CSettingDevInfoDlg::OnBnClickedRadioLocal() {
  Pull();
  ::OnRadioLocal(m_model);
  Push();
}

void CSettingDevInfoDlg::OnBnClickedRadioCloud() {
  Pull();
  ::OnRadioCloud(m_model);
  Push();
}

void CSettingDevInfoDlg::OnBnClickedRadioOnvif() {
  Pull();
  ::OnRadioOnvif(m_model);
  Push();
}

void CSettingDevInfoDlg::OnCbnSelchangeComboDevType() {
  // The combo already has its new index when activated arrives; Pull brings it into the model,
  // where the rule reads it.
  Pull();
  ::OnDevTypeChanged(m_model, m_model.Index(1286));
  Push();
}

void CSettingDevInfoDlg::OnCbnSelchangeComboProtocol() {
  Pull();
  ::OnProtocolChanged(m_model);
  Push();
}

void CSettingDevInfoDlg::SaveVssInfo() { WriteVssInfoFile(); }

// ---- look, layout and keys ------------------------------------------------

void CSettingDevInfoDlg::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), m_brBack);
  CGdiManger().DrawImageFile(GetProgramPath() + "Images/Pagebk.jpg", rect(), &painter);
}

void CSettingDevInfoDlg::resizeEvent(QResizeEvent*) { OnSize(); }

void CSettingDevInfoDlg::OnSize() {
  // Resize events can arrive before OnInitDialog has filled the page; they are ignored, and
  // OnInitDialog does the first layout itself.
  if (!m_bInitDone) return;
  const QRect r = rect();
  for (const auto& [id, place] : DevPageLayout(r.left(), r.top(), r.width(), r.height(), g_nLanguage))
    if (QWidget* w = Ctrl(id)) w->setGeometry(place);
  kavo::ui::FitRowsToTexts(this);
}

// Esc and Enter never close the page, nor does Alt+F4 while it has the focus.
bool CSettingDevInfoDlg::eventFilter(QObject* watched, QEvent* event) {
  // Qt sends ShortcutOverride ahead of KeyPress, so both are stopped here. Returning true ends the
  // event before the control sees it, so Enter does not press a focused button either.
  if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
    auto* key = static_cast<QKeyEvent*>(event);
    const int k = key->key();
    if (k == Qt::Key_Escape || k == Qt::Key_Return || k == Qt::Key_Enter) return true;
    // Needs Alt to be held; plain F4 still reaches the control.
    if (k == Qt::Key_F4 && (key->modifiers() & Qt::AltModifier)) return true;
  }
  return QWidget::eventFilter(watched, event);
}

void CSettingDevInfoDlg::OnTimer(UINT_PTR id) {
  if (id == kSearchTimer) {
    // Check boxes 1507 and 1508 have no click handler, so their state reaches the model only
    // through a Pull. They choose which result lists this tick updates, and the timer keeps
    // running.
    Pull();
    if (m_model[1507].checked) UpdatePrivateSearchList();
    if (m_model[1508].checked) UpdateOnvifSearchList();
    // The count with its measure word where the language has one.
    m_model[1301].text = LoadString(9609).arg(m_pSearchList->GetItemCount());
    Push();
    return;
  }
  if (id == kReWatchTimer) {
    // Stopped before the work starts, so the timer fires once for the whole list and not again
    // while the windows are being reopened.
    KillTimer(kReWatchTimer);
    while (!m_lstReWatch.empty()) {
      // Taken out of the list before ReopenWatch runs, so the list no longer holds it during that
      // call. entry owns the saved record and keeps it alive until the end of this turn.
      ReWatch entry = std::move(m_lstReWatch.front());
      m_lstReWatch.pop_front();
      // The rebuilt record, with its new sessions, when it is still listed.
      DevInfo* dev = entry.dev.get();
      for (DevInfo& listed : g_lstDevInfo)
        if (std::strcmp(listed.DevId, dev->DevId) == 0 && std::strcmp(listed.DevName, dev->DevName) == 0) {
          // Both id and name must match, and the first match wins. With no match, dev still points
          // to the saved copy and the window is reopened with that.
          dev = &listed;
          break;
        }
      DevicesHost().ReopenWatch(entry.wnd, dev);
    }
  }
}
