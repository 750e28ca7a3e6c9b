/*
 * Paints skin controls and drawing helpers into images and judges them by the pixels that come
 * out, by their sizes and by the colours found at chosen points. The helper tests draw on a plain
 * canvas through a QPainter. The control tests put a widget on the fixture's window, set its
 * geometry and text, call ShowAndSettle and only then Grab, so that layout and first painting are
 * over before a pixel is read. Pure calculations, such as text formats and caption ends, are
 * called directly and compared with worked numbers. The slider tests also share one skin file on
 * disk, which has to be written before the slider is made.
 */
#include <gtest/gtest.h>

#include <QEvent>
#include <QPainter>

#include "UiTestSupport.h"
#include "sys/AppPaths.h"
#include "sys/TextCodec.h"
#include "tests/support/TestSupport.h"
#include "ui/CGdiManger.h"
#include "ui/CMemDC.h"
#include "ui/CSkinSlider.h"
#include "ui/CSkinStatic.h"
#include "ui/CTGroupBox.h"
#include "ui/CTransparentStatic.h"
#include "ui/WinStyles.h"

using namespace kavo::ui;
using namespace kavo::uitest;

namespace {

// Ground of the fixtures' windows and the default that InkBox compares with. A control that paints
// no ground of its own must let this colour through.
const QColor kGround(40, 80, 120);

// The extent of the pixels that differ from the ground.
QRect InkBox(const QImage& image, const QColor& ground = kGround, int tolerance = 40) {
  // Grows by uniting one-pixel rectangles. If no pixel differs, it stays a null QRect: top and
  // left 0, width and height 0.
  QRect box;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (ColorDistance(image.pixelColor(x, y), ground) > tolerance) box |= QRect(x, y, 1, 1);
  return box;
}

// Colour-coded row: each row in its own colour, so stretching shows.
QImage Stripes() {
  // The top row is red, red, green, green and the bottom row is all blue, so a sampled pixel tells
  // both the source column half and the source row.
  QImage img(4, 2, QImage::Format_ARGB32);
  img.setPixelColor(0, 0, Qt::red);
  img.setPixelColor(1, 0, Qt::red);
  img.setPixelColor(2, 0, Qt::green);
  img.setPixelColor(3, 0, Qt::green);
  for (int x = 0; x < 4; ++x) img.setPixelColor(x, 1, Qt::blue);
  return img;
}

// The stretch scales by ten: canvas (5, 2) comes from source (0, 0), red; (35, 2) from (3, 0),
// green; and (20, 17) from (2, 1), blue. The failing calls aim at the whole 40 x 40 canvas, so the
// white pixel at (20, 22), below the stretched picture, also shows that they painted nothing
// there.
TEST(GdiManger, StretchesOrDrawsAtOwnSizeAndSkipsWhatItCannotRead) {
  const std::string path = WriteImage("Images/stripes.png", Stripes());
  CGdiManger gdi;
  QImage canvas = Solid(40, 40, Qt::white);
  QPainter p(&canvas);
  EXPECT_TRUE(gdi.DrawImageFile(path, QRect(0, 0, 40, 20), &p));  // 4 x 2 onto 40 x 20: distorted
  EXPECT_TRUE(gdi.DrawImageFileAt(path, 10, 30, &p));
  EXPECT_FALSE(gdi.DrawImageFile(kavo::DataDir() + "Images/missing.png", QRect(0, 0, 40, 40), &p));
  kavo::test::WriteFile(kavo::DataDir() + "Images/broken.jpg", "JFIF but not really");
  EXPECT_FALSE(gdi.DrawImageFile(kavo::DataDir() + "Images/broken.jpg", QRect(0, 0, 40, 40), &p));
  EXPECT_FALSE(gdi.DrawImageFile(path, QRect(0, 0, 40, 40), nullptr));
  // Painting ends here, before the canvas is read.
  p.end();
  EXPECT_EQ(canvas.pixelColor(5, 2), QColor(Qt::red));
  EXPECT_EQ(canvas.pixelColor(35, 2), QColor(Qt::green));
  EXPECT_EQ(canvas.pixelColor(20, 17), QColor(Qt::blue));
  EXPECT_EQ(canvas.pixelColor(20, 22), QColor(Qt::white));
  // At its own size: four pixels wide, two high, nothing beyond.
  EXPECT_EQ(canvas.pixelColor(10, 30), QColor(Qt::red));
  EXPECT_EQ(canvas.pixelColor(13, 31), QColor(Qt::blue));
  // Drawn at (10, 30), the picture covers x 10 to 13 and y 30 to 31, so x 14 and y 32 are the
  // first pixels outside it.
  EXPECT_EQ(canvas.pixelColor(14, 30), QColor(Qt::white));
  EXPECT_EQ(canvas.pixelColor(10, 32), QColor(Qt::white));
}

// The file is created under its UTF-8 name but opened with the GBK bytes of the same two
// characters, C7 B0 and C3 C5. It is found only if the path is decoded from GBK first.
TEST(GdiManger, GbkPathWithChineseCharactersOpensTheFile) {
  WriteImage("Images/\xE5\x89\x8D\xE9\x97\xA8.png", Stripes());  // UTF-8 "前门"
  const std::string gbkPath = kavo::DataDir() + "Images/\xC7\xB0\xC3\xC5.png";
  CGdiManger gdi;
  QImage canvas = Solid(4, 2, Qt::white);
  QPainter p(&canvas);
  EXPECT_TRUE(gdi.DrawImageFileAt(gbkPath, 0, 0, &p));
  p.end();
  EXPECT_EQ(canvas.pixelColor(0, 0), QColor(Qt::red));
  EXPECT_EQ(CGdiManger::ToWide("\xC7\xB0\xC3\xC5"), QString::fromUtf8("前门"));
}

// The copy to the target happens when the CMemDC goes out of scope, hence the inner blocks. The
// painter has to stay active until both have closed, so p.end() comes after them. The first
// rectangle covers 5 to 14 in both directions, which leaves (4, 4) and (15, 15) white although the
// fill was larger.
TEST(MemDC, LandsOnTheTargetInOneCopy) {
  QImage target = Solid(20, 20, Qt::white);
  QPainter p(&target);
  {
    CMemDC mem(&p, QRect(5, 5, 10, 10));
    mem->fillRect(QRect(0, 0, 20, 20), Qt::red);            // drawn in target coordinates, clipped to its rect
    EXPECT_EQ(target.pixelColor(7, 7), QColor(Qt::white));  // nothing yet
  }
  {
    CMemDC mem(&p, QRect(0, 0, 4, 4), true);  // starts from the target's pixels
    // Fills only a quarter of the 4 x 4 rectangle. The rest, such as (3, 3), must come back as the
    // white it was taken over with.
    mem->fillRect(QRect(0, 0, 2, 2), Qt::blue);
  }
  p.end();
  EXPECT_EQ(target.pixelColor(7, 7), QColor(Qt::red));
  EXPECT_EQ(target.pixelColor(4, 4), QColor(Qt::white));
  EXPECT_EQ(target.pixelColor(15, 15), QColor(Qt::white));
  EXPECT_EQ(target.pixelColor(1, 1), QColor(Qt::blue));
  EXPECT_EQ(target.pixelColor(3, 3), QColor(Qt::white));
}

TEST(TransparentStatic, StyleBitsGiveTheTextFormat) {
  // Each row pairs a style with the exact format expected, so a surplus flag fails as well as a
  // lacking one. Word break is there by default and drops out for the single-line, no-wrap and
  // ellipsis styles. The last ellipsis row is the union of the two before it.
  struct {
    DWORD style;
    UINT format;
  } cases[] = {
      {0, DT_WORDBREAK},
      {SS_RIGHT, DT_RIGHT | DT_WORDBREAK},
      {SS_CENTER, DT_CENTER | DT_WORDBREAK},
      {SS_CENTERIMAGE, DT_VCENTER | DT_SINGLELINE},
      {SS_LEFTNOWORDWRAP, DT_LEFT},  // 0xC: left, no word break
      {SS_NOPREFIX, DT_NOPREFIX | DT_WORDBREAK},
      {SS_ENDELLIPSIS, DT_WORD_ELLIPSIS | DT_END_ELLIPSIS},
      {SS_PATHELLIPSIS, DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS},
      {SS_WORDELLIPSIS, DT_WORD_ELLIPSIS | DT_END_ELLIPSIS | DT_PATH_ELLIPSIS},
  };
  for (const auto& c : cases) EXPECT_EQ(CTransparentStatic::TextFormat(c.style), c.format) << std::hex << c.style;
}

// Gives each test a new window. The controls are made with new and get the window as parent, so
// the tests do not delete them.
class StaticTest : public ::testing::Test {
 protected:
  Window window{kGround, {300, 200}};
};

TEST_F(StaticTest, DrawsOnlyItsTextOverTheParent) {
  auto* label = new CTransparentStatic(&window);
  label->setGeometry(10, 10, 200, 60);
  label->SetText("\xD5\xCB\xBA\xC5");  // GBK "账号"
  ShowAndSettle(&window);
  const QImage shot = Grab(label);
  EXPECT_EQ(label->text(), QString::fromUtf8("账号"));
  // The last pixel of the 200 x 60 label, far from the short text at the top left, has to match
  // the window behind it.
  EXPECT_LE(ColorDistance(shot.pixelColor(199, 59), kGround), 1);  // no ground of its own
  const QRect ink = InkBox(shot);
  EXPECT_LT(ink.top(), 8);  // top left by default
  EXPECT_LT(ink.left(), 4);
}

TEST_F(StaticTest, CentreImageDrawsOneLineInTheMiddle) {
  auto* label = new CTransparentStatic(&window, SS_CENTERIMAGE);
  label->setGeometry(0, 0, 80, 60);
  // Too long for 80 pixels, so it would take several lines if word break were still on.
  label->SetTextW("first line second line third");
  ShowAndSettle(&window);
  const QRect ink = InkBox(Grab(label));
  EXPECT_NEAR(ink.center().y(), 30, 3);
  EXPECT_LT(ink.height(), label->fontMetrics().height() + 2);  // one line only
}

TEST_F(StaticTest, WordsBreakUnlessTheStyleSaysNot) {
  // The two labels differ only in style and stand apart, at x 0 to 69 and 100 to 169. The same
  // text in the same width then shows what the style alone does.
  auto* wrapping = new CTransparentStatic(&window);
  auto* single = new CTransparentStatic(&window, SS_LEFTNOWORDWRAP);
  wrapping->setGeometry(0, 0, 70, 100);
  single->setGeometry(100, 0, 70, 100);
  for (auto* l : {wrapping, single}) l->SetTextW("alpha beta gamma delta");
  ShowAndSettle(&window);
  const int line = wrapping->fontMetrics().height();
  EXPECT_GT(InkBox(Grab(wrapping)).height(), line * 2);
  EXPECT_LT(InkBox(Grab(single)).height(), line + 2);
}

// Unlike the transparent label, this one fills its own rectangle: two opposite corners must have
// exactly the pale green, not the window's colour.
TEST_F(StaticTest, SkinStaticKeepsItsPaleGreenGround) {
  auto* label = new CSkinStatic(&window);
  label->setGeometry(20, 20, 60, 20);
  label->setText("00:00");
  ShowAndSettle(&window);
  const QImage shot = Grab(label);
  EXPECT_EQ(shot.pixelColor(59, 19), QColor(248, 255, 248));
  EXPECT_EQ(shot.pixelColor(0, 0), QColor(248, 255, 248));
  EXPECT_GT(CountDiffering(shot, shot.rect(), QColor(248, 255, 248)), 5);  // the text
}

class GroupBoxTest : public ::testing::Test {
 protected:
  // Collects pixels close to the text colour instead of those that differ from the ground, because
  // the frame would otherwise count as caption. It therefore needs a text colour well apart from
  // both frame and ground. The result is in the box's own coordinates.
  QRect CaptionInk(CTGroupBox* box) {
    // The caption lies above the frame's top line, in the text colour.
    const QImage shot = Grab(box);
    const QColor text = box->palette().color(QPalette::Active, QPalette::WindowText);
    QRect ink;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x)
        if (ColorDistance(shot.pixelColor(x, y), text) < 60) ink |= QRect(x, y, 1, 1);
    return ink;
  }
  Window window{kGround, {300, 200}};
};

