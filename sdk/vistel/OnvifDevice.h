#pragma once
// The device-side operations behind OVF_GetCapabilities, OVF_GetDevInfo and
// OVF_SetNetworkInterface: clock, capabilities, information, profiles and
// stream addresses, network settings.
#include <string>

#include "SoapClient.h"
#include "core/DeviceBlocks.h"

namespace vistel {

struct NetworkSettings {
  std::string address, mask, gateway, dns;  // dotted IPv4; gateway and DNS may be empty
};

// The prefix length of a contiguous dotted mask ("255.255.255.0" -> 24),
// -1 for a malformed or non-contiguous one.
int MaskToPrefixLength(const std::string& mask);

class COnvifDevice {
 public:
  COnvifDevice(std::string deviceUrl, Credentials credentials, HttpLimits limits = {});

  // Learns the device clock's offset from an unauthenticated
  // GetSystemDateAndTime; kOvfConnect when the device does not answer.
  int SyncClock();
  int clockOffset() const { return clockOffset_; }
  // True once the device told its time: it speaks ONVIF at this address.
  bool clockKnown() const { return clockKnown_; }

  // Fills the service addresses (hosts rewritten to the one we reach the
  // device at), the event and PTZ flags, the clock offset and the auth mode.
  int GetCapabilities(OnvifCapabilitiesBlock& out);
  // Capabilities, device information and up to four media profiles.
  int GetDevInfo(OnvifDevInfoBlock& out);
  // Writes the settings; on failure a readable reason goes to error (UTF-8).
  int SetNetwork(const NetworkSettings& settings, std::string& error);

 private:
  int Call(const std::string& url, const SoapRequest& request, std::string& reply);
  int ReadProfiles(const std::string& mediaUrl, OnvifDevInfoBlock& out);

  std::string url_, host_;
  Credentials cred_;
  HttpLimits limits_;
  int clockOffset_ = 0;
  bool clockKnown_ = false;
  bool digest_ = false;
};

}  // namespace vistel
