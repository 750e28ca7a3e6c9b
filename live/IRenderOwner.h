#pragma once
// What a stream session needs of the video window whose render area it is
// bound to: a session that leaves a window resets it, and the alarm-linkage
// and map windows choose other players for sound and talk, and the window
// shows when the stream's signal is lost.
#include <QWidget>

// Why a window has no picture, as the pull client found it.
enum class NoSignalReason {
  kNone,               // the signal was lost (or the reason is not known)
  kLoginRefused,       // the camera refused the user or password
  kStreamNotFound,     // the camera has no stream at that path
  kConnectionRefused,  // nothing answers at the camera's address and port
  kNoAnswer,           // the camera took the connection but never answered
  kTransportRefused,   // the camera took neither RTP over TCP nor over UDP
};

class IRenderOwner {
 public:
  virtual ~IRenderOwner() = default;
  virtual int ResetWatch() = 0;
  virtual bool IsAlarmWindow() const = 0;
  virtual bool IsMapWindow() const = 0;
  // The pull client reported the stream gone (lost) or flowing again, and
  // what it found the reason to be.
  virtual void SetSignalLost(bool lost, NoSignalReason reason = NoSignalReason::kNone) = 0;

  // The video window that owns a render area, or null.
  static IRenderOwner* Of(QWidget* renderArea) {
    return renderArea ? dynamic_cast<IRenderOwner*>(renderArea->parentWidget()) : nullptr;
  }
};
