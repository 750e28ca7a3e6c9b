#pragma once
// A label that draws only its text, so the panel's picture shows through.
// Alignment, vertical centring, word breaks, ellipses and the & prefix
// follow the static-control style bits it carries (WinStyles.h, SS_*).
#include <QLabel>

#include <string>

#include "sys/WinTypes.h"

class CTransparentStatic : public QLabel {
  Q_OBJECT
 public:
  explicit CTransparentStatic(QWidget* parent = nullptr, DWORD style = 0);

  void SetTextW(const QString& text);
  void SetText(const std::string& text);  // GBK
  // Paints the text now.
  void DrawTransparentText();

  void SetStyle(DWORD style);
  DWORD GetStyle() const { return m_dwStyle; }

  // The text format (DT_*) a style draws with.
  static UINT TextFormat(DWORD style);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  DWORD m_dwStyle;
};
