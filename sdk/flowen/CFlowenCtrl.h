#pragma once
// The stream player on FFmpeg and Qt: a child widget that paints the newest
// decoded picture. Frames given to InputData (in decode order, timed by
// their decode time) wait in a jitter buffer that follows the measured
// arrival jitter, and are decoded on the player's own thread, which scales
// the picture to the widget and publishes it; the UI thread only paints.
// At most one repaint request is pending per player however fast pictures
// come.
#include <QImage>
#include <QWidget>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "sdk/flowen/CAudioOut.h"
#include "sdk/flowen/CVideoSurface.h"
#include "sdk/flowen/IFlowenCtrl.h"
#include "sdk/flowen/JitterBuffer.h"
#include "sdk/flowen/ZoomState.h"
#include "sdk/pulvex/StreamRecords.h"

struct AVFrame;

namespace kavo {

class CVideoDecoder;
class CAudioDecoder;
class CFrameScaler;

class CFlowenCtrl : public QWidget, public IFlowenCtrl {
 public:
  struct Stats {
    uint64_t inputFrames = 0;      // video frames given to InputData
    uint64_t decodedFrames = 0;    // video pictures out of the decoder
    uint64_t presentedFrames = 0;  // pictures scaled and published
    uint64_t paintedFrames = 0;    // published pictures that reached the screen
    uint64_t droppedFrames = 0;    // input dropped because decoding fell behind
    uint64_t corruptFrames = 0;    // frames the decoder rejected
    uint64_t audioSamples = 0;     // decoded audio samples (per channel)
  };

  explicit CFlowenCtrl(QWidget* parent = nullptr);
  ~CFlowenCtrl() override;

  long OpenPlayer(const char* name) override;
  long SetupDecoder(long type, long renderId, const BYTE* param, long len) override;
  long InputData(long type, long renderId, const BYTE* data, long len, const BYTE* info, long infoLen) override;
  long CloseDecoder(long type, long renderId) override;
  long ClosePlayer(long renderId) override;
  long SetSound(long renderId, long on) override;
  long SetZoomMode(long renderId, long mode) override;
  void SetShowLastFrame(long value) override;
  long SnapShot(long renderId, long format, const char* prefix) override;
  void SetRecordState(long streamId, long on) override;
  long SetFullDisp(long value) override;
  void ReleaseWithoutWait() override;
  void SetSpeakState(long streamId, long on) override;
  void Flip(long streamId, long value) override;
  void SetBufferTick(long ms) override;
  void SetBufferCount(long frames) override;
  QWidget* Window() override { return this; }

  Stats GetStats() const;
  // Paint delays (ms from InputData to the paint that showed the picture),
  // kept for the last 10,000 pictures; for the benchmark.
  std::vector<double> PaintLatencies() const;

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;

 private:
  struct Packet {
    std::vector<uint8_t> data;
    _FRAME_INFO info{};
    int64_t arrivalUs = 0;
    int64_t dueUs = 0;
  };
  struct Config {  // decoder set-up requested by the UI thread
    uint64_t generation = 0;
    bool video = false;
    bool audio = false;
    _VIDEO_PARAM videoParam{};
    _AUDIO_PARAM audioParam{};
  };
  class Decoders;

  void StartThread();
  void StopThread();
  void DecodeLoop();
  bool NextDue(std::unique_lock<std::mutex>& lock, std::vector<Packet>& video, std::vector<Packet>& audio);
  void Enqueue(bool video, Packet&& packet);
  bool Overloaded(const std::vector<Packet>& due) const;
  void RequestRepaint();
  void SetMouseMode(long mode);
  QPointF ViewFraction(const QPoint& pos) const;

  // --- state shared with the decoding thread (m_mutex)
  mutable std::mutex m_mutex;
  std::condition_variable m_cv;
  std::deque<Packet> m_videoQueue, m_audioQueue;
  CJitterBuffer m_videoJitter, m_audioJitter;
  Config m_config;
  bool m_videoWaitKey = true;
  bool m_stop = false;
  bool m_open = false;
  long m_renderId = 0;
  std::thread m_thread;

  // --- picture published by the decoding thread, and beside it (the surface's lock)
  CVideoSurface m_surface;
  int64_t m_frontArrivalUs = 0;
  uint64_t m_frontSeq = 0;
  uint64_t m_paintedSeq = 0;
  std::vector<double> m_latencies;

  // --- view settings, read by the decoding thread
  std::atomic<bool> m_fullDisp{false};
  std::atomic<bool> m_flipVertical{false};
  std::atomic<bool> m_mirror{false};
  std::atomic<bool> m_recording{false};
  std::atomic<bool> m_speaking{false};
  std::atomic<bool> m_soundOn{false};
  std::atomic<bool> m_visible{false};  // a hidden player decodes but neither converts nor paints
  mutable std::mutex m_zoomMutex;
  CZoomState m_zoom;

  // --- UI thread only
  bool m_showLastFrame = false;
  long m_zoomMode = kZoomNormal;
  QPoint m_dragFrom;
  bool m_dragging = false;
  QRect m_displayRect;
  CAudioOut m_audioOut;
  int m_audioRate = 0, m_audioChannels = 0;

  // --- counters
  std::atomic<uint64_t> m_inputFrames{0}, m_decodedFrames{0}, m_presentedFrames{0}, m_paintedFrames{0},
      m_droppedFrames{0}, m_corruptFrames{0}, m_audioSamples{0};
};

}  // namespace kavo