// The margin is 10 pixels on either side. For a width of 200 and a text of 50, right gives 200 -
// 10 = 190 and 190 - 50 = 140, left gives 10 and 60, and centre starts at (200 - 50) / 2 = 75. No
// alignment bit counts as left.
TEST_F(GroupBoxTest, CaptionPlacesByAlignment) {
  int le = 0, re = 0;
  CTGroupBox::CaptionEnds(BS_RIGHT, 200, 50, &le, &re);
  EXPECT_EQ(re, 190);
  EXPECT_EQ(le, 140);
  CTGroupBox::CaptionEnds(BS_LEFT, 200, 50, &le, &re);
  EXPECT_EQ(le, 10);
  EXPECT_EQ(re, 60);
  CTGroupBox::CaptionEnds(0, 200, 50, &le, &re);
  EXPECT_EQ(le, 10);
  CTGroupBox::CaptionEnds(BS_CENTER, 200, 50, &le, &re);
  EXPECT_EQ(le, 75);
  EXPECT_EQ(re, 125);
}

TEST_F(GroupBoxTest, RightCaptionEndsTenPixelsFromTheRight) {
  QPalette pal;
  // Yellow lies far from the window's blue ground, so CaptionInk can tell the letters apart.
  pal.setColor(QPalette::WindowText, Qt::yellow);
  auto* box = new CTGroupBox(&window, BS_RIGHT);
  box->setPalette(pal);
  box->setGeometry(10, 10, 220, 100);
  box->setTitle("Query");
  ShowAndSettle(&window);
  const QRect ink = CaptionInk(box);
  const int blank = box->fontMetrics().horizontalAdvance(' ');
  // The visible ink stops one blank short of the 10 pixel margin, as the caption's extent includes
  // a space after the text.
  EXPECT_NEAR(ink.right() + 1, 220 - 10 - blank, 2);
  EXPECT_LT(ink.bottom(), box->fontMetrics().height());
  // The frame's top line is not drawn under the caption.
  const QImage shot = Grab(box);
  // The frame's top line runs at half the font height, level with the middle of the caption. At x
  // 30 it is visible, far left of the right-aligned text.
  const int y = box->fontMetrics().height() / 2;
  EXPECT_LE(ColorDistance(shot.pixelColor(ink.left() + 2, y), kGround), 60);
  EXPECT_GT(ColorDistance(shot.pixelColor(30, y), kGround), 10);
}

