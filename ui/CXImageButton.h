#pragma once
// The page tab bar's buttons: a picture file stretched over the whole button
// and a centred caption in Arial 11 pt. The owner swaps the picture to show
// which tab is chosen; the button itself has no pressed or hot look.
#include <QAbstractButton>
#include <QFont>

#include <string>

#include "CGdiManger.h"
#include "sys/WinTypes.h"

class CXImageButton : public QAbstractButton {
  Q_OBJECT
 public:
  explicit CXImageButton(QWidget* parent = nullptr);

  // Stores the picture's full path (GBK) and repaints; the type is not used.
  BOOL SetImageFile(const std::string& path, const char* type = "PNG");
  // Caption drawing on, repainted at once.
  void SetCaption(const QString& caption);
  // Caption colour; no repaint.
  void SetTextColor(COLORREF color);

  const std::string& ImageFile() const { return m_strImage; }
  QString Caption() const { return m_bShowCaption ? m_strCaption : QString(); }
  // The font every tab caption is drawn in.
  static QFont CaptionFont();
  COLORREF TextColor() const { return m_crText; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  CGdiManger m_gdi;
  std::string m_strImage;
  BOOL m_bShowCaption = FALSE;
  QString m_strCaption;
  COLORREF m_crText = 0;
};
