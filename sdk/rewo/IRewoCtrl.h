#pragma once
// The playback player: one instance per playback window. It plays local
// record files (AVI and MP4) by itself, or a stream whose parameter blocks
// and frames its caller pushes in. It draws its own play bar and reports the
// operator's actions and its progress as events; the page decides what they
// mean for the playback source. Everything is called on the UI thread,
// except InputVideoData and InputAudioData, which may come from any thread
// and never wait for the UI thread.
#include <QString>

#include <functional>

class QWidget;

namespace kavo {

// Play states of GetPlayState. In kRewoIdle and kRewoEnded a window needs
// no Stop before it is reused.
enum RewoPlayState : long {
  kRewoIdle = 1,
  kRewoPlaying = 2,
  kRewoPaused = 3,
  kRewoStream = 4,  // stream mode, set up or rendering
  kRewoEnded = 8,
};

// Commands of the ctrlCmd event (the operator's play-bar buttons).
enum RewoCommand : int {
  kRewoCmdContinue = 1,
  kRewoCmdPause = 2,
  kRewoCmdStop = 3,
  kRewoCmdFast = 4,  // value: the factor 2..32 (0 and 1 pause and continue a relayed module)
  kRewoCmdPrevious = 6,
  kRewoCmdNext = 7,
  kRewoCmdSlow = 8,  // value: the divisor 2..32
  kRewoCmdSeek = 9,  // value: seconds into the file
  kRewoCmdNormalSpeed = 12,
};

// Types of the notify event.
enum RewoNotify : int {
  kRewoNotifyProgress = 23,  // text: the whole seconds played in the current file
  kRewoNotifyFileEnd = 24,   // the file played to its end
};

// SetControl codes. They change nothing but the mode the next playback runs in.
enum RewoControl : long {
  kRewoCtlFileMode = 3,      // a local file follows
  kRewoCtlStreamMode = 8,    // a stream follows (value: the source's mode)
  kRewoCtlAutoContinue = 9,  // 1: a new file starts playing without a pause
};

// Kinds of SetPlayTime and GetMediaState.
enum RewoTimeKind : long { kRewoTimeLength = 0, kRewoTimePosition = 1 };
enum RewoMediaKind : long { kRewoMediaVideo = 0, kRewoMediaAudio = 1, kRewoMediaPosition = 2 };

// The events, delivered on the UI thread. id is the window's control id.
struct RewoEvents {
  std::function<void(int id, int message, long x, long y)> mouse;
  std::function<void(int id, int type, const QString& text)> notify;
  std::function<void(int id, int command, int value)> ctrlCmd;
};

// Mouse messages of the mouse event.
enum RewoMouseMessage : int { kRewoLButtonUp = 0x0202, kRewoLButtonDblClk = 0x0203 };

class IRewoCtrl {
 public:
  virtual ~IRewoCtrl() = default;

  // Operations (the original dispatch ids beside them).
  virtual long SetFullScreen(long on) = 0;  // 1
  virtual long IsZoomMode() = 0;            // 2
  // text: Base64 of a _VIDEO_PARAM (kind 0, 536 bytes) or _AUDIO_PARAM
  // (kind 1, 276 bytes); 0 accepted, -1 refused.
  virtual long SetMediaParam(const QString& base64, long size, long kind) = 0;  // 5
  // One frame with its 16-byte _FRAME_INFO; 0 taken, -1 refused.
  virtual long InputVideoData(const unsigned char* data, long len, const unsigned char* info, long infoLen) = 0;  // 6
  virtual long InputAudioData(const unsigned char* data, long len, const unsigned char* info, long infoLen) = 0;  // 7
  virtual long Play() = 0;                                                                                        // 9
  virtual long Stop() = 0;                                                                                        // 17
  virtual long OpenFile(const QString& path) = 0;                      // 24: 1 opened, 0 not
  virtual long GetPlayState() = 0;                                     // 28
  virtual long SetSavePath(long language, const QString& folder) = 0;  // 31
  virtual long SetFullDisp(long on) = 0;                               // 45
  virtual long SetLanguage(long language) = 0;                         // 47
  virtual long IsPlaying() = 0;                                        // 49
  virtual long SetPlayFlag(long flag) = 0;                             // 50
  virtual long SetControl(long code, long value) = 0;                  // 51
  virtual long SetPlayTime(long kind, long seconds) = 0;               // 52
  virtual long SetMouseMode(long mode) = 0;                            // 53
  virtual long GetMediaState(long kind) = 0;                           // 55
  virtual long StopPlay() = 0;                                         // 56

  // The player's own controls beyond what the page calls.
  // Sound of the file or stream (off at first: the page gives it to the
  // selected window, so nine windows never play at once).
  virtual long SetSound(long on) = 0;
  virtual long Pause(long on) = 0;
  // Speed step: 0 normal, 1..3 fast x2/x4/x8, -1..-3 slow x1/2..x1/8.
  virtual long SetSpeedStep(long step) = 0;
  virtual long SpeedStep() = 0;
  virtual long StepFrame() = 0;
  virtual long PositionMs() = 0;  // -1 when nothing has been shown yet
  virtual long LengthMs() = 0;    // 0 when unknown
  // Writes the current picture as a JPEG into the save folder; the path, or
  // empty when there is no picture or the file could not be written.
  virtual QString Snapshot() = 0;

  virtual QWidget* Window() = 0;

  void SetControlId(int id) { m_id = id; }
  int ControlId() const { return m_id; }
  void SetEvents(RewoEvents events) { m_events = std::move(events); }

  // Raise an event (UI thread).
  void RaiseMouse(int message, long x, long y) {
    if (m_events.mouse) m_events.mouse(m_id, message, x, y);
  }
  void RaiseNotify(int type, const QString& text) {
    if (m_events.notify) m_events.notify(m_id, type, text);
  }
  void RaiseCtrlCmd(int command, int value) {
    if (m_events.ctrlCmd) m_events.ctrlCmd(m_id, command, value);
  }

 private:
  int m_id = 0;
  RewoEvents m_events;
};

// The speed factor of a step as numerator / denominator (x8 .. x1/8).
inline double RewoSpeedFactor(long step) {
  if (step > 3) step = 3;
  if (step < -3) step = -3;
  return step >= 0 ? double(1 << step) : 1.0 / double(1 << -step);
}

}  // namespace kavo
