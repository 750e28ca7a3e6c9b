#pragma once
// The placeholder window of a stand-in configuration library and the call
// log both stand-ins keep.
#include <QPointer>
#include <QWidget>

#include <string>

namespace cfgstub {

// "configuration of <address>:<port> for <user>" on the host's face colour.
class StubWindow : public QWidget {
 public:
  StubWindow(QWidget* parent, const QString& library, const QString& address, int port, const QString& user);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString m_library, m_text;
};

// Appends "Name(arg,arg)" to the log; Calls() joins them with '\n'.
void Record(const std::string& call);
const char* Calls();
// What the next opening call returns instead of its own value (0 unset).
void SetNextResult(long value);
// Takes the value set, or `normal` when none was set.
long TakeResult(long normal);

}  // namespace cfgstub
