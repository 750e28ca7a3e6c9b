#pragma once
// The small rules of the device trees: which picture an item shows and
// which records a tree lists on the current page.
#include <string>

#include "core/Records.h"

// Image indexes of the trees' strip of 14 pictures.
enum DevTreeImage : int {
  kImgRecorder = 0,
  kImgFolder = 1,
  kImgCamOffline = 2,
  kImgCamOnline = 3,
  kImgCamRecording = 6,
  kImgCamShown = 7,
  kImgCamShownRecording = 10,
  kImgBell = 11,
  kImgRecorderError = 12,
  kImgCamError = 13,
  kDevTreeImageCount = 14,
};

// Online 1 with (watching, recording): (1,1) 10, (1,0) 7, (0,1) 6, (0,0) 3;
// anything else 2.
int DevStateIcon(const DevInfo& dev);
// As DevStateIcon, but a record that would get 2 gets 13 when Online is -1.
int DevStateIconWithError(const DevInfo& dev);
// An NVR or video-server node: 12 when its state query failed, else 0.
int NvrNodeImage(const DevInfo& dev);
// The picture the icon refresh gives a record (it counts Online above 0 as
// online and shows an NVR record itself as a recorder).
int RefreshedDevIcon(const DevInfo& dev);
// Platform items by nState: 1 3, 0 2, 2 7, 3 6, 4 10; -1 for any other state.
int VssStateImage(int state);

// The last `n` bytes of a name, moved forward to a character boundary so a
// double-byte character is never split ("dev-Stream1" -> "Stream1").
std::string NameTail(const char* name, size_t n = 7);

// Set by the page tab bar before a page switch: device trees list NVR
// channels and video-server streams.
extern int g_bDevTreeShowChannel;

// Video-server streams and NVR channels are listed (platform trees) while the
// tab bar asks for channels or the TV wall is the current page.
bool DevTreeShowsStreams();
// Devices other than cameras, NVRs and video servers are listed for the TV
// wall's panel, on the device, remote-configuration and maintenance
// sub-pages of the configuration page, and on the TV-wall page.
bool DevTreeListsOtherTypes(bool allTypes);

// An NVR channel record (DevType 4 with a channel above 0).
inline bool IsNvrChannel(const DevInfo& dev) { return dev.DevType == DEV_TYPE_NVR && dev.CurNVRChannel > 0; }
