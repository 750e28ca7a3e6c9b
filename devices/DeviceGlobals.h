#pragma once
// Process-wide objects of the device management: the one device-control
// component with its event sink and the one RTSP pull client, created by
// the device connections at start and released by the main window's close;
// and the switches the device trees read.
#include <string>

class IMirtelCtrl;
class CMirtelEvents;
namespace kavo {
class IPulvexCtrl;
}

extern IMirtelCtrl* g_pMirtelCtrl;
extern CMirtelEvents* g_pMirtelEvents;
extern kavo::IPulvexCtrl* g_pPulvexCtrl;

// Set by the page tab bar before a page switch: device trees list NVR
// channels and video-server streams.
extern int g_bDevTreeShowChannel;

// Text of the item last right-clicked on the preview page in cloud mode
// (GBK); the rename box starts with it.
extern std::string g_strRClickItemName;
