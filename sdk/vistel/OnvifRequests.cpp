/*
 * Builds the SOAP requests as text: an action, a body and, for calls to a pull point, an
 * addressing header. Device, media and PTZ requests go through Make, which derives the action from
 * namespace and operation; event requests spell theirs out. BuildEnvelope later joins a request
 * with the security header. Values from outside pass through XmlEscape, whereas security, header,
 * body and reference parameters are inserted as ready XML. The number helpers keep speeds
 * independent of the locale.
 */
#include "OnvifRequests.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

#include "SoapXml.h"

namespace vistel {
namespace {

// The operation's namespace is declared as the default one, so children written without a prefix
// belong to it too.
std::string Open(const char* op, const char* nsUri) { return std::string("<") + op + " xmlns=\"" + nsUri + "\">"; }
std::string Close(const char* op) { return std::string("</") + op + ">"; }
std::string Empty(const char* op, const char* nsUri) { return std::string("<") + op + " xmlns=\"" + nsUri + "\"/>"; }
std::string Elem(const char* name, const std::string& text) {
  // Only the text is escaped; the name goes in as it is and must be a valid element name.
  return std::string("<") + name + ">" + XmlEscape(text) + "</" + name + ">";
}
std::string Token(const std::string& profileToken) { return Elem("ProfileToken", profileToken); }

SoapRequest Make(const char* nsUri, const char* op, std::string body) {
  // The action is namespace, slash and operation. The header stays empty, so such a request
  // carries no addressing.
  return {std::string(nsUri) + "/" + op, std::move(body), {}};
}

// An xs:duration in seconds alone: 90 gives PT90S, with no need to split off minutes.
std::string Duration(int seconds) { return "PT" + std::to_string(seconds) + "S"; }

std::string AddressingHeader(const std::string& action, const std::string& to, const std::string& refParams,
                             const std::string& messageId) {
  // Each element declares the prefix a itself, but s is bound only by the Envelope of
  // BuildEnvelope, so this text isn't valid XML on its own. refParams is XML already, and escaping
  // it would turn the device's elements into plain text.
  return "<a:Action s:mustUnderstand=\"1\" xmlns:a=\"" + std::string(ns::kWsa) + "\">" + XmlEscape(action) +
         "</a:Action><a:MessageID xmlns:a=\"" + ns::kWsa + "\">urn:uuid:" + XmlEscape(messageId) +
         "</a:MessageID><a:To s:mustUnderstand=\"1\" xmlns:a=\"" + ns::kWsa + "\">" + XmlEscape(to) + "</a:To>" +
         refParams;
}

SoapRequest Addressed(const char* action, std::string body, const std::string& to, const std::string& refParams,
                      const std::string& messageId) {
  SoapRequest r{action, std::move(body), {}};
  // Reads the action back from r, so the header and the request can't disagree.
  r.header = AddressingHeader(r.action, to, refParams, messageId);
  return r;
}

}  // namespace

std::string BuildEnvelope(const std::string& security, const SoapRequest& request) {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><s:Envelope xmlns:s=\"" + std::string(ns::kSoap) + "\">";
  // The Header element is left out altogether when there is neither security nor addressing to put
  // in it.
  if (!security.empty() || !request.header.empty()) out += "<s:Header>" + security + request.header + "</s:Header>";
  return out + "<s:Body>" + request.body + "</s:Body></s:Envelope>";
}

std::string SoapContentType(const std::string& action) {
  // SOAP 1.2 carries the action as a parameter of the content type, in place of the SOAPAction
  // header of 1.1.
  return "application/soap+xml; charset=utf-8; action=\"" + action + "\"";
}

// Writes at most four decimals and trims the rest: 0.5 becomes "0.5000", then "0.5"; 1 becomes
// "1.0000", "1.", then "1". NaN and infinity are sent as 0, which means no motion.
std::string FormatSpeed(float value) {
  // to_chars ignores the locale: a German one would write "0,5" otherwise.
  if (!std::isfinite(value)) value = 0;
  char buf[64];  // the widest float in fixed notation fits
  std::string s(buf, std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 4).ptr);
  while (s.back() == '0') s.pop_back();
  // The point stops the trimming of zeros, so those before it survive: "100.0000" becomes "100.",
  // then "100".
  if (s.back() == '.') s.pop_back();
  // A tiny negative speed such as -0.00001 rounds to "-0.0000" and is trimmed to "-0".
  if (s == "-0") s = "0";
  return s;
}

