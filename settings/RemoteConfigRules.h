#pragma once
// The rules of the remote-configuration hosts, as plain functions: which
// library configures a device, the address and port it is handed, and the
// language values the libraries are given.
#include <string>

#include "core/Records.h"

namespace remotecfg {

enum class CfgRoute {
  WebDvs,     // string 1408: video servers and recorders without the maker's protocol
  WebOnvif,   // string 1506: ONVIF devices
  Halden,     // recorders of the HaldenConfig family
  Tessar,     // the other recorders added with the maker's protocol
  KavoConfig  // cameras, decoders and the remaining kinds
};

// The page's choice by DevType, VekNvr, OnvifDev and HaldenNvr.
CfgRoute ChooseRoute(const DevInfo& dev);
// The message string of a route that shows only a message, else 0.
unsigned RouteMessage(CfgRoute route);

// A cloud-platform device is reached as "p2p://" and its domain name with
// port 0; any other by IPAddr and PtzPort. (Tessar always takes IPAddr and
// 40001.)
struct CfgAddress {
  std::string address;  // GBK
  int port = 0;
};
CfgAddress AddressOf(const DevInfo& dev);
constexpr int kTessarPort = 40001;

// CFG_KAVO_Init's language text for the interface language g_nLanguage.
const char* KavoConfigLanguage(int language);
// The languages the page gives Tessar_LoadLanguage and Halden_LoadLanguage.
struct LibLanguages {
  int tessar;
  int halden;
};
LibLanguages LibLanguagesFor(int language);

// A library's window is opened only for a valid handle.
inline bool IsValidHandle(long handle) { return handle > 0; }
// HaldenConfig answers the connect at once, before its login to the
// recorder has ended (its window shows that login and its failure): its
// window is opened for any answer but the one that says none can be made.
constexpr long kHaldenNoContainer = -1000;
inline bool HaldenOpened(long answer) { return answer != kHaldenNoContainer; }

}  // namespace remotecfg
