#pragma once
// A playback window of the record search page: the playback player behind
// its interface. The page and its windows speak only IRewoCtrl, so tests put
// the recording fake where the real player plays.
#include "sdk/rewo/IRewoCtrl.h"

using CPlayBackAtl = kavo::IRewoCtrl;

// Control ids of the nine windows: index + kPlayBackCtrlIdBase.
constexpr int kPlayBackCtrlIdBase = 10000;
