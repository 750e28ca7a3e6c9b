#include "devices/DeviceGlobals.h"

IMirtelCtrl* g_pMirtelCtrl = nullptr;
CMirtelEvents* g_pMirtelEvents = nullptr;
kavo::IPulvexCtrl* g_pPulvexCtrl = nullptr;
int g_bDevTreeShowChannel = 0;
std::string g_strRClickItemName;
