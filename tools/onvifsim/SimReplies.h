/*
 * Turns plain values into the simulated camera's reply texts and defines the small structs that
 * carry those values. The functions share no object: profiles, presets, position, events and clock
 * times all come in as arguments, and each function returns its text as a string. The caller
 * therefore decides what time the device believes it is.
 */
#pragma once
// Reply texts of the simulated camera, shaped like those of real devices
// (gSOAP-style prefixes declared on the envelope).
#include <ctime>
#include <string>
#include <utility>
#include <vector>

namespace onvifsim {

std::string Envelope(const std::string& body, const std::string& header = {});
// A SOAP 1.2 fault: code "Sender"/"Receiver", subcode such as "ter:NotAuthorized".
std::string Fault(const std::string& code, const std::string& subcode, const std::string& reason);

std::string SystemDateAndTime(time_t deviceUtc);
struct ServiceUrls {
  std::string device, media, ptz, events;
};
std::string CapabilitiesReply(const ServiceUrls& urls);
std::string ServicesReply(const ServiceUrls& urls);
std::string DeviceInformationReply(const std::string& serial);

// width, height and ptz have no defaults, so a profile declared without an initializer holds
// indeterminate values there; fill them before building a reply.
struct SimProfile {
  std::string token, name, uri;
  int width, height;
  bool ptz;
};
std::string ProfileXml(const char* element, const SimProfile& p);
std::string ProfilesReply(const std::vector<SimProfile>& profiles);
std::string StreamUriReply(const std::string& uri);
std::string VideoSourcesReply();

// The default addresses lie in a range reserved for documentation, and the leading 02 marks the
// MAC as locally administered, so neither stands for a real device.
struct SimNetwork {
  std::string address = "192.0.2.10", gateway = "192.0.2.1", dns = "192.0.2.53", mac = "02:00:00:00:00:01";
  int prefixLength = 24;
};
std::string NetworkInterfacesReply(const SimNetwork& net);
std::string DnsReply(const SimNetwork& net);
std::string GatewayReply(const SimNetwork& net);

struct SimPreset {
  std::string token, name;
  float pan = 0, tilt = 0, zoom = 0;
};
std::string PresetsReply(const std::vector<SimPreset>& presets);
std::string NodesReply();
std::string PtzStatusReply(float pan, float tilt, float zoom, bool moving, time_t now);

std::string CreatePullPointReply(const std::string& address, time_t now, time_t termination);
struct SimEvent {
  std::string topic;  // "tns1:VideoSource/MotionAlarm"
  std::string operation;
  // Vectors of pairs, not maps: the order given is kept and a repeated first string is possible.
  std::vector<std::pair<std::string, std::string>> source, data;
  time_t utc;
};
std::string PullMessagesReply(const std::vector<SimEvent>& events, time_t now, time_t termination);
std::string RenewReply(time_t now, time_t termination);
std::string EventPropertiesReply();

std::string ProbeMatchesReply(const std::string& relatesTo, const std::string& messageId, const std::string& endpoint,
                              const std::string& xaddrs, int messageNumber);

// "<tds:NameResponse/>" style empty responses.
std::string Empty(const std::string& qualifiedName);

}  // namespace onvifsim
