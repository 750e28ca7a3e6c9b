/*
 * Paints a labelled placeholder widget and keeps two pieces of shared state behind one mutex: a
 * text log of calls and a one-shot result override. An entry point records its call and may then
 * take the result, which has to be set beforehand.
 */
#include "tools/cfgstubs/StubWindow.h"

#include <QPainter>

#include <mutex>

namespace cfgstub {

namespace {
std::mutex g_mutex;
std::string g_calls;
long g_nextResult = 0;
}  // namespace

StubWindow::StubWindow(QWidget* parent, const QString& library, const QString& address, int port, const QString& user)
    : QWidget(parent), m_library(library) {
  setObjectName(library + "Window");
  m_text = QStringLiteral("configuration of %1:%2 for %3").arg(address).arg(port).arg(user);
  setAttribute(Qt::WA_DeleteOnClose);
}

void StubWindow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(230, 229, 227));
  p.setPen(QColor(90, 90, 90));
  p.drawRect(rect().adjusted(0, 0, -1, -1));
  QFont f = font();
  f.setBold(true);
  p.setFont(f);
  p.drawText(rect().adjusted(10, 10, -10, -10), Qt::AlignHCenter | Qt::AlignTop, m_library);
  p.setFont(font());
  p.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, m_text);
}

void Record(const std::string& call) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // The size is tested before appending, so the last entry may run past 1 MiB; later ones are
  // dropped.
  if (g_calls.size() < (1u << 20)) g_calls += call + "\n";
}

const char* Calls() {
  std::lock_guard<std::mutex> lock(g_mutex);
  // Each thread gets its own copy, so the returned pointer survives Record() elsewhere and lasts
  // until this thread calls Calls() again.
  static thread_local std::string copy;
  copy = g_calls;
  return copy.c_str();
}

void SetNextResult(long value) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_nextResult = value;
}

long TakeResult(long normal) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // With 5 set and a normal value of 1, the first call returns 5 and the next one 1.
  const long r = g_nextResult ? g_nextResult : normal;
  g_nextResult = 0;
  return r;
}

}  // namespace cfgstub
