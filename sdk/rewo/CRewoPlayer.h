#pragma once
// The playback player's widget: the control the pages drive, its picture,
// play bar, digital zoom and full screen. Reading, decoding and pacing are
// its engine's (CRewoEngine), on the engine's thread; the widget paints
// what the engine publishes into its surface and hears of progress and of
// the end of a file on the UI thread.
//
// Threads: everything here is the UI thread's, except the surface, which
// the engine's thread publishes into under the surface's own lock, and what
// that thread reads through the placement it was given (ShownPlace): the
// zoom under m_zoomMutex, the full-display switch and the surface's target
// size (both atomic). The engine's own rules are in CRewoEngine.h.
#include <QImage>
#include <QRect>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "sdk/flowen/CVideoSurface.h"
#include "sdk/flowen/ZoomState.h"
#include "sdk/pulvex/StreamRecords.h"
#include "sdk/rewo/CRewoEngine.h"
#include "sdk/rewo/IRewoCtrl.h"

struct AVFrame;

namespace kavo {

class CFrameScaler;

class CRewoPlayer : public QWidget, public IRewoCtrl {
 public:
  // Microseconds on a monotonic clock; tests drive the playback clock.
  using Clock = CRewoEngine::Clock;

  explicit CRewoPlayer(QWidget* parent = nullptr);
  ~CRewoPlayer() override;

  long SetFullScreen(long on) override;
  // A mouse mode other than the pointer: the mouse zooms and moves the
  // picture, and clicks are not the page's.
  long IsZoomMode() override { return m_mouseMode != 0 ? 1 : 0; }
  long SetMediaParam(const QString& base64, long size, long kind) override;
  long InputVideoData(const unsigned char* data, long len, const unsigned char* info, long infoLen) override;
  long InputAudioData(const unsigned char* data, long len, const unsigned char* info, long infoLen) override;
  long Play() override;
  long Stop() override;
  long OpenFile(const QString& path) override;
  long GetPlayState() override;
  long SetSavePath(long language, const QString& folder) override;
  long SetFullDisp(long on) override;
  long SetLanguage(long language) override;
  long IsPlaying() override;
  long SetPlayFlag(long flag) override;
  long SetControl(long code, long value) override;
  long SetPlayTime(long kind, long seconds) override;
  long SetMouseMode(long mode) override;
  long GetMediaState(long kind) override;
  long StopPlay() override { return Stop(); }
  long SetSound(long on) override;
  long Pause(long on) override;
  long SetSpeedStep(long step) override;
  long SpeedStep() override;
  long StepFrame() override;
  long PositionMs() override { return static_cast<long>(m_engine.PositionMs()); }
  long LengthMs() override;
  QString Snapshot() override;
  QWidget* Window() override { return this; }

  // Before the first playback.
  void SetClock(Clock clock) { m_engine.SetClock(std::move(clock)); }
  // Pictures published since construction (for tests and the benchmark).
  uint64_t PresentedFrames() const { return m_engine.PresentedFrames(); }
  // The status line the window shows (empty while a picture plays).
  QString StatusText() const { return m_status; }
  // The full-screen state of the control itself.
  bool IsControlFullScreen() const { return m_fullScreen; }

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;

 private:
  enum class Mode { None, File, Stream };

  void StartPlayback(Mode mode);
  // Where a frame is shown: its part under the digital zoom (null: all of
  // it), and the size that part is scaled to for the window. Any thread.
  void ShownPlace(const AVFrame* frame, QRect& crop, QSize& size) const;
  // The last picture again after the zoom changed, also while paused.
  void RescaleLastFrame();
  // Where the point lies in the painted picture, as fractions (0..1).
  QPointF PictureFraction(const QPoint& at) const;
  void OnEnded();
  void SetStatus(const QString& text);
  void DoBarButton(int button, const QPoint& at);

  // --- read by the engine's thread too (see ShownPlace)
  CVideoSurface m_surface;
  std::atomic<bool> m_fullDisp{false};
  mutable std::mutex m_zoomMutex;
  CZoomState m_zoom;  // the digital zoom of the mouse modes (m_zoomMutex)

  // --- UI thread
  Mode m_mode = Mode::None;
  long m_state = kRewoIdle;
  _VIDEO_PARAM m_streamVideo{};
  _AUDIO_PARAM m_streamAudio{};
  bool m_haveStreamVideo = false, m_haveStreamAudio = false;
  long m_lengthOverrideS = -1;
  long m_controls[16] = {};
  long m_playFlag = 0;
  long m_mouseMode = 0;  // 0 pointer, 1 zoom in, 2 zoom out, 3 move
  bool m_dragging = false;
  QPoint m_dragFrom;
  std::unique_ptr<CFrameScaler> m_uiScaler;  // RescaleLastFrame's
  long m_language = 0;
  std::string m_saveFolder;
  QString m_status;
  QString m_fileName;
  bool m_fullScreen = false;
  QWidget* m_savedParent = nullptr;
  QRect m_savedGeometry;
  Qt::WindowFlags m_savedFlags;

  // Last: its thread uses the members above, so it stops before they go.
  CRewoEngine m_engine;
};

}  // namespace kavo
