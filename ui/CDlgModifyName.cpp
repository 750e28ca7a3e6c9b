/*
 * Edits a name in the caller's own buffer. The constructor builds the controls, connects the edit
 * to OnEnChangeName and loads the current name. The object keeps the raw pointer, so the buffer
 * must outlive the dialog.
 */
#include "CDlgModifyName.h"

#include <QLineEdit>

#include <cstring>
#include <string>

#include "CTGroupBox.h"
#include "DlgHelpers.h"
#include "WinStyles.h"
#include "core/Settings.h"
#include "sys/DlgItems.h"
#include "sys/StringTable.h"
#include "sys/TextCodec.h"

namespace {
enum { IDC_NAME_EDIT = 1048, IDC_NAME_GROUP = 1430, IDS_NAME = 1482 };
}

CDlgModifyName::CDlgModifyName(char* pszName, size_t nameSize, QWidget* parent)
    : QDialog(parent), m_pszName(pszName), m_nNameSize(nameSize) {
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setFixedSize(300, 120);
  m_pGroup = new CTGroupBox(this);
  m_pGroup->setGeometry(12, 8, 276, 62);
  m_pEdit = new QLineEdit(this);
  m_pEdit->setGeometry(26, 32, 248, 24);
  kavo::ui::AddOkCancel(this, 82, 12);
  kavo::SetDlgCtrlID(m_pGroup, IDC_NAME_GROUP);
  kavo::SetDlgCtrlID(m_pEdit, IDC_NAME_EDIT);
  connect(m_pEdit, &QLineEdit::textChanged, this, &CDlgModifyName::OnEnChangeName);
  OnInitDialog();
}

void CDlgModifyName::OnInitDialog() {
  setWindowTitle(kavo::FromGbk(g_strTitle));
  m_pGroup->setTitle(LoadString(IDS_NAME));
  kavo::ui::LimitEdit(m_pEdit, kMaxChars, m_nNameSize);
  // strnlen stops at the buffer's end if no zero is found. The change signal is already connected,
  // so loading a name also writes it back through OnEnChangeName.
  if (m_pszName && m_nNameSize > 0)
    m_pEdit->setText(kavo::FromGbk(std::string(m_pszName, strnlen(m_pszName, m_nNameSize))));
  m_pEdit->setFocus();
}

void CDlgModifyName::reject() { done(kavo::ui::IDCANCEL); }

int CDlgModifyName::DoModal() {
  m_pEdit->setFocus();
  return exec();
}

void CDlgModifyName::OnEnChangeName() {
  // Without a buffer the box still works, but the text stays in the edit.
  if (m_pszName && m_nNameSize > 0) kavo::CopyText(m_pszName, m_nNameSize, kavo::ToGbk(m_pEdit->text()));
}
