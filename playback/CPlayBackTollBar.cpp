/*
 * Draws the day timeline in two stages. Row data is first painted at one pixel per minute into
 * m_rows and the names into m_names, while BuildScales renders the rulers; RefreshBar then cuts
 * the visible part out of these images, adds the play marks and texts, and leaves the result in
 * m_view for paintEvent. Zoom, m_nBeginSecond and the bar width decide what is cut, and the mouse
 * handlers pass the same three values to HitTest, so picture and clicks agree. The images exist
 * only after a resize, which is why SetRowRecord refuses rows before that.
 */
#include "playback/CPlayBackTollBar.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>

#include <algorithm>
#include <cstring>

#include "core/Log.h"
#include "playback/TimeBarGeometry.h"
#include "recording/RecSearchTypes.h"
#include "sys/DlgItems.h"
#include "sys/StringTable.h"
#include "sys/TextCodec.h"
#include "ui/CSkinSlider.h"
#include "ui/CSkinStatic.h"

using namespace timebar;

// What one row shows. ClearRow keeps the entry in m_mapRow and sets index to -1, so code that
// finds a row must test index as well before drawing or using it.
struct CPlayBackTollBar::Row {
  std::string name;
  std::string map = std::string(kMinutesPerDay, kMapNone);
  size_t mapLength = 0;  // letters given; the strip ends there
  bool hasMap = false;
  int index = -1;  // -1: cleared
  int playPos = -1;
  int year = 0, month = 0, day = 0;
  QImage strip;
};

namespace {

// The order is fixed by the index enum of the class: entry 2 is the schedule colour, 3 the alarm
// colour and 9 the play mark. Moving an entry recolours bars that are already stored as indexes.
const QRgb kPalette[] = {qRgb(0, 0, 0),       qRgb(248, 255, 248), qRgb(0, 220, 0), qRgb(220, 0, 0),
                         qRgb(220, 220, 220), qRgb(255, 0, 0),     qRgb(0, 255, 0), qRgb(0, 0, 255),
                         qRgb(255, 255, 255), qRgb(255, 0, 0)};
const QColor kBackColor(248, 255, 248);

// Makes an 8-bit image filled with the background index. The table has 256 entries so that every
// byte value has a colour, and the size is at least 1 x 1 because a QImage of zero size would be
// null.
QImage PaletteImage(int w, int h) {
  QImage img(std::max(w, 1), std::max(h, 1), QImage::Format_Indexed8);
  QVector<QRgb> table(256, qRgb(0, 0, 0));
  std::copy(std::begin(kPalette), std::end(kPalette), table.begin());
  table[CPlayBackTollBar::kTransparent] = qRgb(254, 254, 254);
  img.setColorTable(table);
  img.fill(CPlayBackTollBar::kBack);
  return img;
}

QImage Canvas(int w, int h) {
  QImage img(std::max(w, 1), std::max(h, 1), QImage::Format_RGB32);
  img.fill(kBackColor);
  return img;
}

// A font of the given cell height: the glyphs take about four fifths of it.
QFont Arial(int cellHeight, bool bold = false) {
  QFont f("Arial");
  f.setPixelSize(cellHeight * 4 / 5);
  f.setBold(bold);
  return f;
}

QString Hms(int second) { return QString::asprintf("%02d:%02d:%02d", second / 3600, second / 60 % 60, second % 60); }

// Fills a rectangle whose corners are both included, clipped to the image; a rectangle wholly
// outside changes nothing. It writes one byte per pixel, so the image must be an 8-bit one such as
// PaletteImage makes.
void FillIndex(QImage* img, int x0, int y0, int x1, int y1, int index) {
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, img->width() - 1);
  y1 = std::min(y1, img->height() - 1);
  for (int y = y0; y <= y1; ++y) std::memset(img->scanLine(y) + x0, index, std::max(0, x1 - x0 + 1));
}

