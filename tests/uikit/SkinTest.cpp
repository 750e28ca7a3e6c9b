/*
 * Checks that the pictures shipped with the program load at the sizes the interface expects, that
 * ApplySkin sets the application's look, and that the gallery program renders its pages with it.
 * Pictures are reached by file name or by resource number, and both ways are meant to end in the
 * program's own folder. ApplySkin changes state shared by the whole process, so the tests that
 * call it save the palette, style and font first and put them back at the end. The last test runs
 * the gallery as a separate process and judges the screenshots it leaves in a temporary folder.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>

#include <string>

#include "UiTestSupport.h"
#include "sys/AppPaths.h"
#include "tests/support/TestSupport.h"
#include "ui/SkinFiles.h"
#include "ui/SkinTheme.h"

using namespace kavo::ui;

namespace {

// Built on ProgramDir, not DataDir, so these tests read the shipped pictures and not what other
// tests write to the data folder.
std::string Images() { return kavo::ProgramDir() + "Images/"; }

// The path is relative to Images. The tests recognise a picture that could not be loaded by its
// null image.
QImage Read(const std::string& relative) { return LoadImageFile(Images() + relative); }

// Loading is checked for the whole list, sizes only where a fixed layout depends on them. The
// slider skin needs at least 32 columns because its thumb is taken from columns 23 to 31.
TEST(Skin, EveryNamedPictureOfThePanelsIsDrawn) {
  const char* const names[] = {"Splash.png",       "Maindlgbk.png", "DevlistBk.png", "Pagebk.png",     "Pagebk.jpg",
                               "VideoTablebk.png", "Ptzbk.png",     "Login_ch.jpg",  "Login_en.jpg",   "Login_tc.jpg",
                               "Login_rus.jpg",    "Login_tk.jpg",  "LoginOut.jpg",  "bar.bmp",        "tab1.png",
                               "tab2.png",         "tab3.png",      "tab4.png",      "tab5.png",       "tab6.png",
                               "tab7.png",         "tab8.png",      "tab9.png",      "aero_arrow.cur", "big.cur",
                               "small.cur",        "hand.cur"};
  for (const char* name : names) EXPECT_FALSE(Read(name).isNull()) << name;
  EXPECT_EQ(Read("Ptzbk.png").size(), QSize(225, 300));
  EXPECT_EQ(Read("hand.cur").size(), QSize(32, 32));
  EXPECT_GE(Read("bar.bmp").width(), 32);
  // Tabs at the sizes the bar stretches them to, the chosen parts taller.
  EXPECT_EQ(Read("tab2.png").size(), QSize(136, 34));
  EXPECT_EQ(Read("tab4.png").size(), QSize(136, 31));
  // The narrow parts are as high as the wide piece they stand beside: 34 like tab2 for the tall
  // ones, 31 like tab4 for the low ones.
  for (const char* tall : {"tab1.png", "tab3.png", "tab7.png", "tab9.png"}) EXPECT_EQ(Read(tall).size(), QSize(29, 34));
  for (const char* low : {"tab5.png", "tab6.png", "tab8.png"}) EXPECT_EQ(Read(low).size(), QSize(29, 31));
}

// Comparing sizes also catches a missing picture, as a null image has the size 0 x 0. The pairs at
// the end are compared by content, so two states that share one picture fail.
TEST(Skin, EveryNumberedFaceAtItsButtonsSize) {
  struct {
    unsigned id;
    QSize size;
  } faces[] = {{131, {62, 23}}, {155, {73, 23}},  {156, {73, 23}},  {161, {219, 23}}, {162, {219, 23}},
               {189, {57, 28}}, {190, {100, 28}}, {329, {160, 28}}, {150, {26, 17}},  {151, {26, 17}},
               {152, {26, 17}}, {368, {26, 17}},  {157, {15, 15}},  {158, {15, 15}},  {159, {15, 15}},
               {160, {15, 15}}, {348, {15, 15}},  {350, {15, 15}},  {351, {15, 15}},  {352, {15, 15}},
               {353, {31, 31}}, {171, {23, 23}},  {173, {23, 23}},  {174, {23, 23}},  {343, {7, 22}}};
  for (const auto& f : faces) EXPECT_EQ(LoadResourceImage(f.id, "PNG").size(), f.size) << f.id;
  // Numbers of the pictures that must all be 22 x 22. A new toolbar picture belongs in this list
  // to have its size checked.
  const unsigned toolbar[] = {165, 166, 167, 168, 169, 170, 172, 175, 176, 177, 178, 179, 180, 181,  182, 183, 184,
                              185, 186, 187, 188, 208, 211, 212, 229, 230, 232, 233, 238, 239, 240,  275, 276, 279,
                              280, 292, 293, 294, 295, 325, 326, 327, 328, 330, 331, 967, 968, 1408, 1409};
  for (unsigned id : toolbar) EXPECT_EQ(LoadResourceImage(id, "PNG").size(), QSize(22, 22)) << id;
  // Each on/off pair looks different.
  for (auto pair : {std::pair{177u, 211u},
                    {176u, 212u},
                    {967u, 968u},
                    {276u, 275u},
                    {240u, 238u},
                    {230u, 229u},
                    {280u, 279u},
                    {331u, 330u},
                    {233u, 232u},
                    {155u, 156u}})
    EXPECT_NE(LoadResourceImage(pair.first, "PNG"), LoadResourceImage(pair.second, "PNG")) << pair.first;
}

// The strip holds 14 icons of 16 x 16 side by side, hence 224 x 16. Icon i starts at x = i * 16,
// so the last one covers x 208 to 223.
TEST(Skin, TreeIconStripOnMagenta) {
  const QImage strip = LoadResourceImage(143, "BMP");
  ASSERT_EQ(strip.size(), QSize(224, 16));
  EXPECT_EQ(strip.depth(), 32);  // read as RGB; written as 24-bit
  for (int i = 0; i < 14; ++i) {
    EXPECT_EQ(strip.pixelColor(i * 16, 0), QColor(255, 0, 255)) << i;  // the corners are mask
    // Counts the pixels of one icon that are not mask. More than 30 of its 256 are required, so an
    // empty cell fails.
    int drawn = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x)
        if (strip.pixelColor(i * 16 + x, y) != QColor(255, 0, 255)) ++drawn;
    EXPECT_GT(drawn, 30) << i;
  }
  EXPECT_FALSE(LoadResourceImage(128, "PNG").isNull());
}

TEST(Skin, ApplySkinSetsThePaletteAndTheTooltipDelay) {
  const QPalette previousPalette = QApplication::palette();
  // The name is kept and not the pointer, because QApplication deletes the old style when a new
  // one is set.
  const QString previousStyle = QApplication::style()->name();
  const QFont previousFont = QApplication::font();
  ApplySkin();
  EXPECT_EQ(QApplication::font().family(), "Arial");
  // The delay is in milliseconds, so a tooltip waits two seconds.
  EXPECT_EQ(QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 2000);
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), skin::kPanel);
  EXPECT_EQ(QApplication::palette().color(QPalette::Text), skin::kText);
  // The style goes back before the palette, since setting a style can alter the application's
  // palette.
  QApplication::setStyle(QStyleFactory::create(previousStyle));
  QApplication::setPalette(previousPalette);
  QApplication::setFont(previousFont);
}

// An unchecked box shows its rim on the dark skin; a checked one its mark.
TEST(Skin, CheckBoxesShowTheirBoxInEveryState) {
  // Saved before ApplySkin and put back at the end, so that later tests do not run in this skin.
  const QPalette previousPalette = QApplication::palette();
  const QString previousStyle = QApplication::style()->name();
  const QFont previousFont = QApplication::font();
  ApplySkin();
  QWidget back;
  back.resize(120, 30);
  // A child on the stack has to be declared after its parent. It is then destroyed first and
  // leaves the parent, which would otherwise try to delete it.
  QCheckBox box("Save", &back);
  box.setGeometry(4, 4, 100, 20);
  box.setStyleSheet("QCheckBox { background: transparent; }");  // as the login box has it
  back.show();
  for (bool checked : {false, true}) {
    box.setChecked(checked);
    // The parent is grabbed, not the box, because the box is transparent and its contrast with the
    // dark ground behind it is what counts.
    const QImage shot = back.grab().toImage();
    QStyleOptionButton opt;
    opt.initFrom(&box);
    // The style gives the indicator in the box's coordinates. Adding the box's position, (4, 4),
    // turns it into coordinates of the grabbed picture.
    const QRect indicator = box.style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, &box).translated(box.pos());
    int light = 0;
    for (int y = indicator.top(); y <= indicator.bottom(); ++y)
      for (int x = indicator.left(); x <= indicator.right(); ++x)
        if (QColor(shot.pixel(x, y)).lightness() > 110) ++light;
    // A rim one pixel wide passes easily: a 13 x 13 indicator has 48 rim pixels and needs more
    // than 13 light ones.
    EXPECT_GT(light, indicator.width()) << (checked ? "checked" : "unchecked") << " box is visible";
  }
  QApplication::setStyle(QStyleFactory::create(previousStyle));
  QApplication::setPalette(previousPalette);
  QApplication::setFont(previousFont);
}

// The skin ships with the program: a picture in the data folder, which a
// user can write to, changes nothing.
TEST(Skin, APictureInTheDataFolderDoesNotReplaceTheProgramsOwn) {
  // Differs in size and colour from the shipped picture, so the size alone tells which of the two
  // was loaded.
  kavo::uitest::WriteImage("Images/res/131.png", kavo::uitest::Solid(5, 5, Qt::red));
  EXPECT_EQ(LoadResourceImage(131, "PNG").size(), QSize(62, 23));
  // Clears away the planted picture so that it does not stay behind for other tests.
  QDir(QString::fromStdString(kavo::DataDir() + "Images/res")).removeRecursively();
  EXPECT_EQ(ResourceImageName(143, "BMP"), "res/143.bmp");
}

TEST(Skin, GalleryScreenshotsShowEveryPage) {
  const std::string dir = kavo::test::MakeTempDir("shots");
  // Starts as a failure, so the check below cannot pass unless the run has set it to 0.
  int status = -1;
  // The offscreen platform needs no display, and KAVO_HOME is unset so that the caller's setting
  // does not reach the gallery.
  kavo::test::RunCommand("env -u KAVO_HOME QT_QPA_PLATFORM=offscreen '" KAVO_GALLERY_PATH "' --screenshots '" + dir +
                             "' 2>&1",
                         &status);
  ASSERT_EQ(status, 0);
  for (const char* page : {"main", "toolbar", "buttons", "tabs", "controls", "report", "dialogs", "pictures"}) {
    const QImage shot(QString::fromStdString(dir + page + ".png"));
    ASSERT_FALSE(shot.isNull()) << page;
    EXPECT_GT(shot.width(), 300) << page;
    // Something was drawn: the picture is not one flat colour.
    EXPECT_GT(kavo::uitest::CountDiffering(shot, shot.rect(), shot.pixelColor(0, 0)), shot.width() * 4) << page;
  }
  // The chosen tab's orange caption and the checked boxes of the report list.
  auto orange = [&](const char* page, const QRect& r) {
    const QImage shot(QString::fromStdString(dir + page + ".png"));
    // CountDiffering gives the pixels that are not orange, so the area less that count is the
    // number that are. For 300 x 34 = 10200 pixels, at most 10179 may differ to leave more than
    // 20.
    return r.width() * r.height() - kavo::uitest::CountDiffering(shot, r, skin::kAccent, 40);
  };
  EXPECT_GT(orange("main", QRect(235, 17, 300, 34)), 20);
  EXPECT_GT(orange("report", QRect(10, 30, 30, 200)), 20);

  // With --chinese the main and tab pages carry the built-in Chinese texts:
  // their captions are drawn otherwise than in English.
  const std::string chinese = kavo::test::MakeTempDir("shots-zh");
  kavo::test::RunCommand("env -u KAVO_HOME QT_QPA_PLATFORM=offscreen '" KAVO_GALLERY_PATH
                         "' --chinese --screenshots '" +
                             chinese + "' 2>&1",
                         &status);
  ASSERT_EQ(status, 0);
  for (const auto& [page, captions] : {std::pair<const char*, QRect>{"tabs", QRect(40, 10, 800, 34)},
                                       std::pair<const char*, QRect>{"main", QRect(10, 91, 219, 200)}}) {
    const QImage english(QString::fromStdString(dir + page + ".png"));
    const QImage zh(QString::fromStdString(chinese + page + ".png"));
    // Equal sizes are required first, because the loop reads both pictures at the same
    // coordinates.
    ASSERT_EQ(english.size(), zh.size()) << page;
    // Each comparison adds 0 or 1, so this ends as the number of caption pixels that differ. The
    // rectangles keep the rest of the page out of the count.
    int differing = 0;
    for (int y = captions.top(); y <= captions.bottom(); ++y)
      for (int x = captions.left(); x <= captions.right(); ++x) differing += english.pixel(x, y) != zh.pixel(x, y);
    EXPECT_GT(differing, 200) << page << " shows other texts in Chinese";
  }
}

}  // namespace
