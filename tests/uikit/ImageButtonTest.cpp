/*
 * Checks two picture buttons by grabbing what they paint and sampling pixels against known
 * colours. The fixture writes a small face into the program folder before each test, puts a
 * CGdipButton on a window of one ground colour, and deletes the file afterwards, so a pixel can be
 * told to be face or ground. Pointer visits are simulated by sending enter and leave events
 * straight to the widget. CXImageButton is tested without the fixture: it stretches its picture
 * and has no hot or pressed look.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include <QEnterEvent>
#include <QSignalSpy>
#include <QTest>

#include "UiTestSupport.h"
#include "sys/AppPaths.h"
#include "tests/support/TestSupport.h"
#include "ui/CGdipButton.h"
#include "ui/CXImageButton.h"
#include "ui/SkinTheme.h"

using namespace kavo::uitest;

namespace {

// Faces the fixture writes into the program folder, which the test processes
// running at the same time share: each process has ids of its own.
const UINT kFaceId = 600000 + 2 * static_cast<UINT>(getpid() % 100000);
// Face ids advance by two per process number, which leaves the odd one free for the same process:
// a remainder of 5 gives 600010 and 600011.
const UINT kBrokenId = kFaceId + 1;
constexpr UINT kMissingId = 60999;  // exists nowhere

std::string FacePath(UINT id) { return "Images/res/" + std::to_string(id) + ".png"; }
const QColor kFace(100, 100, 100);
const QColor kGround(40, 80, 120);

// Sent directly to the widget, so the hot state does not depend on where the real pointer is.
void Hover(QWidget* w) {
  QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
  QCoreApplication::sendEvent(w, &enter);
}
void Leave(QWidget* w) {
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(w, &leave);
}

class GdipButtonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A 20 x 10 face: grey with a transparent last column.
    QImage face = Solid(20, 10, kFace);
    // Column 19 tests transparency inside the face, while x = 20 and beyond tests the area the
    // face does not reach.
    for (int y = 0; y < 10; ++y) face.setPixelColor(19, y, Qt::transparent);
    WriteShippedImage(FacePath(kFaceId), face);
    button = new CGdipButton(&window);
    button->setGeometry(10, 10, 30, 16);  // larger than its face
    ShowAndSettle(&window);
  }
  void TearDown() override {
    // Only one test writes the broken face; for the others std::remove just fails on the absent
    // file, which does no harm.
    for (UINT id : {kFaceId, kBrokenId}) std::remove((kavo::ProgramDir() + FacePath(id)).c_str());
  }
  Window window{kGround};
  CGdipButton* button = nullptr;
};

TEST_F(GdipButtonTest, NormalFaceAtItsOwnSizeOverTheBackground) {
  ASSERT_TRUE(button->LoadImageRes(kFaceId, "PNG"));
  QImage shot = Grab(button);
  EXPECT_LE(ColorDistance(shot.pixelColor(0, 0), kFace), 1);
  EXPECT_LE(ColorDistance(shot.pixelColor(18, 9), kFace), 1);
  EXPECT_LE(ColorDistance(shot.pixelColor(19, 5), kGround), 1);  // the transparent column
  EXPECT_LE(ColorDistance(shot.pixelColor(25, 5), kGround), 1);  // beyond the face: not stretched
  EXPECT_LE(ColorDistance(shot.pixelColor(5, 12), kGround), 1);
}

// The face moves right and down by one, so its opaque part covers x 1 to 19 and y 1 to 10. Point
// (19, 10) was (18, 9) in the normal state, and both (0, 0) and (19, 11) show the ground.
TEST_F(GdipButtonTest, PressedFaceIsMovedOnePixel) {
  button->LoadImageRes(kFaceId);
  button->setDown(true);
  QImage shot = Grab(button);
  EXPECT_LE(ColorDistance(shot.pixelColor(0, 0), kGround), 1);
  EXPECT_LE(ColorDistance(shot.pixelColor(1, 1), kFace), 1);
  EXPECT_LE(ColorDistance(shot.pixelColor(19, 10), kFace), 1);
  EXPECT_LE(ColorDistance(shot.pixelColor(19, 11), kGround), 1);
}

TEST_F(GdipButtonTest, HotFaceIsBrightenedWhileThePointerRests) {
  button->LoadImageRes(kFaceId);
  Hover(button);
  EXPECT_TRUE(button->IsHover());
  QImage shot = Grab(button);
  EXPECT_LE(ColorDistance(shot.pixelColor(5, 5), QColor(118, 118, 118)), 1);
  EXPECT_LE(ColorDistance(shot.pixelColor(25, 5), kGround), 1);
  Leave(button);
  EXPECT_LE(ColorDistance(Grab(button).pixelColor(5, 5), kFace), 1);
}

// The expected values fit a gain of 1.05 plus 13: 0 gives 13, 100 gives 118, 128 gives about 147,
// and 250 would give about 275 but is held at 255. Alpha stays as it was, even at 0. Format_ARGB32
// is not premultiplied, so a fully transparent pixel can still carry a colour to compare.
TEST(GdipButtonHotFace, ColourMatrixKeepsAlpha) {
  QImage img(3, 1, QImage::Format_ARGB32);
  img.setPixel(0, 0, qRgba(100, 100, 100, 255));
  img.setPixel(1, 0, qRgba(0, 128, 250, 77));
  img.setPixel(2, 0, qRgba(255, 255, 255, 0));
  const QImage hot = CGdipButton::MakeHotFace(img);
  const QRgb a = hot.pixel(0, 0), b = hot.pixel(1, 0), c = hot.pixel(2, 0);
  EXPECT_NEAR(qRed(a), 118, 1);
  EXPECT_EQ(qAlpha(a), 255);
  EXPECT_NEAR(qRed(b), 13, 1);
  EXPECT_NEAR(qGreen(b), 147, 1);
  EXPECT_EQ(qBlue(b), 255);
  EXPECT_EQ(qAlpha(b), 77);
  EXPECT_EQ(qRed(c), 255);
  EXPECT_EQ(qAlpha(c), 0);
}

// Whole pictures are compared, so a greyed caption or a focus frame anywhere on the button would
// show as a difference.
TEST_F(GdipButtonTest, DisabledLooksEnabledAndNoFocusFrame) {
  button->LoadImageRes(kFaceId);
  button->SetCaption("Go");
  button->setFocus();
  const QImage enabled = Grab(button);
  button->setEnabled(false);
  EXPECT_EQ(Grab(button), enabled);
  button->setEnabled(true);
  button->clearFocus();
  EXPECT_EQ(Grab(button), enabled);
}

TEST_F(GdipButtonTest, CaptionColourRules) {
  button->SetCaption("OK");
  EXPECT_EQ(button->CaptionColor(), 0u);
  Hover(button);
  EXPECT_EQ(button->CaptionColor(), RGB(247, 113, 33));
  Leave(button);
  EXPECT_EQ(button->CaptionColor(), 0u);  // back to black

  // A colour set by the caller does not survive a visit of the pointer: leaving puts the caption
  // back to black, not to blue.
  button->SetCaptionColor(RGB(0, 0, 255));
  Hover(button);
  EXPECT_EQ(button->CaptionColor(), RGB(247, 113, 33));
  Leave(button);
  EXPECT_EQ(button->CaptionColor(), 0u);

  // A COLORREF holds its bytes as blue, green, red from the top, so 0x2171F7 is RGB(247, 113, 33),
  // the same orange the hover uses. Leaving keeps this one colour, which would otherwise turn
  // black.
  button->SetCaptionColor(0x2171F7);  // the chosen button keeps its orange
  Hover(button);
  Leave(button);
  EXPECT_EQ(button->CaptionColor(), 0x2171F7u);
}

TEST_F(GdipButtonTest, CaptionIsDrawnCentredInItsColour) {
  button->setGeometry(10, 10, 120, 30);
  button->SetCaptionA("\xC8\xB7\xB6\xA8");  // GBK "确定"
  button->SetCaptionColor(RGB(255, 255, 0));
  button->update();
  QImage shot = Grab(button);
  // left starts at the button's width and right at 0, so the first matching pixel sets both. The
  // middle of the matched span must lie near 60, half of 120; the tolerance of 3 allows for glyphs
  // that do not fill their cells evenly.
  int yellow = 0, left = 120, right = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x)
      if (ColorDistance(shot.pixelColor(x, y), QColor(255, 255, 0)) < 60) {
        ++yellow;
        left = std::min(left, x);
        right = std::max(right, x);
      }
  EXPECT_GT(yellow, 10);
  EXPECT_NEAR((left + right) / 2.0, 60, 3);
}

// Qt delivers the second press of a double click as MouseButtonDblClick. The button has to treat
// it as a press, or the second release would have nothing to complete and quick clicking would
// lose a click.
TEST_F(GdipButtonTest, DoubleClickGivesTwoClicks) {
  QSignalSpy clicks(button, &QAbstractButton::clicked);
  // What the window system delivers for a double click: down, up, double, up.
  const QPointF at(5, 5);
  auto send = [&](QEvent::Type type) {
    QMouseEvent e(type, at, button->mapToGlobal(at), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(button, &e);
  };
  send(QEvent::MouseButtonPress);
  send(QEvent::MouseButtonRelease);
  send(QEvent::MouseButtonDblClick);
  send(QEvent::MouseButtonRelease);
  EXPECT_EQ(clicks.count(), 2);
}

TEST_F(GdipButtonTest, TooltipRules) {
  button->SetTipText("");
  EXPECT_TRUE(button->toolTip().isEmpty());
  // FALSE keeps the text but leaves the tip inactive, so the widget's toolTip stays empty until
  // the pointer next enters.
  button->SetTipText("Full Screen", FALSE);
  EXPECT_FALSE(button->IsTipActive());
  EXPECT_TRUE(button->toolTip().isEmpty());
  Hover(button);  // the next visit makes it afresh, active
  EXPECT_TRUE(button->IsTipActive());
  EXPECT_EQ(button->toolTip(), "Full Screen");
  button->SetTipText("");  // an empty text changes nothing
  EXPECT_EQ(button->toolTip(), "Full Screen");
}

TEST_F(GdipButtonTest, MissingFaceFallsBackToAPlainFaceUnderTheCaption) {
  EXPECT_FALSE(button->LoadImageRes(kMissingId, "PNG"));
  EXPECT_FALSE(button->HasFace());
  button->SetCaption("Query");
  button->update();
  const QImage normal = Grab(button);
  // More than half of the pixels must differ from the ground, which a caption alone would not
  // reach: a plain face is painted under it. The hot and pressed states must then each change the
  // picture.
  EXPECT_GT(CountDiffering(normal, normal.rect(), kGround), normal.width() * normal.height() / 2);
  Hover(button);
  const QImage hot = Grab(button);
  EXPECT_NE(hot, normal);
  button->setDown(true);
  EXPECT_NE(Grab(button), hot);
}

TEST_F(GdipButtonTest, UndecodableFaceFailsLikeAMissingOne) {
  // The file exists but cannot be decoded, a different path from the missing id; the failure must
  // not stop a later load from working.
  kavo::test::WriteFile(kavo::ProgramDir() + FacePath(kBrokenId), "not a picture");
  EXPECT_FALSE(button->LoadImageRes(kBrokenId, "PNG"));
  ASSERT_TRUE(button->LoadImageRes(kFaceId, "PNG"));  // a later good load shows its face
  EXPECT_LE(ColorDistance(Grab(button).pixelColor(3, 3), kFace), 1);
}

TEST(XImageButton, PictureStretchedAndCaptionCentred) {
  Window window(kGround);
  auto* tab = new CXImageButton(&window);
  tab->setGeometry(0, 0, 136, 34);
  const std::string path = WriteImage("Images/tabtest.png", Solid(4, 4, QColor(200, 30, 30)));
  EXPECT_TRUE(tab->SetImageFile(path, "PNG"));
  tab->SetCaption("Video View");
  tab->SetTextColor(0x2171F7);
  ShowAndSettle(&window);
  QImage shot = Grab(tab);
  // A 4 x 4 picture drawn at its own size would leave (134, 32) in the ground colour, so red near
  // both corners proves the stretching.
  EXPECT_LE(ColorDistance(shot.pixelColor(1, 1), QColor(200, 30, 30)), 2);
  EXPECT_LE(ColorDistance(shot.pixelColor(134, 32), QColor(200, 30, 30)), 2);
  int orange = 0;
  for (int x = 0; x < 136; ++x)
    for (int y = 0; y < 34; ++y)
      if (ColorDistance(shot.pixelColor(x, y), QColor(247, 113, 33)) < 40) ++orange;
  EXPECT_GT(orange, 20);

  // No pressed or hot look of its own.
  tab->setDown(true);
  Hover(tab);
  EXPECT_EQ(Grab(tab), shot);
}

// Never having set a picture and failing to load one look different: the first lets the ground
// show around the caption, the second paints a plain face. The sampled points lie near the left
// edge, away from the centred caption.
TEST(XImageButton, WithoutPictureOnlyTheCaptionAndAMissingOneAPlainFace) {
  Window window(kGround);
  auto* tab = new CXImageButton(&window);
  tab->setGeometry(0, 0, 136, 31);
  tab->SetCaption("Map");
  ShowAndSettle(&window);
  QImage bare = Grab(tab);
  EXPECT_LE(ColorDistance(bare.pixelColor(2, 2), kGround), 1);
  EXPECT_GT(CountDiffering(bare, bare.rect(), kGround), 10);  // the caption

  tab->SetImageFile(kavo::DataDir() + "Images/none.png");
  QImage plain = Grab(tab);
  EXPECT_GT(ColorDistance(plain.pixelColor(10, 15), kGround), 40);
}

}  // namespace
