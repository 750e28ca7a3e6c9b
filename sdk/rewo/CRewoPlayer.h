#pragma once
// The playback player on FFmpeg and Qt. A file or a pushed stream is read
// and decoded on the player's own thread with the media engine's decoders;
// each picture waits for its time on the playback clock (speed x1/8 .. x8),
// is scaled to the window and published; the UI thread only paints it and
// the play bar. Progress and the end of a file come back to the UI thread
// as posted calls, tagged with the playback they belong to, so a late one
// from a file already replaced is dropped.
#include <QImage>
#include <QRect>
#include <QWidget>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sdk/flowen/CAudioOut.h"
#include "sdk/flowen/CVideoSurface.h"
#include "sdk/flowen/ZoomState.h"
#include "sdk/pulvex/StreamRecords.h"
#include "sdk/rewo/CRewoFileSource.h"
#include "sdk/rewo/IRewoCtrl.h"

struct AVFrame;

namespace kavo {

class CFrameScaler;

class CRewoPlayer : public QWidget, public IRewoCtrl {
 public:
  // Microseconds on a monotonic clock; tests drive the playback clock.
  using Clock = std::function<int64_t()>;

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
  long PositionMs() override { return static_cast<long>(m_positionMs.load()); }
  long LengthMs() override;
  QString Snapshot() override;
  QWidget* Window() override { return this; }

  // Before the first playback.
  void SetClock(Clock clock) { m_clock = std::move(clock); }
  // Pictures published since construction (for tests and the benchmark).
  uint64_t PresentedFrames() const { return m_presented.load(); }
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
  struct StreamFrame {
    bool video = false;
    std::vector<uint8_t> data;
    _FRAME_INFO info{};
  };
  struct Request {  // what the UI thread asks of the playing thread (m_mutex)
    bool quit = false;
    bool paused = false;
    long speedStep = 0;
    int64_t seekMs = -1;
    int steps = 0;
  };
  class Pacer;
  struct Setup {  // what one playback plays, copied for its thread
    bool file = false;
    _VIDEO_PARAM video{};
    _AUDIO_PARAM audio{};
    std::vector<uint8_t> audioConfig;
    int frameMs = 40;
  };

  void StartThread(Mode mode);
  void StopThread();
  void PlayLoop(uint64_t generation, const Setup& setup);
  bool NextFrame(bool file, CRewoFileSource::Frame& frame, bool& ended);
  bool WaitForTurn(int64_t mediaMs, Pacer& pacer);
  void Present(AVFrame* frame, int64_t mediaMs, uint64_t generation, CFrameScaler& scaler);
  // Where a frame is shown: its part under the digital zoom (null: all of
  // it), and the size that part is scaled to for the window.
  void ShownPlace(const AVFrame* frame, QRect& crop, QSize& size);
  // The last picture again after the zoom changed, also while paused (UI thread).
  void RescaleLastFrame();
  // Where the point lies in the painted picture, as fractions (0..1).
  QPointF PictureFraction(const QPoint& at) const;
  void PostProgress(uint64_t generation, int64_t ms);
  void PostEnded(uint64_t generation);
  void OnEnded(uint64_t generation);
  void StartAudio(const _AUDIO_PARAM& param);
  void SetStatus(const QString& text);
  void DoBarButton(int button, const QPoint& at);
  bool OperatorPaused() const;  // the play bar (or a step) paused play
  int64_t NowUs() const;

  // --- shared with the playing thread
  mutable std::mutex m_mutex;
  std::condition_variable m_cv;
  Request m_req;
  std::unique_ptr<Pacer> m_pacer;
  std::deque<StreamFrame> m_streamQueue;
  bool m_streamWaitKey = true;
  std::thread m_thread;
  Clock m_clock;
  std::atomic<uint64_t> m_generation{0};
  std::atomic<int64_t> m_positionMs{-1};
  std::atomic<bool> m_fullDisp{false};
  std::atomic<bool> m_soundOn{false};
  std::atomic<uint64_t> m_presented{0};
  int64_t m_postedSecond = -1;  // playing thread only

  // --- picture published by the playing thread
  CVideoSurface m_surface;
  mutable std::mutex m_zoomMutex;
  CZoomState m_zoom;  // the digital zoom of the mouse modes (m_zoomMutex)

  // --- UI thread (the source belongs to the playing thread while it runs)
  CRewoFileSource m_source;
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
  CAudioOut m_audioOut;
  bool m_fullScreen = false;
  QWidget* m_savedParent = nullptr;
  QRect m_savedGeometry;
  Qt::WindowFlags m_savedFlags;
};

}  // namespace kavo
