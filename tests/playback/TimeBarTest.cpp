// The playback timeline: its zoom and click arithmetic as pure functions,
// and the widget itself under the offscreen platform (return codes, strip
// pixels, marks, clicks and double clicks as a user makes them).
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <cstdlib>

#include "playback/CPlayBackTollBar.h"
#include "playback/TimeBarGeometry.h"
#include "sys/StringTable.h"
#include "ui/CSkinSlider.h"

using namespace timebar;

namespace {

// The width is an 84 px name column plus the 904 px bar; the height is 62 px outside the rows plus
// 8 rows of 24 px.
constexpr int kW = 988, kH = 254;  // the page's timeline
constexpr int kBar = 904;

TEST(TimeBarGeometry, SizesOfThePagesTimeline) {
  EXPECT_EQ(BarWidth(kW), kBar);
  EXPECT_EQ(RowsHeight(kH), 192);
  EXPECT_EQ(RowCount(kH), 8);
  // This leaves 191 px for rows, one short of eight, and a partial row does not count.
  EXPECT_EQ(RowCount(62 + 7 * 24 + 23), 7) << "a short page has fewer rows";
  EXPECT_EQ(RowCount(10), 0);
  // A pixel stands for 15 seconds in the minute zoom (904 * 15) and for half a second in the
  // second zoom (904 / 2).
  EXPECT_EQ(SpanSeconds(kZoomMinutes, kBar), 13560);
  EXPECT_EQ(SpanSeconds(kZoomSeconds, kBar), 452);
  EXPECT_EQ(SpanSeconds(kZoomDay, kBar), 86400);
}

// The view starts half a span before the selected second, then is held between 0 and the day's end
// less one span.
TEST(TimeBarGeometry, ZoomingInKeepsTheViewInsideTheDay) {
  struct Case {
    int zoom, sel, begin;
  };
  // In the minute zoom 86340 is held at 86400 - 13560 = 72840. 43245 gives the same begin as
  // 43200, because the begin there falls on a whole minute: 36465 drops to 36420. The second zoom
  // keeps odd seconds, as 3600 - 226 = 3374 shows.
  const Case cases[] = {
      {kZoomMinutes, 60, 0},
      {kZoomMinutes, 86340, 72840},
      {kZoomMinutes, 43200, 43200 - 6780},
      {kZoomMinutes, 43245, 43200 - 6780},
      {kZoomSeconds, 10, 0},
      {kZoomSeconds, 86399, 85948},
      {kZoomSeconds, 3600, 3600 - 226},
      {kZoomDay, 50000, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(BeginAround(c.zoom, c.sel, kBar), c.begin) << c.zoom << " " << c.sel;
}

// 3725 is 5 seconds past minute 62. The flag rounds up to the next minute, as a step forward
// needs: rounded down, it would fall back to 3720.
TEST(TimeBarGeometry, SliderMovesKeepWholeMinutesInZoomTwo) {
  EXPECT_EQ(BeginFromSlider(kZoomMinutes, 3725, false), 3720);
  EXPECT_EQ(BeginFromSlider(kZoomMinutes, 3725, true), 3780);
  EXPECT_EQ(BeginFromSlider(kZoomSeconds, 3725, false), 3725);
}

TEST(TimeBarGeometry, PlayMarksOfEachZoom) {
  struct Case {
    int zoom, pos, begin, x;
  };
  // Minute zoom: 15 seconds past the begin is pixel 1, and 13575 seconds would be pixel 905, off
  // the bar, hence -1. Second zoom: 100 seconds past the begin is pixel 200, and a position before
  // the begin is held at 0. The right edge itself still counts in the first two zooms but not in
  // the second zoom, where 452 seconds past the begin already gives -1.
  const Case cases[] = {
      {kZoomDay, 43200, 0, 452},
      {kZoomDay, -1, 0, 0},
      {kZoomDay, 86400, 0, kBar},
      {kZoomMinutes, 3600, 3600, 0},
      {kZoomMinutes, 3615, 3600, 1},
      {kZoomMinutes, 3600 + 13560, 3600, kBar},
      {kZoomMinutes, 3600 + 13575, 3600, -1},
      {kZoomSeconds, 1000, 900, 200},
      {kZoomSeconds, 800, 900, 0},
      {kZoomSeconds, 900 + 452, 900, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MarkX(c.zoom, c.pos, c.begin, kBar), c.x) << c.zoom << " " << c.pos << " " << c.begin;
}

TEST(TimeBarGeometry, ClicksGiveRowAndSecond) {
  struct Case {
    const char* what;
    int x, y, zoom, begin;
    bool dbl;
    int row, second;
    bool onBar, onName;
  };
  // The scale takes the top 28 px and each row 24 px, so this is y = 110, 10 px into row 3.
  const int mid = 28 + 3 * 24 + 10;  // inside row 3's strip
  // Worked through: 3 px at 15 seconds is 600 + 45 = 645; a double click at 7 px gives 705, cut to
  // the minute 660; 9 px at half a second is 904.5, cut to 904. Within a row, offsets 1 and 20 lie
  // outside the strip and hit no row.
  const Case cases[] = {
      {"noon at half the bar", 84 + kBar / 2, mid, kZoomDay, 0, false, 3, 43200, true, false},
      {"right of the bar stays in the day", 84 + kBar + 40, mid, kZoomDay, 0, false, 3, 86399, true, false},
      {"zoom 2 click: 15 s steps", 84 + 3, mid, kZoomMinutes, 600, false, 3, 645, true, false},
      {"zoom 2 double click: whole minutes", 84 + 7, mid, kZoomMinutes, 600, true, 3, 660, true, false},
      {"zoom 3: half a second per pixel", 84 + 9, mid, kZoomSeconds, 900, false, 3, 904, true, false},
      {"the name column", 40, mid, kZoomDay, 0, true, 3, kNameRow, false, true},
      {"the separator line of a row", 84 + 10, 28 + 3 * 24 + 1, kZoomDay, 0, false, -1, 0, false, false},
      {"the lower edge of the strip", 84 + 10, 28 + 3 * 24 + 20, kZoomDay, 0, false, -1, 0, false, false},
      {"the scale", 84 + 10, 10, kZoomDay, 0, false, -1, 0, false, false},
      {"below the last row", 84 + 10, 28 + 8 * 24 + 10, kZoomDay, 0, false, -1, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Hit h = HitTest(c.x, c.y, c.zoom, c.begin, kBar, 8, c.dbl);
    EXPECT_EQ(h.row, c.row);
    EXPECT_EQ(h.onBar, c.onBar);
    EXPECT_EQ(h.onName, c.onName);
    // A miss is judged by its row of -1 alone; the second listed for it in the table is not
    // compared.
    if (h.row >= 0) {
      EXPECT_EQ(h.second, c.second);
    }
  }
}

// HourTickX counts half hours, so 48 is the day's end. It has to multiply before dividing: 48
// ticks of 18 px would stop at 864 instead of 904.
TEST(TimeBarGeometry, ScalesAndTheirSeams) {
  EXPECT_EQ(HourTickX(0, kBar), 0);
  EXPECT_EQ(HourTickX(1, kBar), 18);  // 18.83 truncated
  EXPECT_EQ(HourTickX(48, kBar), kBar);
  // Each scale image covers 8 hours (28800 seconds), and the seam second belongs to the later
  // image.
  EXPECT_EQ(SecondScaleImage(0), 0);
  EXPECT_EQ(SecondScaleImage(28799), 0);
  EXPECT_EQ(SecondScaleImage(28800), 1);
  EXPECT_EQ(SecondScaleImage(57600), 2);
}

// Gives each test its own bar at the page's size. RowsImage has one column per minute and no name
// column or scale, whereas View uses widget coordinates, which is why its points start from 84 and
// 28.
class TimeBarWidgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kavo::SelectLanguage(1);
    bar = std::make_unique<CPlayBackTollBar>(nullptr);
    bar->resize(kW, kH);
    bar->show();
    // Lets the queued show and resize events arrive before a test reads pixels.
    QCoreApplication::processEvents();
  }
  // Palette index of a minute in a row's bar (line 8 of its strip).
  int Minute(int row, int minute) const { return bar->RowsImage().pixelIndex(minute, row * 24 + 2 + 8); }
  QRgb ViewAt(int x, int y) const { return bar->View().pixel(x, y); }
  // Does nothing unless the environment names a folder, and a picture that cannot be saved fails
  // no test.
  void Shot(const char* name) {
    if (const char* dir = std::getenv("KAVO_SCREENSHOT_DIR")) bar->grab().save(QString(dir) + "/" + name + ".png");
  }
  // The bar has no parent widget, so the fixture owns it and deletes it after each test.
  std::unique_ptr<CPlayBackTollBar> bar;
};

// The day's scale shows its first and last hours whole at the bar's ends,
// however wide the page makes the bar.
TEST_F(TimeBarWidgetTest, TheDaysFirstAndLastHoursStandWholeOnTheScale) {
  // Each pass saves under the same name, so the picture left behind is the 1100 px one.
  for (int width : {kW, 900, 1100}) {
    bar->resize(width, kH);
    QCoreApplication::processEvents();
    const QImage shot = bar->grab().toImage();
    Shot("timebar-scale");
    // Columns with ink in the numbers' band above the ticks (the scale
    // lies 5 px down, its numbers over the long ticks).
    auto inkColumns = [&](int from, int to) {
      int n = 0;
      for (int x = from; x < to; ++x)
        for (int y = 5; y < 17; ++y)
          if (qGray(shot.pixel(x, y)) < 128) {
            // One dark pixel is enough for a column; leaving the inner loop keeps it from being
            // counted twice.
            ++n;
            break;
          }
      return n;
    };
    SCOPED_TRACE(width);
    constexpr int kWholeNumber = 6;  // dark columns of "24" in the scale's font
    EXPECT_GE(inkColumns(width - 20, width), kWholeNumber) << "the 24 whole inside the bar's end";
    // Ink in the very last column would mean that the number runs on past the edge.
    EXPECT_EQ(inkColumns(width - 1, width), 0) << "nothing cut at the edge";
    EXPECT_GE(inkColumns(kNameWidth, kNameWidth + 12), 5) << "the 0 inside the bar's start";
  }
}

TEST_F(TimeBarWidgetTest, RowsAreRefusedOutsideTheImageAndDrawNothing) {
  EXPECT_EQ(bar->RowCount(), 8);
  // The codes tell the refusals apart: -1 for a negative row, -2 for a row beyond the image, -3
  // for one that starts inside the image but is not among the whole rows.
  EXPECT_EQ(bar->SetRowRecord("AAA", "x", -1), -1);
  EXPECT_EQ(bar->SetRowRecord("AAA", "x", 8), -2);
  EXPECT_EQ(bar->SetRowRecord("AAA", "x", 100), -2);
  // The rows get 191 px. Row 7 starts at 168, so 23 of its 24 lines would fit, and the check
  // against the image alone would let it through.
  bar->resize(kW, 62 + 7 * 24 + 23);  // 7 rows, but room in the image for the top of an eighth
  QCoreApplication::processEvents();
  EXPECT_EQ(bar->SetRowRecord("AAA", "x", 7), -3);
  EXPECT_EQ(bar->SetRowRecord("AAA", "x", 6), 0);
  EXPECT_EQ(bar->GetPlayPos(7), 0) << "a refused row has no entry";
}

TEST_F(TimeBarWidgetTest, AShortMapColoursOnlyItsOwnMinutes) {
  // Three letters colour minutes 0 to 2. The rest stays background, which is a different colour
  // index from the no-record letter C.
  ASSERT_EQ(bar->SetRowRecord("AAB", "cam", 2), 0);
  EXPECT_EQ(Minute(2, 0), CPlayBackTollBar::kSchedule);
  EXPECT_EQ(Minute(2, 1), CPlayBackTollBar::kSchedule);
  EXPECT_EQ(Minute(2, 2), CPlayBackTollBar::kAlarm);
  EXPECT_EQ(Minute(2, 3), CPlayBackTollBar::kBack);
  EXPECT_EQ(Minute(2, 1439), CPlayBackTollBar::kBack);
  std::string map(1500, 'C');  // longer than a day: cut
  map[10] = 'A';
  map[11] = 'Z';  // a letter of no kind: no record
  map[1439] = 'B';
  // A null name is accepted, and the 60 letters past minute 1439 are dropped.
  ASSERT_EQ(bar->SetRowRecord(map.c_str(), nullptr, 0), 0);
  EXPECT_EQ(Minute(0, 9), CPlayBackTollBar::kNoRecord);
  EXPECT_EQ(Minute(0, 10), CPlayBackTollBar::kSchedule);
  EXPECT_EQ(Minute(0, 11), CPlayBackTollBar::kNoRecord);
  EXPECT_EQ(Minute(0, 1439), CPlayBackTollBar::kAlarm);
  EXPECT_EQ(bar->RowsImage().color(CPlayBackTollBar::kSchedule), qRgb(0, 220, 0));
  EXPECT_EQ(bar->RowsImage().color(CPlayBackTollBar::kAlarm), qRgb(220, 0, 0));
  // The composed day view shows the same colours on the bar.
  EXPECT_EQ(ViewAt(84 + 1439 * kBar / 1440, 28 + 10), qRgb(220, 0, 0));
  // Minute 700 falls on bar pixel 700 * 904 / 1440 = 439 and shows the no-record grey.
  EXPECT_EQ(ViewAt(84 + 700 * kBar / 1440, 28 + 10), qRgb(220, 220, 220));
  // Clearing removes the row's entry as well as its colours, so the row must be set again before
  // it takes a position.
  bar->ClearRow(0);
  EXPECT_EQ(Minute(0, 10), CPlayBackTollBar::kBack);
  EXPECT_EQ(bar->SetPlayPos(0, 100), -2) << "a cleared row takes no position";
}

TEST_F(TimeBarWidgetTest, PlayPositionsAndZooms) {
  ASSERT_EQ(bar->SetRowRecord(std::string(1440, 'A').c_str(), "cam", 1), 0);
  // -1 means a row without a position yet, while 0 is also the answer for a row that was not set.
  EXPECT_EQ(bar->GetPlayPos(1), -1);
  EXPECT_EQ(bar->GetPlayPos(5), 0);
  EXPECT_EQ(bar->SetPlayPos(1, 86401), -1);
  EXPECT_EQ(bar->SetPlayPos(1, -1), -1);
  EXPECT_EQ(bar->SetPlayPos(4, 10), -2);
  // The range includes 86400, the end of the day; 86401 and -1 are refused above.
  EXPECT_EQ(bar->SetPlayPos(1, 86400), 0);
  EXPECT_EQ(bar->SetPlayPos(1, 43200), 0);
  EXPECT_EQ(ViewAt(84 + 452, 28 + 24 + 10), qRgb(255, 0, 0)) << "the mark at noon";
  EXPECT_EQ(bar->RefreshBar(7), 0) << "an unknown zoom keeps the zoom held";
  EXPECT_EQ(bar->Zoom(), kZoomDay);
  bar->OnBnClickedBtnSecond();
  EXPECT_EQ(bar->Zoom(), kZoomSeconds);
  EXPECT_TRUE(bar->Slider()->isVisible());
  // The slider's value is the view's first second, so its maximum puts the day's end exactly at
  // the bar's right end.
  EXPECT_EQ(bar->Slider()->maximum(), 86400 - 452);
  bar->OnBnClickedBtnHour();
  EXPECT_EQ(bar->Zoom(), kZoomDay);
}

TEST_F(TimeBarWidgetTest, AClickShowsRowAndTimeAndADoubleClickAsksToPlay) {
  ASSERT_EQ(bar->SetRowRecord("AAAA", "cam", 3), 0);
  bar->SetRowDate(3, 2026, 12, 31);
  // The spies must be connected before the first click, or its signals would be missed.
  QSignalSpy dbl(bar.get(), &CPlayBackTollBar::TimeBarDblClk);
  QSignalSpy changed(bar.get(), &CPlayBackTollBar::TimeBarChanged);
  const int y = 28 + 3 * 24 + 10;
  QTest::mouseClick(bar.get(), Qt::LeftButton, {}, QPoint(84 + kBar / 2, y));
  EXPECT_EQ(bar->ClickRowText(), "CH:3 2026-12-31");
  EXPECT_EQ(bar->ClickTimeText(), "12:00:00");
  EXPECT_EQ(bar->SelSecond(), 43200);
  EXPECT_EQ(changed.count(), 1);
  // A quarter of the bar is 226 px, which is 21600 seconds or 06:00.
  QTest::mouseDClick(bar.get(), Qt::LeftButton, {}, QPoint(84 + kBar / 4, y));
  // A double click in the name column still names the row, but carries -100 in place of a second.
  QTest::mouseDClick(bar.get(), Qt::LeftButton, {}, QPoint(20, y));
  ASSERT_EQ(dbl.count(), 2);
  EXPECT_EQ(dbl.at(0).at(0).toInt(), 3);
  EXPECT_EQ(dbl.at(0).at(1).toInt(), 21600);
  EXPECT_EQ(dbl.at(1).at(1).toInt(), -100);
  // The minute zoom opens around the clicked second.
  bar->OnBnClickedBtnMinute();
  // The view centres on noon, from the single click; the double click at 06:00 did not move the
  // selection.
  EXPECT_EQ(bar->BeginSecond(), 43200 - 13560 / 2);
  QTest::mouseDClick(bar.get(), Qt::LeftButton, {}, QPoint(84 + 7, y));
  ASSERT_EQ(dbl.count(), 3);
  // 7 px adds 105 seconds to the begin of 36420, and the double click cuts the sum to the whole
  // minute 36480.
  EXPECT_EQ(dbl.at(2).at(1).toInt(), 43200 - 6780 + 60);
}

TEST_F(TimeBarWidgetTest, TheSliderMovesTheView) {
  bar->OnBnClickedBtnMinute();
  // Connected after the zoom button, so that the count below covers the scrolling alone.
  QSignalSpy changed(bar.get(), &CPlayBackTollBar::TimeBarChanged);
  bar->OnHScroll(QAbstractSlider::SliderMove, 3725);
  EXPECT_EQ(bar->BeginSecond(), 3720);
  bar->OnHScroll(QAbstractSlider::SliderSingleStepAdd, 3725);
  EXPECT_EQ(bar->BeginSecond(), 3780);
  bar->OnHScroll(QAbstractSlider::SliderToMaximum, 50000);
  EXPECT_EQ(bar->BeginSecond(), 3780) << "other scroll codes are ignored";
  // The two accepted moves signalled once each; the ignored code sent nothing.
  EXPECT_EQ(changed.count(), 2);
  bar->OnBnClickedBtnSecond();
  // This view runs from 28700 to 29152, so its scale needs parts of two images, and the begin is
  // not rounded to a minute.
  bar->OnHScroll(QAbstractSlider::SliderMove, 28700);  // across the 8-hour seam of the second scale
  EXPECT_EQ(bar->BeginSecond(), 28700);
  EXPECT_EQ(bar->RefreshBar(-1), 0);
  // A begin late in its minute still fills the bar to its right end.
  ASSERT_EQ(bar->SetRowRecord(std::string(1440, 'A').c_str(), "all", 0), 0);
  // The view holds 452 seconds, about seven and a half minutes, but from 3659 it touches nine:
  // minutes 60 to 68. Drawing just eight would leave the right end unfilled.
  bar->OnHScroll(QAbstractSlider::SliderMove, 3600 + 59);
  EXPECT_EQ(bar->View().pixel(84 + kBar - 1, 28 + 10), qRgb(0, 220, 0));
  EXPECT_EQ(bar->View().pixel(84 + 3, 28 + 10), qRgb(0, 220, 0));  // right of the mark a cleared position leaves at 0
}

// Eight rows of known days at each zoom, for the eye.
TEST_F(TimeBarWidgetTest, EightRowsAtEachZoom) {
  for (int r = 0; r < 8; ++r) {
    std::string map(1440, 'C');
    // Each row's records start 150 minutes after those of the row above and last 200, changing
    // kind at multiples of 40. Row 1 has alarm up to minute 159, schedule from 160 to 239, then
    // alarm again.
    for (int m = r * 150; m < r * 150 + 200 && m < 1440; ++m) map[m] = (m / 40) % 3 == 0 ? 'B' : 'A';
    ASSERT_EQ(bar->SetRowRecord(map.c_str(), ("Cam" + std::to_string(r + 1)).c_str(), r), 0);
    bar->SetRowDate(r, 2026, 12, 31);
    // The mark stands 3000 seconds, or 50 minutes, into the row's own records.
    bar->SetPlayPos(r, r * 150 * 60 + 3000);
  }
  // Selects 06:00 in row 2, inside its records (minutes 300 to 499), so both closer zooms open on
  // a part with something to see.
  QTest::mouseClick(bar.get(), Qt::LeftButton, {}, QPoint(84 + kBar / 4, 28 + 2 * 24 + 10));
  Shot("timeline_zoom_day");
  bar->OnBnClickedBtnMinute();
  Shot("timeline_zoom_minutes");
  bar->OnBnClickedBtnSecond();
  Shot("timeline_zoom_seconds");
  EXPECT_EQ(bar->Zoom(), kZoomSeconds);
}

}  // namespace