// Accepts a text only if all of it is one finite number; otherwise value is left alone. The plus
// is kept before a minus, so that "+-1" is refused and not read as -1.
bool ParseDecimal(std::string_view text, float& value) {
  // xs:float allows a leading '+', from_chars does not.
  if (text.size() > 1 && text[0] == '+' && text[1] != '-') text.remove_prefix(1);
  float v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The end test refuses trailing characters, as in "1.5x". The finite test is needed because
  // from_chars also accepts "inf" and "nan".
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v)) return false;
  value = v;
  return true;
}

SoapRequest GetSystemDateAndTimeRequest() {
  return Make(ns::kDevice, "GetSystemDateAndTime", Empty("GetSystemDateAndTime", ns::kDevice));
}

SoapRequest GetCapabilitiesRequest() {
  return Make(ns::kDevice, "GetCapabilities",
              Open("GetCapabilities", ns::kDevice) + "<Category>All</Category>" + Close("GetCapabilities"));
}

SoapRequest GetServicesRequest() {
  // Capabilities aren't asked for, since ParseServices reads just the namespace and address of
  // each service.
  return Make(ns::kDevice, "GetServices",
              Open("GetServices", ns::kDevice) + "<IncludeCapability>false</IncludeCapability>" + Close("GetServices"));
}

SoapRequest GetDeviceInformationRequest() {
  return Make(ns::kDevice, "GetDeviceInformation", Empty("GetDeviceInformation", ns::kDevice));
}

SoapRequest GetNetworkInterfacesRequest() {
  return Make(ns::kDevice, "GetNetworkInterfaces", Empty("GetNetworkInterfaces", ns::kDevice));
}

SoapRequest SetNetworkInterfacesRequest(const std::string& token, const std::string& address, int prefixLength) {
  // Opened by hand because Open declares a single namespace, and the address fields need the
  // schema's as well. The fixed address and the switching off of DHCP travel in one request, so
  // the device isn't left with one but not the other. prefixLength is the count of mask bits: 24
  // stands for 255.255.255.0.
  std::string body = "<SetNetworkInterfaces xmlns=\"" + std::string(ns::kDevice) + "\" xmlns:tt=\"" + ns::kSchema +
                     "\">" + Elem("InterfaceToken", token) +
                     "<NetworkInterface><tt:Enabled>true</tt:Enabled><tt:IPv4><tt:Enabled>true</tt:Enabled>"
                     "<tt:Manual><tt:Address>" +
                     XmlEscape(address) + "</tt:Address><tt:PrefixLength>" + std::to_string(prefixLength) +
                     "</tt:PrefixLength></tt:Manual><tt:DHCP>false</tt:DHCP></tt:IPv4></NetworkInterface>" +
                     Close("SetNetworkInterfaces");
  return Make(ns::kDevice, "SetNetworkInterfaces", body);
}

SoapRequest SetNetworkDefaultGatewayRequest(const std::string& gateway) {
  return Make(ns::kDevice, "SetNetworkDefaultGateway",
              Open("SetNetworkDefaultGateway", ns::kDevice) + Elem("IPv4Address", gateway) +
                  Close("SetNetworkDefaultGateway"));
}

SoapRequest SetDnsRequest(const std::string& dns) {
  // FromDHCP is false so that the server given here is used and not one from a lease.
  std::string body = "<SetDNS xmlns=\"" + std::string(ns::kDevice) + "\" xmlns:tt=\"" + ns::kSchema +
                     "\"><FromDHCP>false</FromDHCP><DNSManual><tt:Type>IPv4</tt:Type><tt:IPv4Address>" +
                     XmlEscape(dns) + "</tt:IPv4Address></DNSManual></SetDNS>";
  return Make(ns::kDevice, "SetDNS", body);
}

SoapRequest SystemRebootRequest() { return Make(ns::kDevice, "SystemReboot", Empty("SystemReboot", ns::kDevice)); }

SoapRequest GetProfilesRequest() { return Make(ns::kMedia, "GetProfiles", Empty("GetProfiles", ns::kMedia)); }

SoapRequest GetStreamUriRequest(const std::string& profileToken) {
  // Redeclaring the default namespace on Stream and Transport moves them to the schema's; Protocol
  // inherits it from Transport, while ProfileToken, outside both, is back in the media namespace.
  std::string tt = std::string(" xmlns=\"") + ns::kSchema + "\"";
  return Make(ns::kMedia, "GetStreamUri",
              Open("GetStreamUri", ns::kMedia) + "<StreamSetup><Stream" + tt + ">RTP-Unicast</Stream><Transport" + tt +
                  "><Protocol>RTSP</Protocol></Transport></StreamSetup>" + Token(profileToken) + Close("GetStreamUri"));
}

