#pragma once
// The skinned push button of nearly every panel. Its look is one picture
// (a numbered resource, see SkinFiles.h) from which three faces are made:
// normal (the picture at its own size at the top-left corner, never
// stretched), pressed (the same moved one pixel right and down) and hot
// (brightened while the pointer rests on it). Transparent parts show the
// panel behind the button. A caption may be drawn over the face, in orange
// under the pointer, and a tooltip may be set. A disabled button looks the
// same as an enabled one.
#include <QAbstractButton>
#include <QImage>

#include <string>

#include "sys/WinTypes.h"

class CGdipButton : public QAbstractButton {
  Q_OBJECT
 public:
  explicit CGdipButton(QWidget* parent = nullptr);
  ~CGdipButton() override;

  // Loads the face picture of resource `id` ("PNG" is the type every caller
  // passes) and repaints. FALSE when the picture is missing or does not
  // decode: the button then shows a plain drawn face under its caption.
  BOOL LoadImageRes(UINT id, const char* type = "PNG");

  // The panel's background is composited under the button by the toolkit,
  // so there is nothing to copy; kept for the panels that call it.
  void CopyParentBackground(QPainter* dc);

  // Caption drawing on, repainted at once.
  void SetCaption(const QString& caption);
  void SetCaptionA(const std::string& caption);  // GBK
  // The orange 0x2171F7 also marks the button as chosen: it then keeps that
  // colour when the pointer leaves.
  void SetCaptionColor(COLORREF color);

  // An empty text changes nothing. activate FALSE switches the tooltip off
  // until the pointer next rests on the button.
  void SetTipText(const QString& text, BOOL activate = TRUE);
  void UpdateTip(const std::string& text, BOOL activate = TRUE);  // GBK
  // The name a screen reader reads, where it is neither the caption nor the
  // tip (a layout button reads its count, its tip says what it counts).
  void SetReaderName(const QString& name);

  // Pointer handlers of the button (also reached through the events).
  void OnMouseMove();
  void OnMouseHover();
  void OnMouseLeave();

  // State, for the panels and tests.
  COLORREF CaptionColor() const { return m_crCaption; }
  bool IsHover() const { return m_bHover; }
  bool IsTipActive() const { return m_bTipActive; }
  QString TipText() const;
  QString Caption() const { return m_strCaption; }
  bool ShowsCaption() const { return m_bShowCaption; }
  bool HasFace() const { return !m_imgFace.isNull(); }

  QSize sizeHint() const override;

  // The hot face of a picture: red, green and blue times 1.05 plus 5 % of
  // full scale, alpha unchanged.
  static QImage MakeHotFace(const QImage& image);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  void NameForScreenReaders();
  void BuildFaces();

  BOOL m_bFacesBuilt = FALSE;
  BOOL m_bHover = FALSE;
  BOOL m_bTracking = FALSE;
  BOOL m_bSelected = FALSE;
  BOOL m_bLoadFailed = FALSE;
  QImage m_imgFace;  // the loaded picture
  QImage m_imgHot;
  QString m_strCaption;
  QString m_strReaderName;
  COLORREF m_crCaption = 0;
  BOOL m_bShowCaption = FALSE;
  std::string m_strTip;  // GBK
  bool m_bTipActive = false;
};
