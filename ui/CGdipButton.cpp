/*
 * Draws a picture button and tracks the pointer over it. LoadImageRes stores the picture and drops
 * the old hot face; the next paint rebuilds that through BuildFaces. Enter and move events lead to
 * OnMouseHover, leave events to OnMouseLeave, and both set the caption colour and hover flag that
 * paintEvent reads. Caption, tip and reader name all pass through NameForScreenReaders, so the
 * accessible name follows them.
 */
#include "CGdipButton.h"

#include <QEnterEvent>
#include <QPainter>

#include <algorithm>

#include "DrawText.h"
#include "SkinFiles.h"
#include "SkinTheme.h"
#include "WinStyles.h"
#include "sys/TextCodec.h"

namespace {
constexpr COLORREF kHoverCaption = RGB(247, 113, 33);
constexpr int kTipShowMs = 20000;  // how long a shown tooltip stays up
}  // namespace

CGdipButton::CGdipButton(QWidget* parent) : QAbstractButton(parent) { setMouseTracking(true); }

CGdipButton::~CGdipButton() = default;

QImage CGdipButton::MakeHotFace(const QImage& image) {
  // ARGB32 gives one QRgb per pixel, which the cast of the scan line relies on. The loop changes
  // this copy and leaves the source image alone.
  QImage hot = image.convertToFormat(QImage::Format_ARGB32);
  // A channel of 100 becomes 105 + 12.75, rounded to 118; 240 would reach 265 and is capped at
  // 255.
  auto lift = [](int c) { return std::min(255, qRound(c * 1.05 + 0.05 * 255)); };
  for (int y = 0; y < hot.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(hot.scanLine(y));
    for (int x = 0; x < hot.width(); ++x) {
      const QRgb c = line[x];
      line[x] = qRgba(lift(qRed(c)), lift(qGreen(c)), lift(qBlue(c)), qAlpha(c));
    }
  }
  return hot;
}

BOOL CGdipButton::LoadImageRes(UINT id, const char* type) {
  m_imgFace = kavo::ui::LoadResourceImage(id, type);
  if (!m_imgFace.isNull()) m_imgFace = m_imgFace.convertToFormat(QImage::Format_ARGB32);
  m_imgHot = QImage();
  m_bFacesBuilt = FALSE;
  // Tells a failed load from no load at all: paintEvent draws the plain face after a failure and
  // no face before the first load.
  m_bLoadFailed = m_imgFace.isNull();
  update();
  return m_imgFace.isNull() ? FALSE : TRUE;
}

void CGdipButton::CopyParentBackground(QPainter*) {}

void CGdipButton::BuildFaces() {
  if (m_bFacesBuilt || m_imgFace.isNull()) return;
  m_imgHot = MakeHotFace(m_imgFace);
  m_bFacesBuilt = TRUE;
}

namespace {
// A face drawn at its own size; a captioned button made wider than its
// picture for a longer caption stretches the picture's middle and keeps
// its rounded ends.
void DrawFace(QPainter& p, const QImage& face, QPoint at, int width, bool stretch) {
  if (!stretch || width <= face.width()) return p.drawImage(at, face);
  // The ends are 6 pixels wide, or a third of a narrow picture. A 60 pixel face on a 100 pixel
  // button keeps 6 at either end and stretches the middle 48 to 88.
  const int cap = std::min(6, face.width() / 3);
  const int h = face.height();
  p.drawImage(QRect(at.x(), at.y(), cap, h), face, QRect(0, 0, cap, h));
  p.drawImage(QRect(at.x() + cap, at.y(), width - 2 * cap, h), face, QRect(cap, 0, face.width() - 2 * cap, h));
  p.drawImage(QRect(at.x() + width - cap, at.y(), cap, h), face, QRect(face.width() - cap, 0, cap, h));
}
}  // namespace

void CGdipButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const bool pressed = isDown();
  if (!m_imgFace.isNull()) {
    BuildFaces();
    const bool stretch = m_bShowCaption;
    // The face starts one pixel in, so its width is one less to end at the button's right edge.
    if (pressed) DrawFace(p, m_imgFace, QPoint(1, 1), width() - 1, stretch);
    else DrawFace(p, m_bHover ? m_imgHot : m_imgFace, QPoint(0, 0), width(), stretch);
  } else if (m_bLoadFailed) {
    kavo::ui::DrawPlainFace(p, rect(), m_bHover, pressed);
  }
  if (m_bShowCaption) {
    p.setFont(font());
    p.setPen(kavo::ui::FromColorref(m_crCaption));
    using namespace kavo::ui;
    DrawTextFormatted(p, rect(), m_strCaption, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
  }
}

void CGdipButton::SetCaption(const QString& caption) {
  m_strCaption = caption;
  m_bShowCaption = TRUE;
  NameForScreenReaders();
  update();  // a caption that changes while shown (Start/Stop Download) is seen at once
}

// A screen reader (and a test that finds controls as one does) reads the
// caption, or the tip of a picture-only button.
void CGdipButton::NameForScreenReaders() {
  // A name set by SetReaderName wins, then a caption that is shown and not empty, then the tip.
  if (!m_strReaderName.isEmpty()) setAccessibleName(m_strReaderName);
  else setAccessibleName(m_bShowCaption && !m_strCaption.isEmpty() ? m_strCaption : TipText());
}

void CGdipButton::SetReaderName(const QString& name) {
  m_strReaderName = name;
  NameForScreenReaders();
}

void CGdipButton::SetCaptionA(const std::string& caption) { SetCaption(kavo::FromGbk(caption)); }

void CGdipButton::SetCaptionColor(COLORREF color) {
  m_crCaption = color;
  // OnMouseHover and OnMouseLeave leave the colour alone while this is set. Any other colour lasts
  // until the pointer next enters.
  m_bSelected = color == kHoverCaption;
}

void CGdipButton::SetTipText(const QString& text, BOOL activate) { UpdateTip(kavo::ToGbk(text), activate); }

void CGdipButton::UpdateTip(const std::string& text, BOOL activate) {
  if (text.empty()) return;
  m_strTip = text;
  m_bTipActive = activate != FALSE;
  setToolTip(m_bTipActive ? kavo::FromGbk(m_strTip) : QString());
  setToolTipDuration(kTipShowMs);
  NameForScreenReaders();
}

QString CGdipButton::TipText() const { return kavo::FromGbk(m_strTip); }

void CGdipButton::OnMouseMove() {
  // An enter event and the moves after it count as one visit; OnMouseLeave clears the flag for the
  // next.
  if (m_bTracking) return;
  m_bTracking = TRUE;
  OnMouseHover();
}

void CGdipButton::OnMouseHover() {
  if (!m_bSelected) m_crCaption = kHoverCaption;
  m_bHover = TRUE;
  update();
  // The tooltip is made afresh on every visit, active again.
  setToolTip(QString());
  // UpdateTip returns early on an empty text, so a button without a tip stays marked inactive.
  m_bTipActive = false;
  UpdateTip(m_strTip, TRUE);
}

void CGdipButton::OnMouseLeave() {
  if (!m_bSelected) m_crCaption = 0;
  m_bTracking = FALSE;
  m_bHover = FALSE;
  update();
}

void CGdipButton::enterEvent(QEnterEvent* event) {
  OnMouseMove();
  QAbstractButton::enterEvent(event);
}

void CGdipButton::leaveEvent(QEvent* event) {
  OnMouseLeave();
  QAbstractButton::leaveEvent(event);
}

void CGdipButton::mouseMoveEvent(QMouseEvent* event) {
  OnMouseMove();
  QAbstractButton::mouseMoveEvent(event);
}

QSize CGdipButton::sizeHint() const { return m_imgFace.isNull() ? QSize(75, 23) : m_imgFace.size(); }
