// The login dialog's pictures: one per interface language (its title in
// that language) and one for the verify and unlock form.
#include <QFont>
#include <QRadialGradient>

#include "SkinCanvas.h"
#include "ui/SkinTheme.h"

namespace skingen {
namespace {

using namespace kavo::ui::skin;

// The size shared by all login pictures. Heights in the title and padlock code are fixed numbers
// chosen above the card, which starts at y = 96.
constexpr int kW = 480;
constexpr int kH = 300;

QImage LoginGround() {
  QImage img = NewImage(kW, kH);
  QPainter p(&img);
  Smooth(p);
  QLinearGradient g(0, 0, 0, kH);
  g.setColorAt(0, QColor(0x1e, 0x25, 0x2f));
  g.setColorAt(1, QColor(0x12, 0x16, 0x1c));
  p.fillRect(img.rect(), g);
  // The glow is centred on the middle of the top edge with a radius of 384, fading from a weak
  // orange to nothing, so it tints the ground without hiding the gradient.
  QRadialGradient glow(QPointF(kW / 2.0, 0), kW * 0.8);
  glow.setColorAt(0, QColor(247, 113, 33, 34));
  glow.setColorAt(1, QColor(0, 0, 0, 0));
  p.fillRect(img.rect(), glow);
  // The form's card: where the account and password rows sit.
  QRectF card(40, 96, kW - 80, kH - 128);
  p.setPen(QPen(kLine, 1));
  p.setBrush(QColor(255, 255, 255, 8));
  p.drawRoundedRect(card, 8, 8);
  p.setPen(QPen(kAccent, 2));
  p.drawLine(QPointF(kW / 2.0 - 30, 96), QPointF(kW / 2.0 + 30, 96));
  return img;
}

// Both lines are centred across the full width and end at y = 82, clear of the card. The caption's
// font has Chinese characters, which two of the captions need.
void Title(QPainter& p, const QString& product, const QString& caption) {
  QFont big(QStringLiteral("Liberation Sans"));
  big.setPixelSize(30);
  big.setWeight(QFont::DemiBold);
  p.setFont(big);
  p.setPen(kText);
  p.drawText(QRect(0, 18, kW, 40), Qt::AlignHCenter | Qt::AlignVCenter, product);
  QFont small(QStringLiteral("WenQuanYi Micro Hei"));
  small.setPixelSize(14);
  p.setFont(small);
  p.setPen(kTextDim);
  p.drawText(QRect(0, 58, kW, 24), Qt::AlignHCenter | Qt::AlignVCenter, caption);
}

QImage LanguagePicture(const QString& caption) {
  QImage img = LoginGround();
  QPainter p(&img);
  Smooth(p);
  Title(p, QStringLiteral("Kavo"), caption);
  return img;
}

QImage VerifyPicture() {
  QImage img = LoginGround();
  QPainter p(&img);
  Smooth(p);
  // A padlock instead of words: the same picture serves every language.
  const QPointF c(kW / 2.0, 52);
  p.setPen(GlyphPen(kGlyph, 3));
  p.setBrush(Qt::NoBrush);
  // The half circle's centre is at c.y - 16, where the legs take over and run down to the body's
  // top edge at c.y - 8. Change one and the others must follow.
  p.drawArc(QRectF(c.x() - 11, c.y() - 28, 22, 24), 0, 180 * 16);
  p.drawLine(QPointF(c.x() - 11, c.y() - 16), QPointF(c.x() - 11, c.y() - 8));
  p.drawLine(QPointF(c.x() + 11, c.y() - 16), QPointF(c.x() + 11, c.y() - 8));
  p.setPen(Qt::NoPen);
  p.setBrush(kAccent);
  p.drawRoundedRect(QRectF(c.x() - 17, c.y() - 8, 34, 26), 4, 4);
  p.setBrush(QColor(0x1a, 0x20, 0x28));
  p.drawEllipse(QPointF(c.x(), c.y() + 3), 3.5, 3.5);
  return img;
}

}  // namespace

void WriteLoginPictures(SkinWriter& out) {
  const struct {
    const char* file;
    const char* caption;
  } languages[] = {
      {"Login_ch.jpg", "用户登录"},        {"Login_en.jpg", "User Login"},       {"Login_tc.jpg", "使用者登入"},
      {"Login_rus.jpg", "Вход в систему"}, {"Login_tk.jpg", "Kullanıcı Girişi"},
  };
  // The table holds UTF-8 text, hence fromUtf8 for names and captions. Results of Save are not
  // checked here, as the writer keeps any failure for Ok().
  for (const auto& l : languages)
    out.Save(QString::fromUtf8(l.file), LanguagePicture(QString::fromUtf8(l.caption)), "JPG", 92);
  out.Save("LoginOut.jpg", VerifyPicture(), "JPG", 92);
}

}  // namespace skingen
