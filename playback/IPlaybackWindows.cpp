#include "playback/IPlaybackWindows.h"

IPlaybackWindows& NoPlaybackWindows() {
  static IPlaybackWindows none;
  return none;
}
