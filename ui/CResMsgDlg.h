#pragma once
// The program's own message box: a modeless, topmost window that sizes
// itself to its text and shows OK alone (type 2) or OK and Cancel (type 9,
// the confirmation to stop all previews). Showing a message never waits:
// the call returns at once, OK or Cancel only hides the box, and OK on the
// confirmation runs the stop-all action afterwards. A reply to what the
// operator did replaces the reply shown; a notice the program raises by
// itself (ShowNotice) is kept with those not answered yet, newest first,
// each with its time, so that a burst of them reads as one list.
//
// Unattended runs answer the box through the dialog service
// (sys/DialogService.h): when the process answers its boxes itself (a
// handler or a fallback installed), each message is handed to it and its
// answer presses OK or Cancel right after the call returned, as an operator
// would.
#include <QDialog>
#include <QRect>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "sys/WinTypes.h"

class QLabel;
class QPushButton;

// Where the parts of the box go for a text of extent W x H.
struct MsgBoxGeometry {
  QRect box;   // (0, 0, W + 70, H + 96)
  QRect text;  // (10, 10, W + 50, H + 10)
  QRect ok;
  QRect cancel;  // empty when Cancel is hidden
};
MsgBoxGeometry MsgBoxLayout(int W, int H, int type);

class CResMsgDlg : public QDialog {
  Q_OBJECT
 public:
  enum { IDD = 209, kTypeInfo = 2, kTypeStopAll = 9 };

  explicit CResMsgDlg(QWidget* parent = nullptr);

  // text in UTF-16; the third argument is always 0 and not read.
  void ShowMessage(const QString& text, int type = kTypeInfo, int third = 0);
  // text in the program's narrow text (GBK), measured with its real extents.
  void ShowMessageA(const std::string& text, int type = kTypeInfo, int third = 0);
  // A notice of the program's own (a recording stopped, a disk missing):
  // added to those shown, never replacing one the operator has not read.
  void ShowNotice(const QString& text);

  void OnBnClickedOk();
  void OnBnClickedCancel();

  // What OK on the stop-all confirmation does (the main window sets the
  // video toolbar's stop-all); shared by every box of the program.
  static void SetStopAllAction(std::function<void()> action);

  BOOL IsStopAllPending() const { return m_bStopAllOnOk; }
  QString Text() const;

  // Esc and the close box only hide the box.
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void Show(const QString& text, bool realWidths, int type);
  void ShowReply(const QString& text, bool realWidths, int type);
  QString Composed() const;
  void AnswerUnattended(const QString& text, int type);

  int m_bStopAllOnOk = 0;
  // The notices shown, newest first: the time each came, its text; and the
  // reply shown above them, with its time.
  std::vector<std::pair<QString, QString>> m_notices;
  QString m_reply, m_replyTime;
  static constexpr size_t kMaxListedNotices = 12;
  unsigned m_nShown = 0;  // counts messages, so a late answer never hits a newer one
  QLabel* m_pText;
  QPushButton* m_pOk;
  QPushButton* m_pCancel;
};