TEST_F(GroupBoxTest, FlatFrameIsBlackAndDisabledCaptionIsEmbossed) {
  auto* flat = new CTGroupBox(&window, BS_FLAT);
  flat->setGeometry(0, 0, 120, 80);
  flat->setTitle("Net");
  ShowAndSettle(&window);
  const int y = flat->fontMetrics().height() / 2;
  QImage shot = Grab(flat);
  EXPECT_EQ(shot.pixelColor(0, 40), QColor(Qt::black));
  EXPECT_EQ(shot.pixelColor(100, y), QColor(Qt::black));

  // Taken before disabling, as the reference for both comparisons below.
  const QImage enabled = Grab(flat);
  flat->setEnabled(false);
  const QImage disabled = Grab(flat);
  EXPECT_NE(disabled, enabled);
  const QColor light = flat->palette().color(QPalette::Light);
  // Counts pixels that are light only in the disabled picture, so those already light when enabled
  // do not pass for embossing.
  int embossed = 0;
  for (int yy = 0; yy < flat->fontMetrics().height() + 2; ++yy)
    for (int x = 8; x < 60; ++x)
      if (ColorDistance(disabled.pixelColor(x, yy), light) < 20 &&
          ColorDistance(enabled.pixelColor(x, yy), light) >= 20)
        ++embossed;
  EXPECT_GT(embossed, 3);
}

