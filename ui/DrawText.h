#pragma once
// Text drawn with the dialogs' text format flags (DT_* of WinStyles.h) in
// the painter's current font and pen: alignment, single line with vertical
// centring, word breaks, ellipses, mnemonic prefix and clipping.
#include <QString>

#include "sys/WinTypes.h"

class QPainter;
class QRect;

namespace kavo::ui {

// The Qt text flags for a text format.
int QtTextFlags(UINT format);

void DrawTextFormatted(QPainter& p, const QRect& rect, const QString& text, UINT format);

}  // namespace kavo::ui
