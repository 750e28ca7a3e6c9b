/*
 * Copies one fuzz input into a string and passes it to the ONVIF reply parsers in turn, then to
 * the WS-Discovery one. Their results are ignored, so a refused input is as good as a parsed one.
 */
#include <string>
#include <vector>

#include "sdk/vistel/OnvifReplies.h"
#include "sdk/vistel/WsDiscovery.h"
#include "tests/xmlgate/FuzzBodies.h"

namespace kavo::fuzz {

int OnvifRepliesOne(const uint8_t* data, size_t size) {
  using namespace vistel;
  const std::string xml(reinterpret_cast<const char*>(data), size);
  time_t utc = 0;
  ParseSystemDateAndTime(xml, utc);
  DeviceInformation info;
  ParseDeviceInformation(xml, info);
  Capabilities caps;
  ParseCapabilities(xml, caps);
  // Gets the same record as the call before, so it also runs on capabilities that may already be
  // filled in.
  ParseServices(xml, caps);
  std::vector<MediaProfile> profiles;
  ParseProfiles(xml, profiles);
  std::string uri;
  ParseStreamUri(xml, uri);
  std::vector<NetworkInterface> interfaces;
  ParseNetworkInterfaces(xml, interfaces);
  bool reboot = false;
  ParseSetNetworkInterfaces(xml, reboot);
  std::vector<PtzPreset> presets;
  ParsePresets(xml, presets);
  std::string token;
  ParseSetPreset(xml, token);
  PullPoint pullPoint;
  ParseCreatePullPoint(xml, pullPoint);
  std::vector<Notification> notifications;
  ParsePullMessages(xml, notifications);
  ParseEmptyResponse(xml, "SetPresetResponse");
  std::vector<ProbeMatch> matches;
  ParseProbeMatches(xml, matches);
  return 0;
}

}  // namespace kavo::fuzz
