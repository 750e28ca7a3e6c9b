/*
 * Paints a framed placeholder with a title and its class name, and passes reported calls to the
 * settings host as "Class::method" text.
 */
#include "settings/StandInPages.h"

#include <QPainter>

#include "settings/ISettingsHost.h"
#include "sys/StringTable.h"

// Only the className pointer is kept, so the text must outlive the page.
StandInPage::StandInPage(QWidget* parent, const char* className, UINT titleId)
    : QWidget(parent), m_className(className), m_titleId(titleId) {
  setObjectName(className);
  hide();
}

void StandInPage::Report(const char* method) const {
  SettingsHost().StandInCall(std::string(m_className) + "::" + method);
}

void StandInPage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().window());
  p.setPen(palette().color(QPalette::WindowText));
  p.drawRect(rect().adjusted(0, 0, -1, -1));
  // Moving both edges by 20 shifts the centred text without squeezing it.
  p.drawText(rect().adjusted(0, -20, 0, -20), Qt::AlignCenter, LoadString(m_titleId));
  p.drawText(rect().adjusted(0, 20, 0, 20), Qt::AlignCenter,
             QStringLiteral("(%1: this page is not built yet)").arg(QString::fromLatin1(m_className)));
}
