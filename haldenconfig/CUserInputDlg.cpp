/*
 * Builds the common frame of the pop-ups and switches it between two states: inputs visible, or a
 * message with the acknowledge button. Controls passed through Input are the ones that ShowInputs
 * toggles, so a control left unregistered stays visible behind the message.
 */
#include "haldenconfig/CUserInputDlg.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "haldenconfig/CUserConfigDlg.h"
#include "haldenconfig/HaldenPalette.h"
#include "haldenconfig/HaldenStrings.h"
#include "sys/TextCodec.h"

namespace halden {

CUserInputDlg::CUserInputDlg(CUserConfigDlg* page, int dialogId, const QString& caption, int messageId,
                             int acknowledgeId)
    : QWidget(page, Qt::Dialog), m_page(page), m_message(new QLabel(this)), m_acknowledge(new QPushButton(this)) {
  // Closing destroys the dialog and its child controls, so a pointer kept elsewhere must notice
  // that, as the user page's QPointers do.
  setAttribute(Qt::WA_DeleteOnClose);
  NameByControlId(this, dialogId);
  ApplyLibraryBackground(this);
  setWindowTitle(caption);
  setFixedSize(300, 230);
  NameByControlId(m_message, messageId);
  m_message->hide();
  NameByControlId(m_acknowledge, acknowledgeId);
  m_acknowledge->setText(LoadStr(4002));
  m_acknowledge->setGeometry(110, 90, 80, 26);
  m_acknowledge->hide();
  // ShowInputs also hides this button but does not touch the message line, which is therefore
  // hidden separately.
  connect(m_acknowledge, &QPushButton::clicked, this, [this] {
    ShowInputs(true);
    m_message->hide();
  });
}

QComboBox* CUserInputDlg::StatusList(int id) {
  auto* list = Input(new QComboBox(this));
  NameByControlId(list, id);
  // The order matters to whoever reads the index: 0 is disabled and 1 enabled.
  list->addItems({LoadStr(1010), LoadStr(1009)});
  list->setGeometry(110, 143, 170, 24);
  return list;
}

void CUserInputDlg::ConfirmAndCancel(int confirmId, const QString& confirmText, int cancelId,
                                     std::function<void()> confirm) {
  auto* ok = Input(new QPushButton(confirmText, this));
  NameByControlId(ok, confirmId);
  ok->setGeometry(60, 185, 80, 26);
  auto* cancel = Input(new QPushButton(LoadStr(2325), this));
  NameByControlId(cancel, cancelId);
  cancel->setGeometry(160, 185, 80, 26);
  // Confirming does not close the dialog by itself; that is left to the callback.
  connect(ok, &QPushButton::clicked, this, std::move(confirm));
  connect(cancel, &QPushButton::clicked, this, &QWidget::close);
}

void CUserInputDlg::ShowInputs(bool show) {
  for (QWidget* w : m_inputs) w->setVisible(show);
  m_acknowledge->setVisible(!show);
}

void CUserInputDlg::ShowMessage(const QString& text, int width) {
  ShowInputs(false);
  m_message->setGeometry(20, 50, width, 20);
  m_message->setText(text);
  m_message->show();
}

kavo::SecretString CUserInputDlg::TypedPassword(const QLineEdit& edit) {
  std::string gbk = kavo::ToGbk(edit.text());
  // The plain copy is wiped when the function returns, after the secret string has been built from
  // it.
  const kavo::WipeOnExit wipe(gbk);
  return kavo::SecretString(gbk);
}

}  // namespace halden
