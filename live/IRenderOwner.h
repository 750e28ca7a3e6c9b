#pragma once
// What a stream session needs of the video window whose render area it is
// bound to: a session that leaves a window resets it, and the alarm-linkage
// and map windows choose other players for sound and talk, and the window
// shows when the stream's signal is lost.
#include <QWidget>

class IRenderOwner {
 public:
  virtual ~IRenderOwner() = default;
  virtual int ResetWatch() = 0;
  virtual bool IsAlarmWindow() const = 0;
  virtual bool IsMapWindow() const = 0;
  // The pull client reported the stream gone (lost) or flowing again;
  // refused: the camera refused the user or password.
  virtual void SetSignalLost(bool lost, bool refused = false) = 0;

  // The video window that owns a render area, or null.
  static IRenderOwner* Of(QWidget* renderArea) {
    return renderArea ? dynamic_cast<IRenderOwner*>(renderArea->parentWidget()) : nullptr;
  }
};
