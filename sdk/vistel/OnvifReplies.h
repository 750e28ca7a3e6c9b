#pragma once
// Parsers of the devices' SOAP replies. Each takes the whole reply text and
// returns kOvfOk, kOvfAuth (a fault refusing the credentials), kOvfFault
// (another fault) or kOvfParse (not the expected reply). Strings stay UTF-8.
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "SoapXml.h"

namespace vistel {

struct SoapFault {
  std::string code, subcode, reason;  // local parts of the codes
};

// Parses the envelope, maps a fault, and finds the response element of the
// Body by its local name; response may be null to accept any.
int OpenReply(const std::string& xml, XmlDoc& doc, const char* response, const TiXmlElement** out,
              SoapFault* fault = nullptr);
// True for faults that mean the credentials were refused.
bool IsAuthFault(const SoapFault& fault);

struct DeviceInformation {
  std::string manufacturer, model, firmware, serial, hardwareId;
};
struct Capabilities {
  std::string device, media, ptz, events, imaging;  // service addresses
  bool pullPoint = false;                           // WSPullPointSupport
};
struct MediaProfile {
  std::string token, name;
  int width = 0, height = 0;
  bool ptz = false;  // has a PTZ configuration
};
struct NetworkInterface {
  std::string token, hwAddress, address;
  int prefixLength = 0;
  bool dhcp = false;
};
struct PtzPreset {
  std::string token, name;
};
struct PullPoint {
  std::string address;
  std::string referenceParameters;  // XML of the children to echo, may be empty
  time_t currentTime = 0, terminationTime = 0;
};
struct Notification {
  std::string topic;  // "tns1:VideoSource/MotionAlarm" as sent
  std::string utcTime;
  std::string operation;  // PropertyOperation: Initialized, Changed, Deleted
  std::vector<std::pair<std::string, std::string>> source, data;
};

int ParseSystemDateAndTime(const std::string& xml, time_t& deviceUtc);
int ParseDeviceInformation(const std::string& xml, DeviceInformation& out);
int ParseCapabilities(const std::string& xml, Capabilities& out);
// GetServices, for devices without GetCapabilities: the same addresses by
// service namespace.
int ParseServices(const std::string& xml, Capabilities& out);
int ParseProfiles(const std::string& xml, std::vector<MediaProfile>& out);
int ParseStreamUri(const std::string& xml, std::string& uri);
int ParseNetworkInterfaces(const std::string& xml, std::vector<NetworkInterface>& out);
int ParseSetNetworkInterfaces(const std::string& xml, bool& rebootNeeded);
int ParsePresets(const std::string& xml, std::vector<PtzPreset>& out);
int ParseSetPreset(const std::string& xml, std::string& presetToken);
int ParseCreatePullPoint(const std::string& xml, PullPoint& out);
int ParsePullMessages(const std::string& xml, std::vector<Notification>& out);
// Any reply without a fault whose Body holds the named response.
int ParseEmptyResponse(const std::string& xml, const char* response);

}  // namespace vistel
