/*
 * Edits groups, users and roles through one UserAdmin, whose answers are string ids that also tell
 * what happened. The Show methods copy a record into m_oUserInfo, m_oGroupInfo or m_oRoleInfo and
 * fill the fields from it; the Modify handlers later take the old name from that copy and the new
 * values from the fields. A handler reads the fields as GBK, calls m_admin, refreshes combos and
 * trees if the change was made, and leaves the message and the saving to Finish. Controls are
 * found by id in m_ctrls, so BuildControls has to run before anything else touches them.
 */
#include "settings/CSettingUserInfoDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPainter>

#include <cstring>

#include "core/AppUtils.h"
#include "core/GlobalLists.h"
#include "core/Settings.h"
#include "core/StoredNames.h"
#include "core/UserInfoFile.h"
#include "settings/ISettingsHost.h"
#include "sys/DialogService.h"
#include "sys/DlgItems.h"
#include "sys/StringTable.h"
#include "sys/TextCodec.h"
#include "ui/CGdipButton.h"
#include "ui/CResMsgDlg.h"
#include "ui/CTGroupBox.h"
#include "ui/CTransparentStatic.h"
#include "ui/DlgHelpers.h"
#include "ui/SkinFiles.h"

namespace {

constexpr int kEditChars = 256;
constexpr int kLabelW = 125, kFieldW = 180, kRowH = 24, kButtonW = 100, kButtonH = 28;

// Controls made with the returned box as parent are placed relative to it, so each section starts
// again from its own top left corner.
CTGroupBox* Section(QWidget* parent, int id, UINT caption, const QRect& place, std::map<int, QWidget*>& ctrls) {
  auto* box = kavo::ui::MakeCtrl<CTGroupBox>(parent, id, ctrls);
  box->setTitle(LoadString(caption));
  box->setGeometry(place);
  return box;
}

// The label is 20 pixels high and starts 3 lower than its row, which roughly centres it beside a
// 24-pixel field. Labels are not entered in the control map, so Ctrl cannot find them.
void Label(QWidget* parent, UINT text, int x, int y) {
  auto* label = new CTransparentStatic(parent);
  label->SetTextW(LoadString(text));
  label->setGeometry(x, y + 3, kLabelW, kRowH - 4);
}

template <class T>
T* Field(QWidget* parent, int id, int x, int y, std::map<int, QWidget*>& ctrls) {
  T* w = kavo::ui::MakeCtrl<T>(parent, id, ctrls);
  w->setGeometry(x, y, kFieldW, kRowH);
  return w;
}

CGdipButton* Button(QWidget* parent, int id, UINT caption, int x, int y, std::map<int, QWidget*>& ctrls) {
  auto* b = kavo::ui::MakeCtrl<CGdipButton>(parent, id, ctrls);
  b->LoadImageRes(190, "PNG");
  b->SetCaption(LoadString(caption));
  b->setGeometry(x, y, kButtonW, kButtonH);
  return b;
}

QLineEdit* TextEdit(QWidget* parent, int id, int x, int y, std::map<int, QWidget*>& ctrls) {
  auto* e = Field<QLineEdit>(parent, id, x, y, ctrls);
  kavo::ui::LimitEdit(e, kEditChars, kEditChars);
  return e;
}

// Ties a check box to the member of Rights it stands for, so that reading and writing the boxes
// can share one loop.
struct RightBox {
  int id;
  UINT text;
  int useradmin::Rights::*right;
};
// The order here is also the order on the page, three to a row. A right missing from this table is
// neither shown nor read back by CheckedRights.
const RightBox kRightBoxes[] = {
    {CSettingUserInfoDlg::IDC_CHECK_SURPTZ, 667, &useradmin::Rights::SurPTZ},
    {CSettingUserInfoDlg::IDC_CHECK_RECORD, 668, &useradmin::Rights::Record},
    {CSettingUserInfoDlg::IDC_CHECK_ALARM, 669, &useradmin::Rights::Alarm},
    {CSettingUserInfoDlg::IDC_CHECK_PTZ, 670, &useradmin::Rights::PTZ},
    {CSettingUserInfoDlg::IDC_CHECK_USERMANAGER, 671, &useradmin::Rights::UserManager},
    {CSettingUserInfoDlg::IDC_CHECK_HIGHLEVE, 672, &useradmin::Rights::HighLeve},
};

// The group and role combos show the stored names in the interface
// language and keep the stored name (GBK) as each item's data.
void AddStoredName(QComboBox* combo, const char* gbk) {
  combo->addItem(kavo::FromGbk(kavo::ShownUserGroupName(gbk)), QByteArray(gbk));
}

// Searches the item data, not the visible text, so the match works in any interface language. A
// name that is not in the list leaves the selection as it was.
void SelectText(QComboBox* combo, const char* gbk) {
  const int i = combo->findData(QByteArray(gbk));
  if (i >= 0) combo->setCurrentIndex(i);
}

// A name box showing a stored name in the interface language: left as
// shown, its text is the stored name.
std::string TypedName(const QLineEdit* edit, const char* shownRecord) {
  // Without this comparison, saving an untouched box would rename the record to its translation.
  // If the stored name S is shown as T, a box still holding T gives S, while a box changed to U
  // gives U.
  const std::string typed = kavo::ToGbk(edit->text());
  return typed == kavo::ShownUserGroupName(shownRecord) ? std::string(shownRecord) : typed;
}

}  // namespace

