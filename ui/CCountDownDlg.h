#pragma once
// The box shown while the main window searches the network for devices:
// "<text>...<n>s", counting down once a second. It ends by itself with IDOK
// when the count reaches 0 (after a short pause so the 0 can be read), and
// with IDCANCEL when the operator closes it first.
#include <QDialog>
#include <QString>

#include "sys/MsgTarget.h"

class QLabel;

class CCountDownDlg : public QDialog, public CMsgTarget {
  Q_OBJECT
 public:
  enum { IDD = 357 };
  explicit CCountDownDlg(QWidget* parent = nullptr);

  void SetSeconds(int n) { m_nSeconds = n; }
  int Seconds() const { return m_nSeconds; }
  // Runs the box; IDOK or IDCANCEL.
  int DoModal();
  QString Text() const;

  void OnTimer(UINT_PTR id) override;

 protected:
  void OnInitDialog();
  void reject() override;

 private:
  void ShowCount();

  QString m_strText;
  int m_nSeconds = 0;
  QLabel* m_pText;
};
