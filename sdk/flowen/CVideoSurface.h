#pragma once
// The picture a player widget shows. The player's thread keeps each decoded
// frame whole (for snapshots) and scales it into the front image; the UI
// thread paints the front image. One lock guards both, so a full-HD window
// holds one RGB picture, not two, and the thread asks for one repaint at a
// time by a posted event.
#include <QImage>
#include <QRect>
#include <QSize>

#include <atomic>
#include <functional>
#include <mutex>

struct AVFrame;
class QEvent;
class QWidget;

namespace kavo {

class CFrameScaler;

class CVideoSurface {
 public:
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
  // Scales the frame into the front image; onPublished runs under the lock
  // when a picture was made. True when it was.
  bool Publish(CFrameScaler& scaler, const AVFrame* frame, QRect crop, const QSize& size, bool flipVertical, int flags,
               const std::function<void()>& onPublished = {});
  // Scales the kept frame again into the front image (the view changed and
  // no new frame came); false when no frame is kept.
  bool RescaleKept(const std::function<void(const AVFrame* kept, QImage& front)>& scale);
  // Asks the widget for one repaint; from any thread.
  void RequestRepaint();

  // --- the UI thread
  // The widget's event(): true for the repaint the thread asked for.
  bool HandleEvent(QEvent* e);
  // Forgets the picture and the kept frame, and repaints.
  void Clear();
  // Runs paint with the front image (null when there is none) under the lock.
  void Paint(const std::function<void(const QImage& front)>& paint) const;
  // A reference to the kept frame in out; false when none is kept.
  bool CopyFrame(AVFrame* out) const;
  // Runs read under the lock, for what the owner publishes beside the picture.
  void Locked(const std::function<void()>& read) const;

 private:
  QWidget* m_widget;
  mutable std::mutex m_mutex;
  QImage m_front;
  AVFrame* m_lastFrame = nullptr;
  std::atomic<int> m_targetW{0}, m_targetH{0};
  std::atomic<bool> m_repaintPending{false};
};

}  // namespace kavo