CSettingUserInfoDlg::CSettingUserInfoDlg(QWidget* parent) : QWidget(parent) {
  setObjectName("CSettingUserInfoDlg");
  m_imgBack = kavo::ui::LoadImageFile(GetProgramPath() + "Images/Pagebk.jpg");
  m_pResMsgDlg = new CResMsgDlg(this);
  // Must come before the calls below: Combo and Edit return null until the controls are in
  // m_ctrls.
  BuildControls();
  FillRoleCombo();
  FillGroupCombo();
  Edit(IDC_EDIT_SUBTITLE)->setText(kavo::FromGbk(g_strDispInfo));
}

// The pixel layout is the page's own: four sections down the left of the area.
void CSettingUserInfoDlg::BuildControls() {
  // Two label and field pairs side by side: x2 = 15 + 125 = 140, x3 = 140 + 180 + 30 = 350, x4 =
  // 350 + 125 = 475, and the width is 475 + 180 + 15 = 670.
  const int x1 = 15, x2 = x1 + kLabelW, x3 = x2 + kFieldW + 30, x4 = x3 + kLabelW;
  const int width = x4 + kFieldW + 15;

  QWidget* group = Section(this, 1076, 650, QRect(10, 10, width, 100), m_ctrls);
  Label(group, 651, x1, 25);
  TextEdit(group, IDC_EDIT_GROUP, x2, 25, m_ctrls);
  Label(group, 652, x3, 25);
  Field<QComboBox>(group, IDC_COMBO_ROLE, x4, 25, m_ctrls);
  Button(group, IDC_BTN_GROUP_ADD, 655, x2, 60, m_ctrls);
  Button(group, IDC_BTN_GROUP_MODIFY, 653, x2 + 110, 60, m_ctrls);
  Button(group, IDC_BTN_GROUP_DEL, 654, x2 + 220, 60, m_ctrls);

  QWidget* user = Section(this, 1077, 656, QRect(10, 120, width, 135), m_ctrls);
  Label(user, 657, x1, 25);
  TextEdit(user, IDC_EDIT_USER, x2, 25, m_ctrls);
  Label(user, 658, x3, 25);
  Field<QComboBox>(user, IDC_COMBO_GROUP, x4, 25, m_ctrls);
  Label(user, 659, x1, 60);
  TextEdit(user, IDC_EDIT_PASSWORD, x2, 60, m_ctrls)->setEchoMode(QLineEdit::Password);
  Label(user, 660, x3, 60);
  TextEdit(user, IDC_EDIT_CONFIRM, x4, 60, m_ctrls)->setEchoMode(QLineEdit::Password);
  Button(user, IDC_BTN_USER_ADD, 663, x2, 95, m_ctrls);
  Button(user, IDC_BTN_USER_MODIFY, 661, x2 + 110, 95, m_ctrls);
  Button(user, IDC_BTN_USER_DEL, 662, x2 + 220, 95, m_ctrls);

  QWidget* role = Section(this, 1078, 664, QRect(10, 265, width, 160), m_ctrls);
  Label(role, 665, x1, 25);
  TextEdit(role, IDC_EDIT_ROLE, x2, 25, m_ctrls);
  Label(role, 666, x1, 58);
  int i = 0;
  for (const RightBox& r : kRightBoxes) {  // two rows of three
    auto* box = kavo::ui::MakeCtrl<QCheckBox>(role, r.id, m_ctrls);
    box->setText(LoadString(r.text));
    box->setAttribute(Qt::WA_TranslucentBackground);
    // The remainder picks the column and the quotient the row. Box 4 lands in column 1, row 1, at
    // x = 140 + 170 = 310 and y = 55 + 27 = 82.
    box->setGeometry(x2 + (i % 3) * 170, 55 + (i / 3) * 27, 165, kRowH);
    ++i;
  }
  Button(role, IDC_BTN_ROLE_ADD, 675, x2, 120, m_ctrls);
  Button(role, IDC_BTN_ROLE_MODIFY, 673, x2 + 110, 120, m_ctrls);
  Button(role, IDC_BTN_ROLE_DEL, 674, x2 + 220, 120, m_ctrls);

  QWidget* subtitle = Section(this, 1353, 720, QRect(10, 435, width, 100), m_ctrls);
  auto* label = new CTransparentStatic(subtitle);
  label->SetTextW(LoadString(721));
  label->setGeometry(x1, 28, kLabelW, kRowH - 4);
  // Made directly, not through TextEdit, so it gets neither the usual field width nor the
  // kEditChars limit.
  auto* text = kavo::ui::MakeCtrl<QLineEdit>(subtitle, IDC_EDIT_SUBTITLE, m_ctrls);
  text->setGeometry(x2, 25, width - x2 - 20, kRowH);
  Button(subtitle, IDC_BTN_SUBTITLE_SAVE, 722, x2, 60, m_ctrls);

  const std::pair<int, void (CSettingUserInfoDlg::*)()> handlers[] = {
      {IDC_BTN_GROUP_ADD, &CSettingUserInfoDlg::OnBnClickedBtnGroupAdd},
      {IDC_BTN_GROUP_DEL, &CSettingUserInfoDlg::OnBnClickedBtnGroupDel},
      {IDC_BTN_GROUP_MODIFY, &CSettingUserInfoDlg::OnBnClickedBtnGroupModify},
      {IDC_BTN_USER_ADD, &CSettingUserInfoDlg::OnBnClickedBtnUserAdd},
      {IDC_BTN_USER_DEL, &CSettingUserInfoDlg::OnBnClickedBtnUserDel},
      {IDC_BTN_USER_MODIFY, &CSettingUserInfoDlg::OnBnClickedBtnUserModify},
      {IDC_BTN_ROLE_ADD, &CSettingUserInfoDlg::OnBnClickedBtnRoleAdd},
      {IDC_BTN_ROLE_DEL, &CSettingUserInfoDlg::OnBnClickedBtnRoleDel},
      {IDC_BTN_ROLE_MODIFY, &CSettingUserInfoDlg::OnBnClickedBtnRoleModify},
      {IDC_BTN_SUBTITLE_SAVE, &CSettingUserInfoDlg::OnBnClickedBtnSubtitleSave},
  };
  // Runs after all sections are built, because m_ctrls[id] would quietly add a null entry for a
  // button that does not exist yet. The cast is unchecked, so each id in the table must belong to
  // a CGdipButton. The handler is copied into h because a structured binding cannot be captured by
  // name before C++20.
  for (const auto& [id, handler] : handlers)
    connect(static_cast<CGdipButton*>(m_ctrls[id]), &QAbstractButton::clicked, this,
            [this, h = handler] { (this->*h)(); });
}