// Columns [first, first + count) of an image, each widened `factor` times.
QImage Widen(const QImage& src, int first, int count, int factor) {
  // The fast transformation repeats columns without blending them, so a minute keeps its exact
  // colour and a sharp edge.
  return src.copy(first, 0, count, src.height())
      .scaled(count * factor, src.height(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

// The day's minute columns in `width` columns. Where one column stands for
// several minutes it shows a recorded one among them, an alarm first (the
// strip's palette: 2 schedule, 3 alarm), so that no recorded minute, the
// one being recorded now among them, vanishes from the day view.
QImage ShrinkDay(const QImage& day, int width) {
  // A bar as wide as the day or wider loses no minutes here; ComposeBars stretches it afterwards.
  if (width >= day.width()) return day;
  QImage out = day.copy(0, 0, width, day.height());
  for (int y = 0; y < day.height(); ++y) {
    const uchar* from = day.constScanLine(y);
    uchar* to = out.scanLine(y);
    for (int x = 0; x < width; ++x) {
      // The minutes behind column x, end excluded. With 720 columns for 1440 minutes, column 10
      // covers minutes 20 and 21; if 20 is empty and 21 is an alarm, the column shows the alarm.
      // The first + 1 keeps at least one minute in the range.
      const int first = x * day.width() / width, end = std::max(first + 1, (x + 1) * day.width() / width);
      uchar pick = from[first];
      // An alarm ends the search, since nothing outranks it; a schedule minute is kept until an
      // alarm replaces it.
      for (int i = first; i < end && pick != 3; ++i)
        if (from[i] == 3 || from[i] == 2) pick = from[i];
      to[x] = pick;
    }
  }
  return out;
}

}  // namespace

CPlayBackTollBar::CPlayBackTollBar(QWidget* parent) : QWidget(parent), m_pSlider(new CSkinSlider(this)) {
  setObjectName("CPlayBackTollBar");
  const int ids[3] = {IDC_ZOOM_HOUR, IDC_ZOOM_MINUTE, IDC_ZOOM_SECOND};
  for (int i = 0; i < 3; ++i) {
    m_pZoom[i] = new CSkinStatic(this);
    kavo::SetDlgCtrlID(m_pZoom[i], ids[i]);
    m_pZoom[i]->setText(LoadString(1092 + i));
    m_pZoom[i]->setAttribute(Qt::WA_TransparentForMouseEvents);  // the timeline tests its rectangles
  }
  kavo::SetDlgCtrlID(m_pSlider, IDC_SLIDER);
  m_pSlider->setOrientation(Qt::Horizontal);
  m_pSlider->setRange(0, kDaySeconds);
  m_pSlider->ShowThumb(FALSE);
  // actionTriggered comes when sliderPosition() already holds the new place but value() still has
  // the old one, so the position is what must be passed on.
  connect(m_pSlider, &QAbstractSlider::actionTriggered, this,
          [this](int action) { OnHScroll(action, m_pSlider->sliderPosition()); });
  SetZoomFonts();
}

CPlayBackTollBar::~CPlayBackTollBar() = default;

// Zoom numbers run from 1 to 3 in the order of the labels, so label i belongs to zoom i + 1 and
// the current one is bold.
void CPlayBackTollBar::SetZoomFonts() {
  for (int i = 0; i < 3; ++i) {
    QFont f = Arial(14, m_nZoom == i + 1);
    m_pZoom[i]->setFont(f);
  }
}

// Rebuilds everything that depends on the size. BuildRowImages leaves both row images without any
// row content, so RedrawAllRows has to come last to paint the rows again from the maps and names
// kept in m_mapRow; it also refreshes the view.
void CPlayBackTollBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int cx = width(), cy = height();
  m_nBarWidth = std::max(timebar::BarWidth(cx), 0);
  BuildScales(m_nBarWidth);
  m_pSlider->setGeometry(kNameWidth, cy - kSliderHeight, m_nBarWidth, kSliderHeight);
  BuildRowImages(RowsHeight(cy));
  m_nRowCount = timebar::RowCount(cy);
  // The three scales side by side under the time, above the name column's
  // first line, each wide enough for its unit.
  for (int i = 0; i < 3; ++i) m_pZoom[i]->setGeometry(4 + 26 * i, 12, 24, 14);
  RedrawAllRows();
}

namespace {

// An hour's number stands centred over its tick; the first and the last
// (0 and 24) stand inside the scale beside theirs, whole.
constexpr int kHourLabelWidth = 24;
// Keeps a label whole at both ends. In a scale 720 wide, a tick at 719 would give a label from 707
// to 730, so it is moved to end at 717; a tick at 0 has its label moved to start at 0.
QRect HourLabelRect(int x, int w, int height) {
  QRect r(x - kHourLabelWidth / 2, 0, kHourLabelWidth, height);
  if (r.left() < 0) r.moveLeft(0);
  if (r.right() >= w - 2) r.moveRight(w - 3);
  return r;
}
// Matches the shifts of HourLabelRect: a label pushed in from an edge is aligned towards that
// edge, so its number stays close to its tick.
Qt::Alignment HourLabelAlignment(int x, int w) {
  if (x - kHourLabelWidth / 2 < 0) return Qt::AlignLeft | Qt::AlignVCenter;
  if (x + kHourLabelWidth / 2 > w - 3) return Qt::AlignRight | Qt::AlignVCenter;
  return Qt::AlignCenter;
}

}  // namespace

// Only the hour scale is fitted to the bar width. The minute scale has 4 pixels a minute and the
// second scale 2 pixels a second at any width, and ComposeScale cuts the visible part out of them.
void CPlayBackTollBar::BuildScales(int w) {
  m_hourScale = Canvas(w, kScaleHeight);
  {
    QPainter p(&m_hourScale);
    p.setPen(Qt::black);
    p.setFont(Arial(12));
    const int base = kScaleHeight - 6;
    p.drawLine(0, base, w, base);
    for (int i = 0; i <= 48; ++i) {
      // The steps are half hours, so even ones are full hours with a longer tick and a number:
      // step 17 is 8:30 and step 18 is labelled 9. The limit keeps the last tick inside the
      // canvas.
      const int x = std::min(HourTickX(i, w), w - 1);
      const int len = i % 2 == 0 ? 10 : 6;
      p.drawLine(x, base, x, base - len);
      if (i % 2 == 0) p.drawText(HourLabelRect(x, w, base - 10), HourLabelAlignment(x, w), QString::number(i / 2));
    }
  }
  m_minuteScale = Canvas(kMinutesPerDay * 4, kScaleHeight);
  {
    QPainter p(&m_minuteScale);
    p.setPen(Qt::black);
    p.setFont(Arial(12));
    const int base = kScaleHeight - 1;
    p.drawLine(0, base, m_minuteScale.width(), base);
    for (int m = 0; m < kMinutesPerDay; ++m) {
      const int x = m * 4;
      // Minute 615 gets the middle length, as it divides by 5 but not by 10; minute 620 gets the
      // long tick and the label 10:20.
      const int len = m % 10 == 0 ? 9 : m % 5 == 0 ? 6 : 3;
      p.drawLine(x, base, x, base - len);
      if (m % 10 == 0) p.drawText(x + 2, base - 10, QString::asprintf("%02d:%02d", m / 60, m % 60));
    }
  }
  // The day is split into three images of 8 hours: 28800 seconds at 2 pixels make 57600 columns.
  // The labels add the image's start, so second 30 of image 1 reads 08:00:30.
  for (int k = 0; k < 3; ++k) {
    m_secondScale[k] = Canvas(57600, kScaleHeight);
    QPainter p(&m_secondScale[k]);
    p.setPen(Qt::black);
    p.setFont(Arial(12));
    const int base = kScaleHeight - 1;
    p.drawLine(0, base, 57600, base);
    for (int s = 0; s < 28800; ++s) {
      const int x = s * 2;
      const int len = s % 30 == 0 ? 8 : s % 10 == 0 ? 6 : s % 5 == 0 ? 4 : 2;
      p.drawLine(x, base, x, base - len);
      if (s % 30 == 0) p.drawText(x + 2, base - 9, Hms(k * 28800 + s));
    }
  }
}

// Starts both images afresh with just the grid lines, so whatever rows were drawn before is gone
// until RedrawAllRows runs.
void CPlayBackTollBar::BuildRowImages(int h) {
  m_rows = PaletteImage(kMinutesPerDay, h);
  m_names = Canvas(kNameWidth, h);
  QPainter p(&m_names);
  p.setPen(Qt::black);
  p.drawLine(kNameWidth - 1, 0, kNameWidth - 1, h);
  for (int y = 0; y < h; y += kRowHeight) {
    p.drawLine(0, y, kNameWidth, y);
    FillIndex(&m_rows, 0, y, kMinutesPerDay - 1, y, kBlack);
  }
}

// Builds the strip from an empty one each time. A row without a map therefore gets a plain
// background strip, which is how ClearRow wipes a bar. Runs are taken from the letters given, not
// from the padding up to 1440.
void CPlayBackTollBar::DrawRecordBar(Row& row) {
  row.strip = PaletteImage(kMinutesPerDay, kStripHeight);
  if (!row.hasMap) return;
  for (const StripRun& run : StripRuns(row.map.data(), row.mapLength))
    FillIndex(&row.strip, run.first, kBarTop, run.last, kBarBottom, run.index);
}

// Copies the strip into the row's place in m_rows. Cleared rows and rows that do not fit whole are
// skipped, which also keeps the copy inside the image after the widget has become lower.
void CPlayBackTollBar::DrawRow(const Row& row) {
  const int top = row.index * kRowHeight;
  if (row.index < 0 || top + kRowHeight > m_rows.height()) return;
  // Whole lines can be copied because both images are 8-bit and kMinutesPerDay wide.
  for (int y = 0; y < kStripHeight; ++y)
    std::memcpy(m_rows.scanLine(top + kStripTop + y), row.strip.constScanLine(y), kMinutesPerDay);
  // For a row that ends exactly at the lower edge this line lies outside the image and FillIndex
  // drops it.
  FillIndex(&m_rows, 0, top + kRowHeight, kMinutesPerDay - 1, top + kRowHeight, kBlack);
}

void CPlayBackTollBar::DrawRowName(const Row& row) {
  const int top = row.index * kRowHeight;
  QPainter p(&m_names);
  p.fillRect(0, top + 1, kNameWidth - 1, kRowHeight - 1, kBackColor);
  p.setPen(Qt::black);
  p.setFont(Arial(14));
  p.drawText(QRect(4, top + 1, kNameWidth - 6, kRowHeight - 1), Qt::AlignVCenter | Qt::AlignLeft,
             kavo::FromGbk(row.name));
  p.drawLine(0, top + kRowHeight, kNameWidth, top + kRowHeight);
}

int CPlayBackTollBar::SetRowRecord(const char* map, const char* name, int row) {
  if (row < 0) return -1;
  if (row * kRowHeight >= m_rows.height() || m_rows.isNull()) return -2;
  if (row >= m_nRowCount) return -3;
  auto& slot = m_mapRow[row];
  if (!slot) slot = std::make_unique<Row>();
  Row& r = *slot;
  r.index = row;
  if (map) {
    // The count stops at 1440, so a full map needs no ending zero. A shorter one is padded to full
    // length, while mapLength remembers where the strip must end.
    r.mapLength = strnlen(map, kMinutesPerDay);
    r.map.assign(map, r.mapLength);
    r.map.resize(kMinutesPerDay, kMapNone);
    r.hasMap = true;
  }
  // At most 31 bytes, never half a double-byte character.
  const size_t n = name ? kavo::GbkPrefixLength(name, 31) : 0;
  r.name = n ? std::string(name, n) : "video" + std::to_string(row);
  r.playPos = -1;
  DrawRecordBar(r);
  DrawRow(r);
  DrawRowName(r);
  RefreshBar(-1);
  return 0;
}

// The date goes to an entry SetRowRecord has made; for a row without one it is dropped, and the
// result is 0 all the same.
int CPlayBackTollBar::SetRowDate(int row, int year, int month, int day) {
  auto it = m_mapRow.find(row);
  if (it == m_mapRow.end()) return 0;
  it->second->year = year;
  it->second->month = month;
  it->second->day = day;
  return 0;
}

int CPlayBackTollBar::ClearRow(int row) {
  auto it = m_mapRow.find(row);
  if (it == m_mapRow.end() || it->second->index != row) return 0;
  Row& r = *it->second;
  r.hasMap = false;
  // Drawn while index still names the row: DrawRow does nothing for -1, so resetting index first
  // would leave the old bar on the picture.
  DrawRecordBar(r);
  DrawRow(r);
  QPainter p(&m_names);
  p.fillRect(0, row * kRowHeight + 1, kNameWidth - 1, kRowHeight - 1, kBackColor);
  // Painting on m_names has to end before RefreshBar draws that image into the view.
  p.end();
  r.index = -1;
  r.playPos = -1;
  RefreshBar(-1);
  return 0;
}

// Gives 0 for a row that is missing or cleared, but -1 for a filled row that has had no play
// position since SetRowRecord.
int CPlayBackTollBar::GetPlayPos(int row) const {
  auto it = m_mapRow.find(row);
  return it == m_mapRow.end() || it->second->index < 0 ? 0 : it->second->playPos;
}

int CPlayBackTollBar::SetPlayPos(int row, int second) {
  if (second < 0 || second > kDaySeconds) return -1;
  auto it = m_mapRow.find(row);
  if (it == m_mapRow.end() || it->second->index < 0) return -2;
  it->second->playPos = second;
  RefreshBar(-1);
  return 0;
}

int CPlayBackTollBar::RedrawAllRows() {
  for (auto& [index, row] : m_mapRow) {
    if (row->index < 0) continue;
    DrawRecordBar(*row);
    DrawRow(*row);
    DrawRowName(*row);
  }
  return RefreshBar(-1);
}

void CPlayBackTollBar::ComposeBars(QImage* out, int W, int H) {
  QImage bars;
  int offset = 0;
  if (m_nZoom == kZoomDay) {
    // ShrinkDay first narrows the day so that recorded minutes survive; the scaling after it then
    // only stretches wide bars and sets the height.
    bars = ShrinkDay(m_rows, std::max(W, 1))
               .scaled(std::max(W, 1), std::max(H, 1), Qt::IgnoreAspectRatio, Qt::FastTransformation);
  } else if (m_nZoom == kZoomMinutes) {
    const int first = m_nBeginSecond / 60;
    // Each minute takes 4 pixels, and one more is taken for the part left over: a width of 702
    // needs 176 minutes, or 704 pixels. Near midnight the count is cut to the minutes left.
    bars = Widen(m_rows, first, std::min(W / 4 + 1, kMinutesPerDay - first), 4);
  } else {
    const int first = m_nBeginSecond / 60;
    // One minute more than the span, so the part cut off by the offset is made up.
    bars = Widen(m_rows, first, std::min((W / 2) / 60 + 2, kMinutesPerDay - first), 120);
    // The cut starts on a whole minute, so the seconds beyond it are skipped at 2 pixels each. A
    // view from second 3690 starts at minute 61 with an offset of 60; for a width of 600 it takes
    // 7 minutes, or 840 pixels, enough for the 660 needed.
    offset = (m_nBeginSecond % 60) * 2;
  }
  bars = bars.convertToFormat(QImage::Format_RGB32);
  QPainter p(out);
  p.drawImage(QPoint(kNameWidth, kRowsTop), bars, QRect(offset, 0, W, H));
  // The marks go onto the composed picture and not into m_rows, so moving a play position needs no
  // row to be redrawn.
  for (const auto& [index, row] : m_mapRow) {
    if (row->index < 0) continue;
    const int x = MarkX(m_nZoom, row->playPos, m_nBeginSecond, W);
    if (x < 0) continue;
    p.fillRect(kNameWidth + x, kRowsTop + row->index * kRowHeight, 2, kRowHeight, QColor(kPalette[kMark]));
  }
}

void CPlayBackTollBar::ComposeScale(QImage* out, int W) {
  QPainter p(out);
  if (m_nZoom == kZoomDay) {
    p.drawImage(kNameWidth, 5, m_hourScale);
  } else if (m_nZoom == kZoomMinutes) {
    p.drawImage(QPoint(kNameWidth, 0), m_minuteScale, QRect((m_nBeginSecond / 60) * 4, 0, W, kScaleHeight));
  } else {
    const int px = m_nBeginSecond * 2;
    const int k = SecondScaleImage(m_nBeginSecond);
    // For a view from second 28700 in image 0, px is 57400 and 200 columns are left there. A bar
    // 700 wide takes those and then the first 500 columns of image 1.
    const int inImage = px - k * 57600;
    const int first = std::min(W, 57600 - inImage);
    p.drawImage(QPoint(kNameWidth, 0), m_secondScale[k], QRect(inImage, 0, first, kScaleHeight));
    if (first < W && k < 2)  // the span crosses an 8-hour seam
      p.drawImage(QPoint(kNameWidth + first, 0), m_secondScale[k + 1], QRect(0, 0, W - first, kScaleHeight));
  }
}

// Composes m_view anew from the stored images. Callers that only want a redraw pass -1, which
// keeps the zoom. The view gets the widget's size even when there is nothing to show yet, as
// paintEvent draws it only if the sizes match.
int CPlayBackTollBar::RefreshBar(int zoom) {
  if (zoom >= kZoomDay && zoom <= kZoomSeconds) m_nZoom = zoom;
  if (m_nZoom < kZoomDay || m_nZoom > kZoomSeconds) return -10001;
  const int W = m_nBarWidth, H = RowsHeight(height());
  m_view = Canvas(width(), height());
  if (W <= 0 || H <= 0 || m_rows.isNull()) return 0;
  m_pSlider->ShowThumb(m_nZoom != kZoomDay);
  ComposeBars(&m_view, W, H);
  ComposeScale(&m_view, W);
  QPainter p(&m_view);
  p.fillRect(0, 0, kNameWidth, kScaleHeight, kBackColor);
  p.setPen(Qt::black);
  p.setFont(Arial(16));
  p.drawText(QRect(12, 1, 50, 16), Qt::AlignLeft | Qt::AlignVCenter, Hms(m_nZoom == kZoomDay ? 0 : m_nBeginSecond));
  p.drawImage(0, kRowsTop, m_names);
  p.setFont(Arial(12));
  if (!m_clickRowText.isEmpty())
    p.drawText(QRect(0, kRowsTop + H - 12, kNameWidth, 12), Qt::AlignLeft | Qt::AlignVCenter, m_clickRowText);
  p.setFont(Arial(14));
  p.drawText(QRect(0, height() - kSliderHeight, kNameWidth, 16), Qt::AlignCenter, m_clickTimeText);
  update();
  return 0;
}

void CPlayBackTollBar::ZoomInto(int zoom) {
  if (zoom != kZoomDay) {
    const int span = SpanSeconds(zoom, m_nBarWidth);
    // The range is set before the value because the slider limits a value to its range. Its
    // maximum is the last start at which the span still fits into the day: a span of 360 seconds
    // gives 86040. The view opens around the second last clicked on the bars.
    m_pSlider->setRange(0, std::max(0, kDaySeconds - span));
    m_nBeginSecond = BeginAround(zoom, m_nSelSecond, m_nBarWidth);
    m_pSlider->setValue(m_nBeginSecond);
  }
  m_nZoom = zoom;
  SetZoomFonts();
  RefreshBar(zoom);
}

void CPlayBackTollBar::OnBnClickedBtnHour() { ZoomInto(kZoomDay); }
void CPlayBackTollBar::OnBnClickedBtnMinute() { ZoomInto(kZoomMinutes); }
void CPlayBackTollBar::OnBnClickedBtnSecond() { ZoomInto(kZoomSeconds); }

// Turns a slider action into a new start second. A single step forward counts only in the minute
// zoom; actions not listed end here without a redraw or a signal.
void CPlayBackTollBar::OnHScroll(int action, int position) {
  switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
    case QAbstractSlider::SliderPageStepSub:
    case QAbstractSlider::SliderPageStepAdd:
    case QAbstractSlider::SliderMove: m_nBeginSecond = BeginFromSlider(m_nZoom, position, false); break;
    case QAbstractSlider::SliderSingleStepAdd:
      if (m_nZoom != kZoomMinutes) return;
      m_nBeginSecond = BeginFromSlider(m_nZoom, position, true);
      break;
    default: return;
  }
  // ZoomInto makes the maximum the last start that still fills the bar, so this limit keeps the
  // cuts made in ComposeBars and ComposeScale within the day.
  m_nBeginSecond = std::clamp(m_nBeginSecond, 0, m_pSlider->maximum());
  if (m_nZoom == kZoomMinutes) {
    const QSignalBlocker quiet(m_pSlider);  // the slider follows; it is no new move
    m_pSlider->setSliderPosition(m_nBeginSecond);
  }
  RefreshBar(-1);
  emit TimeBarChanged();
}

