/*
 * Picks the picture of a device tree item and decides which records a tree lists. DevStateIcon and
 * RefreshedDevIcon share OnlineIcon, whose -1 lets each choose its own fallback. The listing rules
 * read the current page globals, so their answer changes with the page.
 */
#include "devices/DevTreeRules.h"

#include <cstring>

#include "core/Settings.h"
#include "sys/TextCodec.h"

int g_bDevTreeShowChannel = 0;

namespace {

// The picture of an online record by its exact watch and record flags; -1
// when a flag holds a value other than 0 or 1.
int OnlineIcon(int watching, int recording) {
  if (watching == 1 && recording == 1) return kImgCamShownRecording;
  if (watching == 1 && recording == 0) return kImgCamShown;
  if (watching == 0 && recording == 1) return kImgCamRecording;
  if (watching == 0 && recording == 0) return kImgCamOnline;
  return -1;
}

}  // namespace

int DevStateIcon(const DevInfo& dev) {
  const int icon = dev.Online == 1 ? OnlineIcon(dev.IsWatching, dev.IsRecording) : -1;
  return icon >= 0 ? icon : kImgCamOffline;
}

int DevStateIconWithError(const DevInfo& dev) {
  const int icon = DevStateIcon(dev);
  // Online has to be tested again: a record with Online 1 but odd flags also arrives here as
  // offline, and it keeps that picture.
  return icon == kImgCamOffline && dev.Online == -1 ? kImgCamError : icon;
}

int NvrNodeImage(const DevInfo& dev) { return dev.Online == -1 ? kImgRecorderError : kImgRecorder; }

int RefreshedDevIcon(const DevInfo& dev) {
  const int online = dev.Online > 0 ? OnlineIcon(dev.IsWatching, dev.IsRecording) : -1;
  // Shown and recording together wins even for a recorder. With only one flag set, an NVR record
  // on channel 0 falls to the next line and gets the recorder picture.
  if (online == kImgCamShownRecording) return online;
  if (dev.DevType == DEV_TYPE_NVR && dev.CurNVRChannel == 0) return NvrNodeImage(dev);
  if (online >= 0) return online;
  return dev.Online == -1 ? kImgCamError : kImgCamOffline;
}

int VssStateImage(int state) {
  switch (state) {
    case 0: return kImgCamOffline;
    case 1: return kImgCamOnline;
    case 2: return kImgCamShown;
    case 3: return kImgCamRecording;
    case 4: return kImgCamShownRecording;
    default: return -1;
  }
}

std::string NameTail(const char* name, size_t n) {
  const size_t len = strnlen(name, 256);
  if (len <= n) return std::string(name, len);
  // Walk character boundaries from the start: the first one at or after the cut.
  size_t pos = 0;
  // With 9 bytes and n = 7 the cut is at 2. If a double-byte character fills bytes 1 and 2, pos
  // goes 0, 1, 3 and six bytes are returned.
  const std::string_view text(name, len);
  while (pos < len - n) pos += kavo::GbkCharLength(text, pos);
  return std::string(name + pos, len - pos);
}

bool DevTreeShowsStreams() { return g_bDevTreeShowChannel != 0 || g_nCurPage == 4; }

bool DevTreeListsOtherTypes(bool allTypes) {
  if (allTypes || g_nCurPage == 4) return true;
  return g_nCurPage == 3 && (g_nCfgPage == 0 || g_nCfgPage == 3 || g_nCfgPage == 4);
}
