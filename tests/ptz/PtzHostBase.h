#pragma once
// The base of the PTZ tests' hosts: no panel, no selected window, nothing
// sent. A test host overrides what its test watches; the calls left to a
// default are kept by name.
#include <list>
#include <string>
#include <vector>

#include "ptz/IPtzHost.h"
#include "tests/support/DefaultedCalls.h"

namespace kavo::test {

class PtzHostBase : public IPtzHost, public DefaultedCalls {
 public:
  CPTZDlg* Panel() override {
    Defaulted("Panel");
    return nullptr;
  }
  CPTZKeyboardCtrl* KeyboardCtrl(bool /*create*/) override {
    Defaulted("KeyboardCtrl");
    return nullptr;
  }
  DevInfo* GetSelWndDev() override {
    Defaulted("GetSelWndDev");
    return nullptr;
  }
  bool SelWndShowsPlatform() override {
    Defaulted("SelWndShowsPlatform");
    return false;
  }
  int SelWndPlatformChannel() override {
    Defaulted("SelWndPlatformChannel");
    return 0;
  }
  int GetSelWndPtzAddr() override {
    Defaulted("GetSelWndPtzAddr");
    return 0;
  }
  void SendPtzCmd(const char* /*text*/) override { Defaulted("SendPtzCmd"); }
  void SetPtzDirection(int /*code*/, int /*pan*/, int /*tilt*/) override { Defaulted("SetPtzDirection"); }
  void SetPtzAdvance(int /*code*/) override { Defaulted("SetPtzAdvance"); }
  std::vector<DevInfo*> FindReplyDevices(const PtzReplySource& /*source*/) override {
    Defaulted("FindReplyDevices");
    return {};
  }
  bool MainWindowClosing() override {
    Defaulted("MainWindowClosing");
    return false;
  }

  void SetPtzPreset(int, int, const std::string&) override { Defaulted("SetPtzPreset"); }
  void RspInvitePreset(const DevInfo&, const std::string&) override { Defaulted("RspInvitePreset"); }
};

}  // namespace kavo::test