// Returns null for an unknown id and, unlike operator[], adds nothing to the map.
QWidget* CSettingUserInfoDlg::Ctrl(int id) const {
  auto it = m_ctrls.find(id);
  return it == m_ctrls.end() ? nullptr : it->second;
}
// The cast is unchecked here and in Combo: the id must belong to a control of that type, and
// callers use the result without a null test.
QLineEdit* CSettingUserInfoDlg::Edit(int id) const { return static_cast<QLineEdit*>(Ctrl(id)); }
QComboBox* CSettingUserInfoDlg::Combo(int id) const { return static_cast<QComboBox*>(Ctrl(id)); }
// Reads a field in the form the records use. The combos give the stored name kept as item data, or
// an empty string when nothing is selected. The group and role name boxes go through TypedName, so
// their result also depends on the record last shown; other boxes are simply converted.
std::string CSettingUserInfoDlg::Gbk(int id) const {
  if (id == IDC_COMBO_ROLE || id == IDC_COMBO_GROUP) return Combo(id)->currentData().toByteArray().toStdString();
  if (id == IDC_EDIT_GROUP) return TypedName(Edit(id), m_oGroupInfo.GroupName);
  if (id == IDC_EDIT_ROLE) return TypedName(Edit(id), m_oRoleInfo.RoleName);
  return kavo::ToGbk(Edit(id)->text());
}

