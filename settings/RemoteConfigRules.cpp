/*
 * Picks how a device is configured and what it is handed, using plain functions that keep no
 * state. ChooseRoute comes first, and its result goes to RouteMessage, which yields a string
 * number for the two message-only routes and 0 for the others.
 */
#include "settings/RemoteConfigRules.h"

#include "sys/TextCodec.h"

namespace remotecfg {

CfgRoute ChooseRoute(const DevInfo& dev) {
  if (dev.DevType == 0) return CfgRoute::WebDvs;
  if (dev.DevType == DEV_TYPE_NVR) {
    // Tested before OnvifDev: a recorder with VekNvr 0 and OnvifDev 1 gets WebDvs, not WebOnvif.
    if (dev.VekNvr == 0) return CfgRoute::WebDvs;
    if (dev.OnvifDev == 1) return CfgRoute::WebOnvif;
    return dev.HaldenNvr ? CfgRoute::Halden : CfgRoute::Tessar;
  }
  return dev.OnvifDev == 1 ? CfgRoute::WebOnvif : CfgRoute::KavoConfig;
}

unsigned RouteMessage(CfgRoute route) {
  switch (route) {
    case CfgRoute::WebDvs: return 1408;
    case CfgRoute::WebOnvif: return 1506;
    default: return 0;
  }
}

CfgAddress AddressOf(const DevInfo& dev) {
  CfgAddress a;
  if (dev.nPltDev == 1) {
    // The library's 512-byte buffer holds the prefix and the whole domain field.
    a.address = "p2p://" + kavo::FieldText(dev.DevDomainName);
    a.port = 0;
  } else {
    a.address = kavo::FieldText(dev.IPAddr);
    a.port = dev.PtzPort;
  }
  return a;
}

const char* KavoConfigLanguage(int language) {
  switch (language) {
    case 0: return "zh-cn";
    case 2: return "zh-tw";
    case 3: return "rs";
    default: return "en";  // 1, 5 and every other value
  }
}

LibLanguages LibLanguagesFor(int language) {
  if (language == 0) return {0, 0};
  // The two libraries number these languages the opposite way round, so 2 becomes {2, 1}.
  if (language == 2) return {2, 1};
  return {1, 2};
}

}  // namespace remotecfg
