#pragma once
// What the container shows while its login to the recorder runs: that it
// connects, and a button that leaves. It covers the pages, which have
// nothing to show before the recorder answered.
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace halden {

class CConnectingView : public QWidget {
 public:
  // `leave` runs when the operator gives the login up.
  CConnectingView(QWidget* parent, std::function<void()> leave);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QLabel* m_text;
  QPushButton* m_leave;
};

}  // namespace halden
