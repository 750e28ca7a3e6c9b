#pragma once
// The picture a player widget shows. The player's thread keeps each decoded
// frame whole (for snapshots) and scales it in YUV to the size shown; the
// UI thread converts that picture to RGB as it paints it, straight into the
// widget's backing store. A picture shown at its own size is the decoded
// frame itself, not a copy. One lock guards the kept frame and the picture;
// scaling runs outside it (into a spare buffer that then trades places with
// the picture), and the thread asks for one repaint at a time by a posted
// event.
#include <QImage>
#include <QRect>
#include <QSize>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

struct AVFrame;
class QEvent;
class QPainter;
class QWidget;

namespace kavo {

class CFrameScaler;

class CVideoSurface {
 public:
  // The picture, as Paint hands it to its callback.
  class Front {
   public:
    bool IsNull() const;
    QSize Size() const;
    // Draws the picture at target (of the picture's size, as DisplayRect
    // places it).
    void Draw(QPainter& painter, const QRect& target) const;

   private:
    friend class CVideoSurface;
    explicit Front(const CVideoSurface& surface) : m_surface(surface) {}
    const CVideoSurface& m_surface;
  };

  explicit CVideoSurface(QWidget* widget);
  ~CVideoSurface();
  CVideoSurface(const CVideoSurface&) = delete;
  CVideoSurface& operator=(const CVideoSurface&) = delete;

  // The size pictures are scaled to: the widget's picture area (UI thread).
  void SetTarget(int width, int height);
  QSize Target() const { return QSize(m_targetW, m_targetH); }

  // --- the player's thread
  // Keeps the full frame for snapshots.
  void KeepFrame(AVFrame* frame);
  // Scales the frame into the picture; onPublished runs under the lock
  // when a picture was made. True when it was.
  bool Publish(CFrameScaler& scaler, const AVFrame* frame, QRect crop, const QSize& size, bool flipVertical, int flags,
               const std::function<void()>& onPublished = {});
  // Scales the kept frame again into the picture (the view changed and no
  // new frame came), where place says; any thread. False when no frame is
  // kept; a frame kept meanwhile wins over the one scaled again.
  bool RescaleKept(CFrameScaler& scaler, int flags,
                   const std::function<void(const AVFrame* kept, QRect& crop, QSize& size)>& place);
  // Asks the widget for one repaint; from any thread.
  void RequestRepaint();

  // --- the UI thread
  // The widget's event(): true for the repaint the thread asked for.
  bool HandleEvent(QEvent* e);
  // Forgets the picture and the kept frame, and repaints.
  void Clear();
  // Runs paint with the picture under the lock.
  void Paint(const std::function<void(const Front& front)>& paint) const;
  // A reference to the kept frame in out; false when none is kept.
  bool CopyFrame(AVFrame* out) const;
  // Runs read under the lock, for what the owner publishes beside the picture.
  void Locked(const std::function<void()>& read) const;

 private:
  // Puts picture (made by scaler's result) in front; returns what it
  // replaced, or null when that went back as the spare buffer.
  AVFrame* TakeFront(AVFrame* picture, bool own);
  AVFrame* TakeSpare();
  void KeepAsSpare(AVFrame* frame);

  QWidget* m_widget;
  mutable std::mutex m_mutex;
  AVFrame* m_front = nullptr;  // the picture shown, 4:2:0 at the size shown
  bool m_frontOwn = false;     // our own buffer, not the decoder's frame
  AVFrame* m_spare = nullptr;  // the next picture's buffer
  uint64_t m_frontSerial = 0;  // pictures put in front
  uint64_t m_keptSerial = 0;   // frames kept
  mutable QImage m_rgb;        // the picture in RGB, where a painter needs one
  mutable uint64_t m_rgbSerial = 0;
  AVFrame* m_lastFrame = nullptr;
  std::atomic<int> m_targetW{0}, m_targetH{0};
  std::atomic<bool> m_repaintPending{false};
};

}  // namespace kavo
