/*
 * Defines the shared control pointers; nothing here creates or frees their objects.
 */
#include "live/LiveControls.h"

kavo::IPulvexCtrl* g_pPulvexCtrl = nullptr;
IMirtelCtrl* g_pMirtelCtrl = nullptr;
CMirtelEvents* g_pMirtelEvents = nullptr;
