/*
 * Builds the hidden configuration page with a bridge that has no document, and swallows the
 * closing keys.
 */
#include "settings/CSettingLongDlg.h"

#include <QKeyEvent>

#include "live/LiveControls.h"

CSettingLongDlg::CSettingLongDlg(QWidget* parent) : QWidget(parent) {
  setObjectName("CSettingLongDlg");
  hide();
  SetDocument(nullptr);
}

CSettingLongDlg::~CSettingLongDlg() = default;

void CSettingLongDlg::SetDocument(IHtmlDocument* doc) {
  // Replacing the bridge destroys the old one, so pointers taken from Bridge() end here; the
  // lambda reads g_pMirtelCtrl when called.
  m_bridge = std::make_unique<HtmlConfigBridge>(doc, [] { return g_pMirtelCtrl; });
}

// Esc, Enter and Alt+F4 never close the page.
void CSettingLongDlg::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape ||
      (key == Qt::Key_F4 && (event->modifiers() & Qt::AltModifier)))
    return event->accept();
  QWidget::keyPressEvent(event);
}