SoapRequest ContinuousMoveRequest(const std::string& profileToken, bool panTilt, float x, float y, bool zoom, float z) {
  std::string tt = std::string(" xmlns=\"") + ns::kSchema + "\"";
  // An axis that isn't asked for is left out, which differs from sending it with speed 0. No
  // Timeout is sent either, so the motion goes on until a Stop or the device's own default
  // timeout.
  std::string velocity;
  if (panTilt) velocity += "<PanTilt x=\"" + FormatSpeed(x) + "\" y=\"" + FormatSpeed(y) + "\"" + tt + "/>";
  if (zoom) velocity += "<Zoom x=\"" + FormatSpeed(z) + "\"" + tt + "/>";
  return Make(ns::kPtz, "ContinuousMove",
              Open("ContinuousMove", ns::kPtz) + Token(profileToken) + "<Velocity>" + velocity + "</Velocity>" +
                  Close("ContinuousMove"));
}

SoapRequest StopRequest(const std::string& profileToken, bool panTilt, bool zoom) {
  // Both flags are written even when false, because in ONVIF a missing flag means that motion is
  // to be stopped too.
  return Make(ns::kPtz, "Stop",
              Open("Stop", ns::kPtz) + Token(profileToken) + Elem("PanTilt", panTilt ? "true" : "false") +
                  Elem("Zoom", zoom ? "true" : "false") + Close("Stop"));
}

SoapRequest GetPresetsRequest(const std::string& profileToken) {
  return Make(ns::kPtz, "GetPresets", Open("GetPresets", ns::kPtz) + Token(profileToken) + Close("GetPresets"));
}

SoapRequest SetPresetRequest(const std::string& profileToken, const std::string& presetName) {
  // With no PresetToken in the request, the device makes a new preset of the current position and
  // doesn't overwrite one by token.
  return Make(ns::kPtz, "SetPreset",
              Open("SetPreset", ns::kPtz) + Token(profileToken) + Elem("PresetName", presetName) + Close("SetPreset"));
}

SoapRequest GotoPresetRequest(const std::string& profileToken, const std::string& presetToken) {
  return Make(ns::kPtz, "GotoPreset",
              Open("GotoPreset", ns::kPtz) + Token(profileToken) + Elem("PresetToken", presetToken) +
                  Close("GotoPreset"));
}

SoapRequest RemovePresetRequest(const std::string& profileToken, const std::string& presetToken) {
  return Make(ns::kPtz, "RemovePreset",
              Open("RemovePreset", ns::kPtz) + Token(profileToken) + Elem("PresetToken", presetToken) +
                  Close("RemovePreset"));
}

SoapRequest CreatePullPointSubscriptionRequest(int terminationSeconds) {
  // Goes to the event service, as there is no pull point to address yet; hence the empty header.
  // The lifetime is relative, so it doesn't depend on the two clocks agreeing.
  SoapRequest r{std::string(ns::kEvents) + "/EventPortType/CreatePullPointSubscriptionRequest",
                Open("CreatePullPointSubscription", ns::kEvents) +
                    Elem("InitialTerminationTime", Duration(terminationSeconds)) + Close("CreatePullPointSubscription"),
                {}};
  return r;
}

SoapRequest PullMessagesRequest(const std::string& pullPoint, const std::string& referenceParameters,
                                const std::string& messageId, int timeoutSeconds, int messageLimit) {
  // The device may hold the reply for up to timeoutSeconds while it waits for events, so the
  // caller's own wait for the answer has to be longer.
  return Addressed("http://www.onvif.org/ver10/events/wsdl/PullPointSubscription/PullMessagesRequest",
                   Open("PullMessages", ns::kEvents) + Elem("Timeout", Duration(timeoutSeconds)) +
                       Elem("MessageLimit", std::to_string(messageLimit)) + Close("PullMessages"),
                   pullPoint, referenceParameters, messageId);
}

SoapRequest RenewRequest(const std::string& pullPoint, const std::string& referenceParameters,
                         const std::string& messageId, int terminationSeconds) {
  // The new lifetime is again a duration. Renew belongs to the WS-Notification namespace, not to
  // the ONVIF one used for pulling.
  return Addressed("http://docs.oasis-open.org/wsn/bw-2/SubscriptionManager/RenewRequest",
                   Open("Renew", ns::kWsnt) + Elem("TerminationTime", Duration(terminationSeconds)) + Close("Renew"),
                   pullPoint, referenceParameters, messageId);
}

SoapRequest UnsubscribeRequest(const std::string& pullPoint, const std::string& referenceParameters,
                               const std::string& messageId) {
  // The body names no subscription: the address in To and the echoed reference parameters alone
  // tell the device which one to end.
  return Addressed("http://docs.oasis-open.org/wsn/bw-2/SubscriptionManager/UnsubscribeRequest",
                   Empty("Unsubscribe", ns::kWsnt), pullPoint, referenceParameters, messageId);
}

}  // namespace vistel