class SliderTest : public ::testing::Test {
 protected:
  // Removes the skin so that the next test starts without one. The test for the standard slider
  // depends on that.
  void TearDown() override { std::remove((kavo::DataDir() + "Images/bar.bmp").c_str()); }
  // A 32 x 8 skin: column 0 red, 13 green, 23..31 blue, the rest grey.
  void WriteSkin(int width = 32) {
    // Both guards keep the writes inside a narrow picture. With a width of 20 the blue loop would
    // run from 23 to below 20, so it does nothing.
    QImage skin = Solid(width, 8, Qt::gray);
    for (int y = 0; y < 8; ++y) {
      skin.setPixelColor(0, y, Qt::red);
      if (width > 13) skin.setPixelColor(13, y, Qt::green);
      for (int x = 23; x < std::min(width, 32); ++x) skin.setPixelColor(x, y, Qt::blue);
    }
    WriteImage("Images/bar.bmp", skin, "BMP");
  }
  // A slider with the skin written above (or none).
  CSkinSlider* Slider() { return new CSkinSlider(&window, kavo::DataDir() + "Images/bar.bmp"); }
  Window window{kGround, {400, 100}};
};

TEST_F(SliderTest, SkinColumnsGoToChannelOutsideAndThumb) {
  WriteSkin();
  auto* slider = Slider();
  slider->setGeometry(0, 0, 300, 24);
  slider->setRange(0, 100);
  slider->setValue(50);
  ShowAndSettle(&window);
  ASSERT_TRUE(slider->HasSkin());
  const QImage shot = Grab(slider);
  const QRect channel = slider->ChannelRect(), thumb = slider->ThumbRect();
  ASSERT_FALSE(thumb.isEmpty());
  EXPECT_EQ(shot.pixelColor(thumb.center()), QColor(Qt::blue));
  // Picks a channel point well clear of the thumb, on the side chosen by where the thumb lies.
  // With its left edge at 152 the point is 76; with edges at 140 and 148 it is (148 + 300) / 2 =
  // 224.
  const int free = thumb.left() > 150 ? thumb.left() / 2 : (thumb.right() + 300) / 2;
  EXPECT_EQ(shot.pixelColor(free, 12), QColor(Qt::green));
  // The ends are checked only where the channel leaves a margin, since otherwise no outside column
  // is drawn there.
  if (channel.left() > 0) EXPECT_EQ(shot.pixelColor(0, 12), QColor(Qt::red));
  if (channel.left() + channel.width() < 300) EXPECT_EQ(shot.pixelColor(299, 12), QColor(Qt::red));
}

