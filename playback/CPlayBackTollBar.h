#pragma once
// The 24-hour timeline under the playback windows: a name column and, per
// row, the day's minute map as a coloured bar with a red mark at the row's
// play position; above them a time scale zoomed to the day, to minutes or
// to seconds, and a slider to move through the day when zoomed. A click
// shows the row's channel and date and the clicked time; a double click
// asks the page to play that row from that second.
//
// The bars are kept one pixel per minute in an 8-bit palette image and the
// scales are rendered once per size; a refresh cuts, widens and composes the
// visible part into `View()`, which the widget paints (tests read it too).
#include <QImage>
#include <QWidget>

#include <map>
#include <memory>
#include <string>

class CSkinSlider;
class CSkinStatic;

class CPlayBackTollBar : public QWidget {
  Q_OBJECT
 public:
  enum { IDD = 338, IDC_ZOOM_HOUR = 1391, IDC_ZOOM_MINUTE = 1392, IDC_ZOOM_SECOND = 1393, IDC_SLIDER = 1394 };
  // Palette indexes of the images.
  enum : int { kBlack = 0, kBack = 1, kSchedule = 2, kAlarm = 3, kNoRecord = 4, kMark = 9, kTransparent = 250 };

  explicit CPlayBackTollBar(QWidget* parent);
  ~CPlayBackTollBar() override;

  // map: up to 1440 letters (null: none; a shorter map ends at its zero);
  // name: at most 31 bytes of GBK, "video<row>" when null or empty.
  // 0, or -1 row below 0, -2 the row does not fit the rows image, -3 row
  // not below the row count.
  int SetRowRecord(const char* map, const char* name, int row);
  int SetRowDate(int row, int year, int month, int day);
  int ClearRow(int row);
  int GetPlayPos(int row) const;
  // 0, -1 second outside 0..86400, -2 no such row or an empty one.
  int SetPlayPos(int row, int second);
  int RedrawAllRows();
  // zoom 1..3 becomes the zoom (other values keep it); -10001 when the
  // zoom held is none of them.
  int RefreshBar(int zoom);
  void OnBnClickedBtnHour();
  void OnBnClickedBtnMinute();
  void OnBnClickedBtnSecond();
  void SetLanguage(int /*language*/) {}

  int Zoom() const { return m_nZoom; }
  int BeginSecond() const { return m_nBeginSecond; }
  int SelSecond() const { return m_nSelSecond; }
  int BarWidth() const { return m_nBarWidth; }
  int RowCount() const { return m_nRowCount; }
  // The composed picture of the last refresh (client size).
  const QImage& View() const { return m_view; }
  const QImage& RowsImage() const { return m_rows; }
  // The texts of the click strip and the click box.
  const QString& ClickRowText() const { return m_clickRowText; }
  const QString& ClickTimeText() const { return m_clickTimeText; }
  CSkinSlider* Slider() const { return m_pSlider; }

  // Slider moves by scroll action (QAbstractSlider::SliderAction).
  void OnHScroll(int action, int position);

 signals:
  // A double click: the row and the second of the day, or -100 on its name.
  void TimeBarDblClk(int row, int second);
  // After every click and slider move (the page does not act on it).
  void TimeBarChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  struct Row;
  void BuildScales(int barWidth);
  void BuildRowImages(int height);
  void DrawRecordBar(Row& row);
  void DrawRow(const Row& row);
  void DrawRowName(const Row& row);
  void ComposeBars(QImage* out, int barWidth, int height);
  void ComposeScale(QImage* out, int barWidth);
  void SetZoomFonts();
  void ZoomInto(int zoom);

  std::map<int, std::unique_ptr<Row>> m_mapRow;
  CSkinStatic* m_pZoom[3];
  CSkinSlider* m_pSlider;
  int m_nZoom = 1;
  int m_nBeginSecond = 0;
  int m_nSelSecond = 0;
  int m_nBarWidth = 0;
  int m_nRowCount = 0;
  QImage m_hourScale, m_minuteScale, m_secondScale[3];
  QImage m_rows;   // 1440 x H, palette
  QImage m_names;  // 84 x H
  QImage m_view;
  QString m_clickRowText, m_clickTimeText;
};
