#pragma once
// The library's message box: a small window above all others, sized to its
// text and centred on its parent. It does not block; OK and Cancel only hide
// it. The last text shown stays readable for tests.
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

namespace halden {

class CResMsgDlg : public QWidget {
 public:
  explicit CResMsgDlg(QWidget* owner);

  // Shows the text; every caller passes type 2 (a notice with OK only).
  void ShowMsg(const QString& text, int type = 2);
  // The same, measured as a wide text is: characters times the average
  // character width, the font height per line.
  void ShowMsgW(const QString& text, int type = 2);
  const QString& LastText() const { return m_lastText; }
  int ShownCount() const { return m_shown; }

 private:
  void Present(const QString& text, int type, int width, int height);

  QLabel* m_text;
  QPushButton* m_ok;
  QPushButton* m_cancel;
  QString m_lastText;
  int m_shown = 0;
};

}  // namespace halden