// Rebuilds the list and selects the first item, or none if there are no roles; the earlier choice
// is lost. Call it after g_lstRoleInfo has changed, or the combo offers outdated names.
void CSettingUserInfoDlg::FillRoleCombo() {
  QComboBox* combo = Combo(IDC_COMBO_ROLE);
  combo->clear();
  for (const RoleInfo& r : g_lstRoleInfo) AddStoredName(combo, r.RoleName);
  combo->setCurrentIndex(combo->count() ? 0 : -1);
}

void CSettingUserInfoDlg::FillGroupCombo() {
  QComboBox* combo = Combo(IDC_COMBO_GROUP);
  combo->clear();
  for (const UserGroupInfo& g : g_lstUserGroupInfo) AddStoredName(combo, g.GroupName);
  combo->setCurrentIndex(combo->count() ? 0 : -1);
}

useradmin::Rights CSettingUserInfoDlg::CheckedRights() const {
  useradmin::Rights rights;
  // Writes exactly 0 or 1, while SetCheckedRights ticks a box for any value but 0. A stored 2
  // would therefore show as ticked and be read back as 1.
  for (const RightBox& r : kRightBoxes) rights.*r.right = static_cast<QCheckBox*>(Ctrl(r.id))->isChecked() ? 1 : 0;
  return rights;
}

void CSettingUserInfoDlg::SetCheckedRights(const useradmin::Rights& rights) {
  for (const RightBox& r : kRightBoxes) static_cast<QCheckBox*>(Ctrl(r.id))->setChecked(rights.*r.right != 0);
}

void CSettingUserInfoDlg::Message(int id) {
  m_nLastMessage = id;
  m_pResMsgDlg->ShowMessage(LoadString(id), CResMsgDlg::kTypeInfo, 0);
}

// The common end of the group, user and role handlers. A refusal is shown but not saved, and a
// cancelled question shows nothing at all. Handlers that clear fields after a deletion use the
// result to leave them alone when nothing was deleted.
bool CSettingUserInfoDlg::Finish(int msg) {
  if (msg == 0) return false;  // the question was answered with Cancel
  Message(msg);
  if (!useradmin::IsSuccess(msg)) return false;
  SaveUserInfo();
  return true;
}

// --- What the trees show.

void CSettingUserInfoDlg::ShowUserInfo(const UserInfo* user) {
  // A null pointer shows an empty record. The page keeps a copy rather than the pointer, so the
  // name to modify is still known after the lists have changed.
  m_oUserInfo = user ? *user : UserInfo{};
  Edit(IDC_EDIT_USER)->setText(kavo::FromGbk(m_oUserInfo.UserName));
  SelectText(Combo(IDC_COMBO_GROUP), m_oUserInfo.GroupName);
  // Masked, and setText leaves both boxes unmodified: untouched they keep the stored digest.
  Edit(IDC_EDIT_PASSWORD)->setText(kavo::FromGbk(m_oUserInfo.Password));
  Edit(IDC_EDIT_CONFIRM)->setText(kavo::FromGbk(m_oUserInfo.Password));
  // The administrator's name and group are locked, but the password boxes stay usable. The state
  // is set both ways, so showing another user unlocks the fields again.
  const bool admin = useradmin::IsAdminUser(m_oUserInfo.UserName);
  Ctrl(IDC_EDIT_USER)->setEnabled(!admin);
  Ctrl(IDC_COMBO_GROUP)->setEnabled(!admin);
}

void CSettingUserInfoDlg::ShowGroupInfo(const UserGroupInfo* group) {
  m_oGroupInfo = group ? *group : UserGroupInfo{};
  Edit(IDC_EDIT_GROUP)->setText(kavo::FromGbk(kavo::ShownUserGroupName(m_oGroupInfo.GroupName)));
  SelectText(Combo(IDC_COMBO_ROLE), m_oGroupInfo.RoleName);
  // The group is also chosen in the user section and the user boxes are emptied, which leaves the
  // form ready for adding a user to this group.
  SelectText(Combo(IDC_COMBO_GROUP), m_oGroupInfo.GroupName);
  for (int id : {IDC_EDIT_USER, IDC_EDIT_PASSWORD, IDC_EDIT_CONFIRM}) Edit(id)->clear();
  // ShowUserInfo may have locked these two for the administrator.
  Ctrl(IDC_EDIT_USER)->setEnabled(true);
  Ctrl(IDC_COMBO_GROUP)->setEnabled(true);
  // Built-in groups can be neither modified nor deleted from here; Add stays enabled, since it
  // works on the name in the box.
  const bool builtin = useradmin::IsBuiltinGroup(m_oGroupInfo.GroupName);
  Ctrl(IDC_BTN_GROUP_MODIFY)->setEnabled(!builtin);
  Ctrl(IDC_BTN_GROUP_DEL)->setEnabled(!builtin);
}

