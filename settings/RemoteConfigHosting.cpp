/*
 * Opens a device's configuration window through one of three run-time libraries. Each opener
 * follows the same path: check that the library is complete, call its entry with the device's
 * login data, then judge the result. A failure is logged and shown to the operator here, so
 * callers need only the return value.
 */
#include "settings/RemoteConfigHosting.h"

#include <string>

#include "core/Log.h"
#include "core/Settings.h"
#include "settings/ISettingsHost.h"
#include "settings/RemoteConfigLibs.h"
#include "settings/RemoteConfigRules.h"
#include "sys/StringTable.h"
#include "sys/TextCodec.h"

namespace remotecfg {

namespace {
void TellMissing(const char* library) {
  WriteLog(3, "RemoteConfig: %s is not loaded; no configuration window.", library);
  // String 9500 has a place for the library name.
  SettingsHost().ShowMainMessage(LoadString(9500).arg(QString::fromLatin1(library)));
}

void TellRefused(const char* library, const DevInfo& dev, long result) {
  WriteLog(3, "RemoteConfig: %s refused %s (result %ld); no configuration window.", library,
           kavo::FieldText(dev.DevName).c_str(), result);
  SettingsHost().ShowMessage(9501);
}
}  // namespace

bool OpenHalden(const DevInfo& dev, long* handle) {
  const HaldenApi& h = Libraries().halden;
  // An incomplete library has null entry pointers, so this check must come before any call.
  // *handle is not written on this path.
  if (!h.Complete()) {
    TellMissing("HaldenConfig");
    return false;
  }
  const CfgAddress a = AddressOf(dev);
  *handle = h.ConfigInitKavo(a.address.c_str(), a.port, kavo::FieldText(dev.LoginName).c_str(),
                             kavo::FieldText(dev.LoginPsw).c_str());
  // From here on *handle holds the library's raw result, even when the function returns false.
  if (HaldenOpened(*handle)) return true;
  TellRefused("HaldenConfig", dev, *handle);
  // A refused start is followed by the library's close call before returning.
  h.CloseDlgByKavo();
  return false;
}

bool OpenTessar(const DevInfo& dev, QWidget* parent) {
  const TessarApi& t = Libraries().tessar;
  if (!t.Complete()) {
    TellMissing("Tessar");
    return false;
  }
  // Tessar gets the login name and IPAddr directly, without a password and without the AddressOf
  // rule the other two use.
  const int shown = t.ShowConfigByKavo(kavo::FieldText(dev.LoginName).c_str(), kavo::FieldText(dev.IPAddr).c_str(),
                                       kTessarPort, parent);
  if (shown > 0) return true;
  TellRefused("Tessar", dev, shown);
  return false;
}

int OpenKavoConfig(const DevInfo& dev, QWidget* parent) {
  const KavoCfgApi& k = Libraries().kavo;
  if (!k.Complete()) {
    TellMissing("KavoRemoteConfig");
    return 0;
  }
  const CfgAddress a = AddressOf(dev);
  const int handle = k.Init(a.address.c_str(), a.port, kavo::FieldText(dev.LoginName).c_str(),
                            kavo::FieldText(dev.LoginPsw).c_str(), KavoConfigLanguage(g_nLanguage), parent);
  if (IsValidHandle(handle)) return handle;
  TellRefused("KavoRemoteConfig", dev, handle);
  // The raw result goes to the log only; callers see 0 for every failure.
  return 0;
}

}  // namespace remotecfg
