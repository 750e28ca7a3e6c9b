/*
 * Lets the user change one folder path, which lives in three places: the text in the edit, the GBK
 * copy in m_path, and the login entry's SavePath. Browse changes only the edit. Save trims and
 * checks that text before it writes the login entry, the user file, m_path and the host.
 * RefillPathEdit goes the other way and puts m_path back, which drops a choice that was not saved.
 */
#include "settings/CSettingSavePath.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include <cstring>

#include "core/GlobalLists.h"
#include "core/Settings.h"
#include "core/UserInfoFile.h"
#include "settings/ISettingsHost.h"
#include "sys/DlgItems.h"
#include "sys/StringTable.h"
#include "sys/TextCodec.h"
#include "ui/CResMsgDlg.h"
#include "ui/CTGroupBox.h"
#include "ui/CTransparentStatic.h"
#include "ui/FilePickers.h"

namespace {

// Text of blanks alone gives an empty string, which Save refuses. For "  ab " the first kept index
// is 2 and the last is 3, so 3 - 2 + 1 = 2 characters are copied. Working on single bytes suits
// GBK, whose second bytes are never blanks.
std::string Trimmed(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

QPushButton* Button(QWidget* parent, int id, UINT caption, const QRect& place) {
  auto* b = new QPushButton(LoadString(caption), parent);
  kavo::SetDlgCtrlID(b, id);
  b->setObjectName(QString::number(id));
  b->setGeometry(place);
  return b;
}

}  // namespace

CSettingSavePath::CSettingSavePath(QWidget* parent)
    : QWidget(parent), m_edit(new QLineEdit(this)), m_pResMsgDlg(new CResMsgDlg(this)) {
  setObjectName("CSettingSavePath");
  hide();  // shown by its tab
  auto* group = new CTGroupBox(this);
  group->setTitle(LoadString(950));
  group->setGeometry(10, 5, 560, 130);
  auto* label = new CTransparentStatic(this);
  label->SetTextW(LoadString(951));
  kavo::SetDlgCtrlID(label, IDC_LABEL);
  label->setGeometry(25, 30, 500, 20);
  kavo::SetDlgCtrlID(m_edit, IDC_EDIT_PATH);
  m_edit->setObjectName(QString::number(IDC_EDIT_PATH));
  // Read-only stops typing but not setText, so a new path can only come from the folder picker.
  m_edit->setReadOnly(true);
  m_edit->setGeometry(25, 55, 430, 24);
  auto* browse = Button(this, IDC_BTN_BROWSE, 952, QRect(465, 55, 90, 24));
  auto* save = Button(this, IDC_BTN_SAVE, 953, QRect(365, 95, 90, 26));
  auto* cancel = Button(this, IDC_BTN_CANCEL, 954, QRect(465, 95, 90, 26));
  connect(browse, &QPushButton::clicked, this, [this] { OnBnClickedBtnBrowse(); });
  connect(save, &QPushButton::clicked, this, [this] { OnBnClickedBtnSave(); });
  connect(cancel, &QPushButton::clicked, this, [this] { OnBnClickedBtnCancel(); });
  // Without a login entry m_path stays empty, and so does the edit.
  if (const LoginInfo* login = CurrentLoginInfo()) m_path = login->SavePath;
  RefillPathEdit();
}

void CSettingSavePath::RefillPathEdit() { m_edit->setText(kavo::FromGbk(m_path)); }

void CSettingSavePath::OnBnClickedBtnBrowse() {
  const QString chosen = kavo::ui::Pick({kavo::ui::PickRequest::Folder, this, LoadString(955), {}});
  // An empty answer keeps the text as it is. m_path does not change before Save.
  if (!chosen.isEmpty()) m_edit->setText(chosen);
}

void CSettingSavePath::OnBnClickedBtnSave() {
  const std::string path = Trimmed(kavo::ToGbk(m_edit->text()));
  if (path.empty()) {
    Message(956);
    return;
  }
  if (LoginInfo* login = CurrentLoginInfo()) {
    // A longer path would be stored cut off: recordings would go elsewhere.
    if (path.size() >= sizeof login->SavePath) {
      Message(9352);
      return;
    }
    kavo::CopyField(login->SavePath, path);
    SaveUserInfo();
  }
  // Reached without a login entry as well: the path is then held and passed to the host, but not
  // written to the user file.
  m_path = path;
  SettingsHost().SetReplaySavePath(g_nLanguage == 1 ? 1 : 0, m_path);
  Message(723);
}

void CSettingSavePath::OnBnClickedBtnCancel() { m_edit->clear(); }

void CSettingSavePath::Message(int stringId) {
  m_lastMessage = stringId;
  m_pResMsgDlg->ShowMessage(LoadString(UINT(stringId)), CResMsgDlg::kTypeInfo, 0);
}

void CSettingSavePath::keyPressEvent(QKeyEvent* e) {
  const int k = e->key();
  // Returning without the base call leaves the event accepted, so these keys do not travel on to
  // the parent dialog.
  if (k == Qt::Key_Escape || k == Qt::Key_Return || k == Qt::Key_Enter) return;
  QWidget::keyPressEvent(e);
}
