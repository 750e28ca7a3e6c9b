#pragma once
// The one colour scheme of the program's skin: a dark console for a
// monitoring room, light key caps where the dialogs draw black captions,
// and the orange (RGB 247, 113, 33) that marks the chosen button. The skin
// generator draws the image files with these colours and helpers, and the
// controls use the same helpers when an image cannot be loaded, so a missing
// file still leaves a face that matches the rest.
#include <QColor>
#include <QPalette>
#include <QRect>

#include "sys/WinTypes.h"

class QPainter;

namespace kavo::ui {

// 0x00BBGGRR <-> QColor, the only place the byte order is spelt out.
QColor FromColorref(COLORREF c);
COLORREF ToColorref(const QColor& c);

namespace skin {
// Surfaces, darkest first.
inline const QColor kBackground{0x12, 0x16, 0x1c};
inline const QColor kPanel{0x1a, 0x20, 0x28};
inline const QColor kRaised{0x23, 0x2b, 0x35};
inline const QColor kLine{0x2e, 0x38, 0x44};
inline const QColor kLineLight{0x44, 0x50, 0x5e};
// Texts and glyphs on the dark surfaces.
inline const QColor kText{0xd6, 0xdc, 0xe4};
inline const QColor kTextDim{0x86, 0x92, 0xa0};
inline const QColor kGlyph{0xc4, 0xcc, 0xd6};
// States.
inline const QColor kAccent{247, 113, 33};  // the "selected" caption colour 0x2171F7
inline const QColor kOnline{0x34, 0xc2, 0x7a};
inline const QColor kAlarm{0xe5, 0x48, 0x4d};
inline const QColor kInView{0x3d, 0x9b, 0xff};
inline const QColor kWarning{0xf2, 0xb2, 0x33};
// Key caps (faces that carry a black caption).
inline const QColor kCapTop{0xd5, 0xdc, 0xe4};
inline const QColor kCapBottom{0xb0, 0xba, 0xc6};
inline const QColor kCapBorder{0x6f, 0x7b, 0x8a};
inline const QColor kCapShine{0xf1, 0xf4, 0xf7};
}  // namespace skin

enum class CapTone {
  Light,  // carries a black caption
  Dark,   // the chosen one of a row of buttons; carries the orange caption
};

// A rounded key cap filling rect.
void DrawKeycap(QPainter& p, const QRectF& rect, CapTone tone);

// The face drawn when a button's image cannot be had: a light key cap,
// brighter under the pointer and moved one pixel right and down while pressed
// (the same three looks an image face has).
void DrawPlainFace(QPainter& p, const QRect& rect, bool hot, bool pressed);

// A check box of the skin filling rect: a dark well, or the accent with a
// check mark when checked.
void DrawCheckBox(QPainter& p, const QRect& rect, bool checked);
// A radio button's circle in the skin's look, with its dot when chosen.
void DrawRadioMark(QPainter& p, const QRect& rect, bool checked, const QColor& ground = skin::kPanel);
// The box alone, on whatever lies behind it (the check boxes of the dialogs).
void DrawCheckMark(QPainter& p, const QRect& rect, bool checked, const QColor& ground = skin::kPanel);

// `wanted`, made lighter or darker as far as needed for its text to read on
// `background` (contrast of 4.5 to 1 at least); unchanged when it already does.
QColor ReadableTextColor(const QColor& wanted, const QColor& background);
// The contrast ratio of two colours (1 to 21).
double ContrastRatio(const QColor& a, const QColor& b);

// The palette of the skin: the system colours of the dialogs (window and
// text, list background, 3-D shadow and highlight) in the dark scheme.
QPalette SkinPalette();

// Puts the skin on the application: the Fusion style with the dialogs'
// tooltip delay (2 s before a tooltip shows), the skin's palette and the
// dialogs' font (Arial 9 pt).
void ApplySkin();

}  // namespace kavo::ui
