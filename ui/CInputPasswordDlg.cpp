/*
 * Asks for two texts and mirrors them into two caller buffers. The constructor creates the
 * controls, and OnInitDialog fills in the texts, lays out, limits the edits, empties the buffers
 * and then connects the mirrors. DoModal merely runs the prepared box.
 */
#include "CInputPasswordDlg.h"

#include <QLabel>
#include <QLineEdit>

#include <algorithm>

#include "DlgHelpers.h"
#include "WinStyles.h"
#include "core/Settings.h"
#include "sys/DlgItems.h"
#include "sys/StringTable.h"
#include "sys/TextCodec.h"

namespace {
enum {
  IDC_PROMPT = 1486,
  IDC_USER_LABEL = 1487,
  IDC_USER = 1049,
  IDC_PASSWORD_LABEL = 1485,
  IDC_PASSWORD = 1048,
};
enum { IDS_ENTER_PASSWORD = 1523, IDS_ENTER_USER = 1525 };

// Mirrors an edit into a caller's buffer on every change.
void MirrorInto(QLineEdit* edit, char* buffer, size_t size) {
  // An edit without a usable buffer gets no mirror; its text can then be read through the edit
  // itself.
  if (!buffer || size == 0) return;
  // The connection holds the raw pointer and size, so the buffer must stay valid as long as the
  // edit exists.
  QObject::connect(edit, &QLineEdit::textChanged, edit,
                   [buffer, size](const QString& text) { kavo::CopyText(buffer, size, kavo::ToGbk(text)); });
}

}  // namespace

CInputPasswordDlg::CInputPasswordDlg(const QString& prompt, char* pszUser, size_t userSize, char* pszPassword,
                                     size_t passwordSize, QWidget* parent)
    : QDialog(parent),
      m_strPrompt(prompt),
      m_pszUser(pszUser),
      m_nUserSize(userSize),
      m_pszPassword(pszPassword),
      m_nPasswordSize(passwordSize) {
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  m_pPrompt = new QLabel(this);
  m_pPrompt->setTextFormat(Qt::PlainText);
  m_pPrompt->setWordWrap(true);
  m_pUserLabel = new QLabel(this);
  m_pUser = new QLineEdit(this);
  m_pPasswordLabel = new QLabel(this);
  m_pPassword = new QLineEdit(this);
  m_pPassword->setEchoMode(QLineEdit::Password);
  kavo::SetDlgCtrlID(m_pPrompt, IDC_PROMPT);
  kavo::SetDlgCtrlID(m_pUserLabel, IDC_USER_LABEL);
  kavo::SetDlgCtrlID(m_pUser, IDC_USER);
  kavo::SetDlgCtrlID(m_pPasswordLabel, IDC_PASSWORD_LABEL);
  kavo::SetDlgCtrlID(m_pPassword, IDC_PASSWORD);
  OnInitDialog();
}

void CInputPasswordDlg::OnInitDialog() {
  setWindowTitle(kavo::FromGbk(g_strTitle));
  m_pPasswordLabel->setText(LoadString(IDS_ENTER_PASSWORD));
  m_pUserLabel->setText(LoadString(IDS_ENTER_USER));
  m_pPrompt->setText(m_strPrompt);
  // Layout measures the label texts, so it has to come after they are set.
  Layout();
  kavo::ui::LimitEdit(m_pUser, kMaxChars, m_nUserSize);
  kavo::ui::LimitEdit(m_pPassword, kMaxChars, m_nPasswordSize);
  // The edits start empty, and so do the buffers that mirror them.
  if (m_pszUser) kavo::CopyText(m_pszUser, m_nUserSize, "");
  if (m_pszPassword) kavo::CopyText(m_pszPassword, m_nPasswordSize, "");
  // An edit nobody touches sends no textChanged. The buffers are therefore emptied above rather
  // than left to the mirrors, or old contents would survive an OK without typing.
  MirrorInto(m_pUser, m_pszUser, m_nUserSize);
  MirrorInto(m_pPassword, m_pszPassword, m_nPasswordSize);
  m_pUser->setFocus();
}

// The labels take the width their texts need in the chosen language.
void CInputPasswordDlg::Layout() {
  const QFontMetrics fm = fontMetrics();
  // Labels 60 and 80 pixels wide give a label column of 88, edits starting at 104 and a box 104 +
  // 200 + 16 = 320 wide.
  const int labelW = std::max(fm.horizontalAdvance(m_pUserLabel->text()),
                              fm.horizontalAdvance(m_pPasswordLabel->text())) +
                     8;
  const int editX = 16 + labelW, editW = 200;
  setFixedSize(editX + editW + 16, 170);
  m_pPrompt->setGeometry(16, 10, width() - 32, 34);
  m_pUserLabel->setGeometry(16, 52, labelW, 24);
  m_pUser->setGeometry(editX, 52, editW, 24);
  m_pPasswordLabel->setGeometry(16, 86, labelW, 24);
  m_pPassword->setGeometry(editX, 86, editW, 24);
  kavo::ui::AddOkCancel(this, 128, 16);
}

int CInputPasswordDlg::DoModal() { return exec(); }

// Closing the box by Escape or its frame also ends exec with IDCANCEL.
void CInputPasswordDlg::reject() { done(kavo::ui::IDCANCEL); }
