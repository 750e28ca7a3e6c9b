#pragma once
// The splash window shown from start until the main window is up.
#include <QWidget>

#include "sys/PreTranslate.h"

class CSplashDlg : public QWidget, public IPreTranslate {
 public:
  CSplashDlg();
  void SetStatusText(const QString& text);
  PreTranslateResult PreTranslateMessage(QObject* receiver, QEvent* event) override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString m_strStatus;
};

extern CSplashDlg* g_pSplashDlg;
