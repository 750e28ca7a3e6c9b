#pragma once
// The stream player: one instance per render window, a child window that
// covers it. It decodes the frames it is given and paints the newest
// picture. InputData and SetRecordState may be called from any thread and
// never wait for the UI thread; everything else is called on the UI thread.
#include <functional>

#include "sys/WinTypes.h"

class QWidget;

namespace kavo {

// Snapshot picture formats (the CapturePicFmt setting).
enum SnapshotFormat : long { kSnapRawYuv = 0, kSnapJpg = 1, kSnapBmp = 2 };

// Zoom modes of SetZoomMode.
enum ZoomMode : long { kZoomNormal = 0, kZoomIn = 1, kZoomOut = 2, kZoomMove = 3 };

class IFlowenCtrl {
 public:
  virtual ~IFlowenCtrl() = default;

  virtual long OpenPlayer(const char* name) = 0;  // dispid 7: the render id
  // type 1 video (_VIDEO_PARAM, 536) / 0 audio (_AUDIO_PARAM, 276)
  virtual long SetupDecoder(long type, long renderId, const BYTE* param, long len) = 0;  // 1
  virtual long InputData(long type, long renderId, const BYTE* data, long len, const BYTE* info,
                         long infoLen) = 0;                 // 2
  virtual long CloseDecoder(long type, long renderId) = 0;  // 3
  virtual long ClosePlayer(long renderId) = 0;              // 8
  virtual long SetSound(long renderId, long on) = 0;        // 14: 0 = success
  virtual long SetZoomMode(long renderId, long mode) = 0;   // 17
  virtual void SetShowLastFrame(long value) = 0;            // 26
  // 27: writes the last picture under the prefix, naming the file itself;
  // 0 when a file was written, -1 otherwise.
  virtual long SnapShot(long renderId, long format, const char* prefix) = 0;
  virtual void SetRecordState(long streamId, long on) = 0;  // 30
  virtual long SetFullDisp(long value) = 0;                 // 45: 1 fill the window, 0 keep the aspect
  virtual void ReleaseWithoutWait() = 0;                    // 47
  virtual void SetSpeakState(long streamId, long on) = 0;   // 50
  virtual void Flip(long streamId, long value) = 0;         // 54
  virtual void SetBufferTick(long ms) = 0;                  // 57
  virtual void SetBufferCount(long frames) = 0;             // 59

  // The control's window, for placing it over (and moving it between)
  // render windows.
  virtual QWidget* Window() = 0;
  // Called at the start of the control's destruction, also when its parent
  // window destroys it; the owner forgets the control there.
  void SetDestroyNotify(std::function<void()> notify) { m_destroyNotify = std::move(notify); }

 protected:
  void NotifyDestroyed() {
    if (m_destroyNotify) m_destroyNotify();
    m_destroyNotify = nullptr;
  }

 private:
  std::function<void()> m_destroyNotify;
};

}  // namespace kavo
