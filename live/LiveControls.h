#pragma once
// The program's process-wide stream and device-control components. Device
// management creates them once (the device tree's start-up), every device
// record keeps copies of the device-control pointers, and the main window
// closes them at exit. Null until created.
class IMirtelCtrl;
class CMirtelEvents;
namespace kavo {
class IPulvexCtrl;
}

extern kavo::IPulvexCtrl* g_pPulvexCtrl;
extern IMirtelCtrl* g_pMirtelCtrl;
extern CMirtelEvents* g_pMirtelEvents;
