#pragma once
// The SOAP 1.2 request texts the client sends. Pure functions: every byte
// of a request is decided here and tested as a whole string.
#include <string>
#include <string_view>

namespace vistel {

namespace ns {
constexpr const char* kSoap = "http://www.w3.org/2003/05/soap-envelope";
constexpr const char* kDevice = "http://www.onvif.org/ver10/device/wsdl";
constexpr const char* kMedia = "http://www.onvif.org/ver10/media/wsdl";
constexpr const char* kPtz = "http://www.onvif.org/ver20/ptz/wsdl";
constexpr const char* kEvents = "http://www.onvif.org/ver10/events/wsdl";
constexpr const char* kSchema = "http://www.onvif.org/ver10/schema";
constexpr const char* kWsnt = "http://docs.oasis-open.org/wsn/b-2";
constexpr const char* kWsa = "http://www.w3.org/2005/08/addressing";
}  // namespace ns

struct SoapRequest {
  std::string action;  // goes into the Content-Type action parameter
  std::string body;    // the child of <s:Body>
  std::string header;  // extra header elements (addressing), may be empty
};

// The whole envelope; the security header (may be empty) comes first in
// <s:Header>, which is left out when there is nothing to put in it.
std::string BuildEnvelope(const std::string& security, const SoapRequest& request);
// "application/soap+xml; charset=utf-8; action=\"...\"".
std::string SoapContentType(const std::string& action);

// Float speeds and coordinates as the device reads them: up to four
// decimals, no trailing zeros ("0.5", "-1", "0.25").
std::string FormatSpeed(float value);
// A decimal as the wire and the command line write it, whatever the
// locale: "0.5", "-1", "+.25", "1e-2"; false for "0,5", blanks, trailing
// text, infinities and NaN (value is then left as it was).
bool ParseDecimal(std::string_view text, float& value);

// Device service.
SoapRequest GetSystemDateAndTimeRequest();
SoapRequest GetCapabilitiesRequest();
SoapRequest GetServicesRequest();
SoapRequest GetDeviceInformationRequest();
SoapRequest GetNetworkInterfacesRequest();
SoapRequest SetNetworkInterfacesRequest(const std::string& token, const std::string& address, int prefixLength);
SoapRequest SetNetworkDefaultGatewayRequest(const std::string& gateway);
SoapRequest SetDnsRequest(const std::string& dns);
SoapRequest SystemRebootRequest();

// Media service.
SoapRequest GetProfilesRequest();
SoapRequest GetStreamUriRequest(const std::string& profileToken);

// PTZ service.
SoapRequest ContinuousMoveRequest(const std::string& profileToken, bool panTilt, float x, float y, bool zoom, float z);
SoapRequest StopRequest(const std::string& profileToken, bool panTilt, bool zoom);
SoapRequest GetPresetsRequest(const std::string& profileToken);
SoapRequest SetPresetRequest(const std::string& profileToken, const std::string& presetName);
SoapRequest GotoPresetRequest(const std::string& profileToken, const std::string& presetToken);
SoapRequest RemovePresetRequest(const std::string& profileToken, const std::string& presetToken);

// Event service. The subscription requests address the pull point with
// WS-Addressing headers; referenceParameters are the subscription's own
// header elements, echoed as the device gave them.
SoapRequest CreatePullPointSubscriptionRequest(int terminationSeconds);
SoapRequest PullMessagesRequest(const std::string& pullPoint, const std::string& referenceParameters,
                                const std::string& messageId, int timeoutSeconds, int messageLimit);
SoapRequest RenewRequest(const std::string& pullPoint, const std::string& referenceParameters,
                         const std::string& messageId, int terminationSeconds);
SoapRequest UnsubscribeRequest(const std::string& pullPoint, const std::string& referenceParameters,
                               const std::string& messageId);

}  // namespace vistel
