#pragma once
// The seam between the record search page and its nine playback windows.
// The page owns the search (criteria, result list, timeline rows) and calls
// these operations; the windows, their player and their status live behind
// it. The page gives the windows a host widget (`PlaybackArea`) and lays it
// out; everything inside the area is the windows' own.
//
// Every operation is pure; the page runs with `NoPlaybackWindows()` until
// windows are installed.
#include <string>

#include "recording/RecSearchTypes.h"

class QString;
class QWidget;
namespace kavo {
class IRewoCtrl;
}

class IPlaybackWindows {
 public:
  virtual ~IPlaybackWindows() = default;

  // The page's area for the windows; called once when the page is built.
  virtual void Attach(QWidget* area) = 0;
  // Windows shown (1, 2, 4 or 9; larger split counts are clamped by the page).
  virtual void Layout(int splitCount) = 0;

  // Plays one local file of the result list (its row in the list as shown;
  // the page keeps which window plays which row). Returns the window it
  // plays in, or -1 when none was free. Paths are the program's GBK text.
  virtual int PlayFile(int listRow, const std::string& path) = 0;
  // Plays a timeline row's day from a second of the day (0..86399), or
  // handles a double click on the row's name (second -100). Returns the
  // window playing, or -1 when nothing was started.
  virtual int PlayTimeRow(int row, int second, const _PB_STATUS& rowStatus) = 0;

  // Sets up the window the list rule picks for a pushed stream: its Base64
  // parameter blocks (empty: none of that kind) and its length in seconds.
  // Returns the window, or -1 when none was free.
  virtual int PlayStream(const std::string& name, const QString& video, const QString& audio, int totalSeconds) = 0;
  // One frame of a window's pushed stream (media 0 video, 1 audio).
  virtual void InputStreamFrame(int window, int media, const unsigned char* data, long length,
                                const unsigned char* info16) = 0;
  // Stops one window.
  virtual void StopWindow(int window) = 0;
  // A playback a device streams from its own storage: the window a list
  // row (among the shown windows) or a timeline row takes, and its player,
  // which the page feeds with the device's parameters and frames. -1 / null
  // when there is none.
  virtual int ChooseStreamWindow(bool timelineRow) = 0;
  virtual kavo::IRewoCtrl* StreamPlayer(int window) = 0;

  // Window state, for the page's "free window" choices.
  virtual bool IsPlaying(int window) const = 0;
  virtual bool Exists(int window) const = 0;

  // The windows fill their picture (1) or keep its aspect (0).
  virtual void SetFullDisp(int on) = 0;
  // The folder the windows' snapshots go to (GBK), with the language flag.
  virtual void SetSavePath(int languageFlag, const std::string& gbkFolder) = 0;

  // Stops every window (page closing, device change during a download...).
  virtual void StopAll() = 0;

  // Full screen and back; false when the windows leave it to the page.
  virtual bool SwitchFullScreen() = 0;
  // The mouse mode (0 pointer, 1 move, 2 zoom in, 3 zoom out) for every window.
  virtual void SetMouseMode(int mode) = 0;
  // The path a window was last given to play (the clip tool's source); empty when none.
  virtual std::string WindowFile(int window) const = 0;
};

// The instance used when no windows are installed: every call is a no-op.
IPlaybackWindows& NoPlaybackWindows();
