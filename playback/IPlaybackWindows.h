#pragma once
// The seam between the record search page and its nine playback windows.
// The page owns the search (criteria, result list, timeline rows) and calls
// these operations; the windows, their player and their status live behind
// it. The page gives the windows a host widget (`PlaybackArea`) and lays it
// out; everything inside the area is the windows' own.
//
// Every operation has a harmless default, so the page runs (and is tested)
// with no windows installed.
#include <string>

#include "playback/RecSearchTypes.h"

class QWidget;

class IPlaybackWindows {
 public:
  virtual ~IPlaybackWindows() = default;

  // The page's area for the windows; called once when the page is built.
  virtual void Attach(QWidget* /*area*/) {}
  // Windows shown (1, 2, 4 or 9; larger split counts are clamped by the page).
  virtual void Layout(int /*splitCount*/) {}

  // Plays one local file of the result list (its row in the list as shown;
  // the page keeps which window plays which row). Returns the window it
  // plays in, or -1 when none was free. Paths are the program's GBK text.
  virtual int PlayFile(int /*listRow*/, const std::string& /*path*/) { return -1; }
  // Plays a timeline row's day from a second of the day (0..86399), or
  // handles a double click on the row's name (second -100). Returns the
  // window playing, or -1 when nothing was started.
  virtual int PlayTimeRow(int /*row*/, int /*second*/, const _PB_STATUS& /*row status*/) { return -1; }

  // Window state, for the page's "free window" choices.
  virtual bool IsPlaying(int /*window*/) const { return false; }
  virtual bool Exists(int /*window*/) const { return false; }

  // The windows fill their picture (1) or keep its aspect (0).
  virtual void SetFullDisp(int /*on*/) {}

  // Stops every window (page closing, device change during a download...).
  virtual void StopAll() {}

  // Full screen and back; false when the windows leave it to the page.
  virtual bool SwitchFullScreen() { return false; }
  // The mouse mode (0 pointer, 1 move, 2 zoom in, 3 zoom out) for every window.
  virtual void SetMouseMode(int /*mode*/) {}
  // The path a window was last given to play (the clip tool's source); empty when none.
  virtual std::string WindowFile(int /*window*/) const { return {}; }
};

// The instance used when no windows are installed: every call is a no-op.
IPlaybackWindows& NoPlaybackWindows();
