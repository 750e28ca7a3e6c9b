#pragma once
// What the add and edit dialogs share: a modeless pop-up of the user page,
// deleted when closed, whose input errors replace the inputs with a message
// line and an acknowledge button that brings the inputs back unchanged.
#include <QWidget>

#include <functional>
#include <vector>

#include "core/SecretMemory.h"

class QComboBox;
class QLineEdit;
class QLabel;
class QPushButton;

namespace halden {

class CUserConfigDlg;

class CUserInputDlg : public QWidget {
 public:
  CUserInputDlg(CUserConfigDlg* page, int dialogId, const QString& caption, int messageId, int acknowledgeId);

  // False: the inputs are hidden and the acknowledge button shown.
  void ShowInputs(bool show);
  // The message line at (20, 50), 20 pixels high and `width` wide.
  void ShowMessage(const QString& text, int width);
  QLabel* MessageLine() const { return m_message; }

 protected:
  // Registers a control that the message mode hides.
  template <typename W>
  W* Input(W* widget) {
    m_inputs.push_back(widget);
    return widget;
  }
  // The enabled-state list (disabled, enabled) under the edits.
  QComboBox* StatusList(int id);
  // The confirming button, whose click runs `confirm`, and Cancel, which
  // closes the dialog.
  void ConfirmAndCancel(int confirmId, const QString& confirmText, int cancelId, std::function<void()> confirm);
  // A password edit's text in the recorder's encoding, in secret memory.
  static kavo::SecretString TypedPassword(const QLineEdit& edit);
  CUserConfigDlg* m_page;

 private:
  std::vector<QWidget*> m_inputs;
  QLabel* m_message;
  QPushButton* m_acknowledge;
};

}  // namespace halden