TEST_F(SliderTest, ShowThumbRepaintsOnlyOnAChange) {
  WriteSkin();
  auto* slider = Slider();
  slider->setGeometry(0, 0, 300, 24);
  slider->setValue(50);
  ShowAndSettle(&window);
  int paints = 0;
  struct Counter : QObject {
    int* n;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) ++*n;
      // Returning false passes the event on, so the slider still paints while being counted.
      return false;
    }
  } counter;
  counter.n = &paints;
  // Installed after the window has settled, so the first paints are not counted.
  slider->installEventFilter(&counter);
  EXPECT_EQ(slider->ShowThumb(FALSE), 0);
  // No event loop runs between the calls, so a paint that was merely scheduled would not have been
  // counted yet.
  EXPECT_EQ(paints, 1);  // at once, not later
  slider->ShowThumb(FALSE);
  EXPECT_EQ(paints, 1);
  slider->ShowThumb(TRUE);
  EXPECT_EQ(paints, 2);
  slider->removeEventFilter(&counter);
  EXPECT_EQ(Grab(slider).pixelColor(slider->ThumbRect().center()), QColor(Qt::blue));
  slider->ShowThumb(FALSE);
  EXPECT_NE(Grab(slider).pixelColor(slider->ThumbRect().center()), QColor(Qt::blue));
}

// Covers a missing file and one of 20 columns, which ends before the thumb's first column, 23.
// Both must report no skin, and the first must still draw something.
TEST_F(SliderTest, WithoutAUsableSkinItIsAStandardSlider) {
  auto* plain = Slider();
  EXPECT_FALSE(plain->HasSkin());
  WriteSkin(20);  // too narrow for the thumb columns
  auto* narrow = Slider();
  EXPECT_FALSE(narrow->HasSkin());
  plain->setGeometry(0, 0, 200, 24);
  ShowAndSettle(&window);
  EXPECT_GT(CountDiffering(Grab(plain), QRect(0, 0, 200, 24), kGround), 50);  // the style drew it
}

}  // namespace
