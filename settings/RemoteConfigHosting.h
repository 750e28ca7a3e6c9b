#pragma once
// The opening steps both remote-configuration hosts share: each checks that
// its library is there and that the window it asked for was made, and
// otherwise logs and tells the operator.
#include "core/Records.h"

class QWidget;

namespace remotecfg {

// Halden_ConfigInitKavo with the device's address rule: false when the
// library is missing or made no container (the operator is told); the
// handle, 0 while the login runs, goes to `handle`.
bool OpenHalden(const DevInfo& dev, long* handle);
// Tessar_ShowConfigByKavo with LoginName, IPAddr and 40001; true when shown.
bool OpenTessar(const DevInfo& dev, QWidget* parent);
// CFG_KAVO_Init with the address rule and the language text; the handle
// (above 0), or 0 when the library is missing or refused.
int OpenKavoConfig(const DevInfo& dev, QWidget* parent);

}  // namespace remotecfg
