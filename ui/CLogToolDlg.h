#pragma once
// The main window's log tool bar: three buttons (debug, operation and remote
// log) that nothing reacts to. The main window keeps it hidden.
#include <QWidget>

class CLogToolDlg : public QWidget {
  Q_OBJECT
 public:
  enum { IDD = 141 };
  explicit CLogToolDlg(QWidget* parent = nullptr);
};
