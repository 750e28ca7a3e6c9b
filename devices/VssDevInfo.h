#pragma once
// The relay device records are declared once, with the live-video windows
// that show their streams.
#include "live/VssDevInfo.h"
