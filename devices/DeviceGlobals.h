#pragma once
// Switches the device trees read and the text the rename box starts with.
// The process-wide controls (g_pMirtelCtrl, g_pMirtelEvents, g_pPulvexCtrl)
// are declared with the live-video components (live/LiveControls.h); the
// device connections create them.
#include <string>

#include "live/LiveControls.h"

// Set by the page tab bar before a page switch: device trees list NVR
// channels and video-server streams.
extern int g_bDevTreeShowChannel;

// Text of the item last right-clicked on the preview page in cloud mode
// (GBK); the rename box starts with it.
extern std::string g_strRClickItemName;