void CPlayBackTollBar::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  emit TimeBarChanged();
  const QPoint pt = event->position().toPoint();
  const Hit hit = HitTest(pt.x(), pt.y(), m_nZoom, m_nBeginSecond, m_nBarWidth, m_nRowCount, false);
  if (hit.onBar) {
    m_nSelSecond = hit.second;
    auto it = m_mapRow.find(hit.row);
    // A click beside the filled rows empties the text, so the date of an earlier row does not stay
    // on show.
    m_clickRowText = it != m_mapRow.end() && it->second->index >= 0
                         ? QString::asprintf("CH:%d %d-%02d-%02d", hit.row, it->second->year, it->second->month,
                                             it->second->day)
                         : QString();
    m_clickTimeText = Hms(hit.second);
    RefreshBar(-1);
  }
  // The labels let mouse events through to this widget, so their rectangles are tested here; label
  // i stands for zoom i + 1.
  for (int i = 0; i < 3; ++i)
    if (m_pZoom[i]->geometry().contains(pt)) ZoomInto(i + 1);
}

void CPlayBackTollBar::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(event);
  const QPoint pt = event->position().toPoint();
  const Hit hit = HitTest(pt.x(), pt.y(), m_nZoom, m_nBeginSecond, m_nBarWidth, m_nRowCount, true);
  // On a row's name the second is -100, which the receiver has to tell from a time.
  if (hit.row >= 0) emit TimeBarDblClk(hit.row, hit.second);
}

void CPlayBackTollBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), kBackColor);
  // A picture of another size belongs to an earlier layout and is left out, so just the background
  // shows.
  if (m_view.size() == size()) p.drawImage(0, 0, m_view);
}

void CPlayBackTollBar::keyPressEvent(QKeyEvent* event) {
  // Enter never closes the timeline.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) return;
  // Other keys go to the base class, which passes them on to the parent; the keys caught above
  // count as handled and stop here.
  QWidget::keyPressEvent(event);
}
