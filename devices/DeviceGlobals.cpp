/*
 * Gives the tree switch and the rename text their start values.
 */
#include "devices/DeviceGlobals.h"

int g_bDevTreeShowChannel = 0;
std::string g_strRClickItemName;