void CSettingUserInfoDlg::ShowRoleInfo(const RoleInfo* role) {
  m_oRoleInfo = role ? *role : RoleInfo{};
  Edit(IDC_EDIT_ROLE)->setText(kavo::FromGbk(kavo::ShownUserGroupName(m_oRoleInfo.RoleName)));
  // Unlike the name, the rights come from the record through RightsOf, and each showing overwrites
  // all the boxes, including unsaved ticks.
  SetCheckedRights(useradmin::RightsOf(m_oRoleInfo));
  const bool builtin = useradmin::IsBuiltinRole(m_oRoleInfo.RoleName);
  Ctrl(IDC_BTN_ROLE_MODIFY)->setEnabled(!builtin);
  Ctrl(IDC_BTN_ROLE_DEL)->setEnabled(!builtin);
}

// --- Groups.

namespace {
// Builds the callback through which UserAdmin can ask a question in the middle of a removal
// without knowing about windows. It receives the string id of the question and returns true only
// for OK. It holds the bare parent pointer, so it must not outlive the page.
useradmin::Confirm AskContinue(QWidget* parent) {
  return [parent](int textId) {
    kavo::MsgBoxRequest request;
    request.parent = parent;
    request.caption = QStringLiteral("Kavo");
    request.text = LoadString(textId);
    request.buttons = kavo::MsgBoxButtons::OkCancel;
    return kavo::AskUser(request) == kavo::MsgBoxAnswer::Ok;
  };
}
}  // namespace

void CSettingUserInfoDlg::OnBnClickedBtnGroupAdd() {
  // Trimmed once and used for both calls, so that FindGroup looks for the very name given to
  // AddGroup.
  const std::string name = useradmin::Trim(Gbk(IDC_EDIT_GROUP));
  const int msg = m_admin.AddGroup(name, Gbk(IDC_COMBO_ROLE));
  if (msg != useradmin::kGroupAdded) return (void)Finish(msg);
  // The result is used without a null test; this relies on the group being in the list once
  // kGroupAdded has come back.
  m_oGroupInfo = *m_admin.FindGroup(name);
  FillGroupCombo();
  SettingsHost().RefreshUserTree();
  Finish(msg);
}

void CSettingUserInfoDlg::OnBnClickedBtnGroupDel() {
  // Removes the group named in the box, not the one in m_oGroupInfo. Cancelling the question gives
  // 0, which skips the block below and makes Finish silent.
  const int msg = m_admin.RemoveGroup(Gbk(IDC_EDIT_GROUP), AskContinue(this));
  if (msg == useradmin::kGroupRemoved) {
    Edit(IDC_EDIT_GROUP)->clear();
    Combo(IDC_COMBO_ROLE)->setCurrentIndex(Combo(IDC_COMBO_ROLE)->count() ? 0 : -1);
    FillGroupCombo();
    SettingsHost().RefreshUserTree();
  }
  Finish(msg);
}

void CSettingUserInfoDlg::OnBnClickedBtnGroupModify() {
  // The first argument is the name as it was when the group was shown, the second the name now in
  // the box. Both are needed to find the record and rename it.
  const int msg = m_admin.ModifyGroup(m_oGroupInfo.GroupName, Gbk(IDC_EDIT_GROUP), Gbk(IDC_COMBO_ROLE));
  if (msg == useradmin::kGroupModified) {
    FillGroupCombo();
    SettingsHost().RefreshUserTree();
  }
  Finish(msg);
}

// --- Users.

void CSettingUserInfoDlg::OnBnClickedBtnUserAdd() {
  useradmin::UserForm form{Gbk(IDC_EDIT_USER), Gbk(IDC_EDIT_PASSWORD), Gbk(IDC_EDIT_CONFIRM), Gbk(IDC_COMBO_GROUP)};
  const int msg = m_admin.AddUser(form);
  if (msg == useradmin::kUserAdded) {
    // The box may hold blanks around the name, so the lookup uses the trimmed form.
    m_oUserInfo = *m_admin.FindUser(useradmin::Trim(form.name));
    SettingsHost().RefreshUserTree();
  }
  Finish(msg);
}

