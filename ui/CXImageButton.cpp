/*
 * Keeps a picture path and a caption and draws both at paint time, picture first; without a path
 * only the caption is drawn, over whatever lies beneath.
 */
#include "CXImageButton.h"

#include <QPainter>

#include "DrawText.h"
#include "SkinTheme.h"
#include "WinStyles.h"

CXImageButton::CXImageButton(QWidget* parent) : QAbstractButton(parent) {}

BOOL CXImageButton::SetImageFile(const std::string& path, const char*) {
  // Only the path is stored here, so TRUE does not tell whether the picture can be read;
  // paintEvent finds that out.
  m_strImage = path;
  update();
  return TRUE;
}

void CXImageButton::SetCaption(const QString& caption) {
  m_strCaption = caption;
  // Stays on from the first call, even for an empty caption.
  m_bShowCaption = TRUE;
  setAccessibleName(caption);  // what a screen reader reads
  update();
}

void CXImageButton::SetTextColor(COLORREF color) { m_crText = color; }

QFont CXImageButton::CaptionFont() {
  QFont caption(QStringLiteral("Arial"));
  caption.setPointSize(11);
  return caption;
}

void CXImageButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (!m_strImage.empty()) {
    // A named picture that cannot be read leaves a plain face, not a hole.
    if (!m_gdi.DrawImageFile(m_strImage, rect(), &p)) kavo::ui::DrawPlainFace(p, rect(), false, false);
  }
  if (m_bShowCaption) {
    p.setFont(CaptionFont());
    p.setPen(kavo::ui::FromColorref(m_crText));
    using namespace kavo::ui;
    DrawTextFormatted(p, rect(), m_strCaption, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
  }
}