void CSettingUserInfoDlg::OnBnClickedBtnUserDel() {
  const int msg = m_admin.RemoveUser(Gbk(IDC_EDIT_USER));
  if (msg == useradmin::kUserRemoved) SettingsHost().RefreshUserTree();
  // The fields are emptied only after a removal that took place; after a refusal the entry stays
  // for correction.
  if (!Finish(msg)) return;
  for (int id : {IDC_EDIT_USER, IDC_EDIT_PASSWORD, IDC_EDIT_CONFIRM}) Edit(id)->clear();
  Combo(IDC_COMBO_GROUP)->setCurrentIndex(Combo(IDC_COMBO_GROUP)->count() ? 0 : -1);
}

void CSettingUserInfoDlg::OnBnClickedBtnUserModify() {
  useradmin::UserForm form{Gbk(IDC_EDIT_USER), Gbk(IDC_EDIT_PASSWORD), Gbk(IDC_EDIT_CONFIRM), Gbk(IDC_COMBO_GROUP)};
  // setText resets the modified flag, so it is set only when the user has edited a box. This tells
  // ModifyUser whether the boxes hold a new password or still the digest that ShowUserInfo put
  // there.
  form.passwordTyped = Edit(IDC_EDIT_PASSWORD)->isModified() || Edit(IDC_EDIT_CONFIRM)->isModified();
  const int msg = m_admin.ModifyUser(m_oUserInfo.UserName, form, g_szCurUserName);
  if (msg == useradmin::kUserModified) {
    // The page goes on showing the user under its new name.
    m_oUserInfo = *m_admin.FindUser(useradmin::Trim(form.name));
    SettingsHost().RefreshUserTree();
  }
  Finish(msg);
}

// --- Roles.

void CSettingUserInfoDlg::OnBnClickedBtnRoleAdd() {
  const std::string name = useradmin::Trim(Gbk(IDC_EDIT_ROLE));
  const int msg = m_admin.AddRole(name, CheckedRights());
  if (msg == useradmin::kRoleAdded) {
    // From here on the page treats the new role as the one shown, so Gbk compares the name box
    // with it and a following Modify starts from its name.
    m_oRoleInfo = *m_admin.FindRole(name);
    FillRoleCombo();
    SettingsHost().RefreshRoleTree();
  }
  Finish(msg);
}

void CSettingUserInfoDlg::OnBnClickedBtnRoleDel() {
  const int msg = m_admin.RemoveRole(Gbk(IDC_EDIT_ROLE), AskContinue(this));
  if (msg == useradmin::kRoleRemoved) {
    // Groups refer to roles by name, so the user tree and the group combo are rebuilt along with
    // the role lists.
    SettingsHost().RefreshUserTree();
    FillGroupCombo();
    FillRoleCombo();
    SettingsHost().RefreshRoleTree();
  }
  if (!Finish(msg)) return;
  Edit(IDC_EDIT_ROLE)->clear();
  // Sets the boxes to the values of a fresh Rights object.
  SetCheckedRights({});
}

void CSettingUserInfoDlg::OnBnClickedBtnRoleModify() {
  // All six rights are sent as ticked now, not just those that changed since the role was shown.
  const int msg = m_admin.ModifyRole(m_oRoleInfo.RoleName, Gbk(IDC_EDIT_ROLE), CheckedRights());
  if (msg == useradmin::kRoleModified) {
    FillRoleCombo();
    SettingsHost().RefreshRoleTree();
    SettingsHost().RefreshUserTree();  // the user records name the role
  }
  Finish(msg);
}

void CSettingUserInfoDlg::OnBnClickedBtnSubtitleSave() {
  // The subtitle does not go through UserAdmin: there is no check, an empty text is passed on too,
  // and the success message always follows. The host gets the text before the user file is saved.
  SettingsHost().SetMarqueeText(Gbk(IDC_EDIT_SUBTITLE));
  SaveUserInfo();
  Message(723);
}

void CSettingUserInfoDlg::paintEvent(QPaintEvent*) {
  if (m_imgBack.isNull()) return;
  QPainter p(this);
  // Stretches the picture over the whole page whatever its size. If the image could not be loaded,
  // the test above leaves the normal background.
  p.drawImage(rect(), m_imgBack);
}
