/*
 * Runs the setup calls of one ONVIF device and copies the parsed replies into fixed-size blocks.
 * GetDevInfo starts with GetCapabilities, which starts with SyncClock, so the authenticated
 * requests that follow use the learned clock offset; ReadProfiles then works at the media address
 * found on the way. Authenticated requests go through Call, which also remembers whether HTTP
 * digest was used. The "if (int r = ...)" form used throughout relies on kOvfOk being zero.
 */
#include "OnvifDevice.h"

#include <arpa/inet.h>

#include <cstring>
#include <vector>

#include "OnvifReplies.h"
#include "VistelErrors.h"
#include "sys/TextCodec.h"

namespace vistel {
namespace {

// The block's text fields hold GBK, so the conversion comes before the copy.
template <size_t N>
void CopyUtf8(char (&dst)[N], const std::string& utf8) {
  kavo::CopyField(dst, kavo::Utf8ToGbk(utf8));
}

// A URL that does not fit its field is dropped whole: half an address is
// worse than none.
template <size_t N>
void CopyUrl(char (&dst)[N], const std::string& url) {
  if (url.size() < N) kavo::CopyField(dst, url);
  else dst[0] = '\0';
}

bool ValidIpv4(const std::string& text) {
  in_addr a{};
  return inet_pton(AF_INET, text.c_str(), &a) == 1;
}

std::string FailureText(const char* step, int result) {
  switch (result) {
    case kOvfAuth: return "The device refused the user name or password";
    case kOvfConnect: return "The device did not answer";
    default: return std::string(step) + " failed (" + std::to_string(result) + ")";
  }
}

}  // namespace

int MaskToPrefixLength(const std::string& mask) {
  in_addr a{};
  if (inet_pton(AF_INET, mask.c_str(), &a) != 1) return -1;
  uint32_t m = ntohl(a.s_addr);
  int prefix = 0;
  while (prefix < 32 && (m & (0x80000000u >> prefix))) ++prefix;
  // Shifting a 32-bit value by 32 is undefined, so prefix 0 is handled apart.
  uint32_t expected = prefix == 0 ? 0 : 0xFFFFFFFFu << (32 - prefix);
  return m == expected ? prefix : -1;
}

COnvifDevice::COnvifDevice(std::string deviceUrl, Credentials credentials, HttpLimits limits)
    : url_(std::move(deviceUrl)), cred_(std::move(credentials)), limits_(limits) {
  HttpUrl u;
  if (ParseHttpUrl(url_, u)) host_ = u.host;
}

// Builds a client for each request, so a changed clockOffset_ takes effect at the next call.
// digest_ is set but not cleared again.
int COnvifDevice::Call(const std::string& url, const SoapRequest& request, std::string& reply) {
  CSoapClient client(url, cred_, clockOffset_, limits_);
  int r = client.Call(request, reply);
  if (client.usedHttpDigest()) digest_ = true;
  return r;
}

int COnvifDevice::SyncClock() {
  if (host_.empty()) return kOvfBadArgs;
  std::string reply;
  // Goes out without credentials and with offset 0, since the offset is what this request is to
  // find out.
  CSoapClient anonymous(url_, {}, 0, limits_);
  int r = anonymous.Call(GetSystemDateAndTimeRequest(), reply);
  if (r == kOvfConnect || r == kOvfBadArgs) return r;
  time_t device = 0;
  clockKnown_ = r == kOvfOk && ParseSystemDateAndTime(reply, device) == kOvfOk;
  // Device time minus local time: a device 30 seconds ahead gives +30. When the time cannot be
  // read, the earlier offset stays.
  if (clockKnown_) clockOffset_ = static_cast<int>(device - time(nullptr));
  return kOvfOk;  // devices that refuse the request anonymously still answer the rest
}

int COnvifDevice::GetCapabilities(OnvifCapabilitiesBlock& out) {
  if (int r = SyncClock()) return r;
  std::string reply;
  Capabilities caps;
  int r = Call(url_, GetCapabilitiesRequest(), reply);
  if (r == kOvfOk) r = ParseCapabilities(reply, caps);
  // Only a SOAP fault or an HTTP error leads to the second attempt; refused credentials, no
  // connection and an unreadable reply go straight back to the caller.
  if (r == kOvfFault || r == kOvfHttp) {
    // Newer devices may offer only GetServices.
    r = Call(url_, GetServicesRequest(), reply);
    if (r == kOvfOk) r = ParseServices(reply, caps);
  }
  if (r != kOvfOk) return r;
  CopyUrl(out.szDeviceServiceUrl, url_);
  CopyUrl(out.szMediaServiceUrl, ReplaceUrlHost(caps.media, host_));
  CopyUrl(out.szPtzServiceUrl, ReplaceUrlHost(caps.ptz, host_));
  CopyUrl(out.szEventServiceUrl, ReplaceUrlHost(caps.events, host_));
  // The flags are taken from the copied fields, not from caps, so an address too long for its
  // field counts as unsupported.
  out.nSupportEvents = out.szEventServiceUrl[0] ? 1 : 0;
  out.nSupportPtz = out.szPtzServiceUrl[0] ? 1 : 0;
  out.nClockOffset = clockOffset_;
  out.nAuthMode = digest_ ? kOnvifAuthHttpDigest : kOnvifAuthWsse;
  return kOvfOk;
}

int COnvifDevice::ReadProfiles(const std::string& mediaUrl, OnvifDevInfoBlock& out) {
  std::string reply;
  if (int r = Call(mediaUrl, GetProfilesRequest(), reply)) return r;
  std::vector<MediaProfile> profiles;
  if (int r = ParseProfiles(reply, profiles)) return r;
  // The block has room for four; the rest of the device's profiles are not kept.
  int count = static_cast<int>(profiles.size() < kOnvifMaxProfiles ? profiles.size() : kOnvifMaxProfiles);
  const MediaProfile* main = count ? &profiles[0] : nullptr;
  for (int i = 0; i < count; ++i) {
    OnvifProfileEntry& e = out.profiles[i];
    kavo::CopyField(e.szToken, profiles[i].token);
    e.nWidth = profiles[i].width;
    e.nHeight = profiles[i].height;
    // The main profile is the first one with PTZ among those kept, or profile 0 if none has it.
    // With PTZ on the second and third, the second is chosen and then stays.
    if (profiles[i].ptz && !main->ptz) main = &profiles[i];
    std::string uri;
    int r = Call(mediaUrl, GetStreamUriRequest(profiles[i].token), reply);
    // Refused credentials end the whole read; other failures only leave this profile without an
    // address.
    if (r == kOvfAuth) return r;
    if (r == kOvfOk && ParseStreamUri(reply, uri) == kOvfOk) CopyUrl(e.szUri, uri);
  }
  if (main) kavo::CopyField(out.szProfileToken, main->token);
  out.nProfileCount = count;
  return kOvfOk;
}

int COnvifDevice::GetDevInfo(OnvifDevInfoBlock& out) {
  OnvifCapabilitiesBlock caps{};
  if (int r = GetCapabilities(caps)) return r;
  // Relies on OnvifDevInfoBlock beginning with the same layout as the capabilities block: the
  // media address is read through out further down.
  std::memcpy(&out, &caps, sizeof caps);
  std::string reply;
  DeviceInformation info;
  int r = Call(url_, GetDeviceInformationRequest(), reply);
  if (r == kOvfOk) r = ParseDeviceInformation(reply, info);
  // Only refused credentials stop here. After another failure the profiles are still read.
  if (r == kOvfAuth) return r;
  CopyUtf8(out.szManufacturer, info.manufacturer);
  CopyUtf8(out.szModel, info.model);
  CopyUtf8(out.szFirmwareVersion, info.firmware);
  CopyUtf8(out.szSerialNumber, info.serial);
  if (!out.szMediaServiceUrl[0]) return kOvfOk;  // no media service: no profiles
  if (int r2 = ReadProfiles(out.szMediaServiceUrl, out)) return r2;
  // Set again because the profile requests may have been the first to use HTTP digest, after the
  // capabilities were copied.
  out.nAuthMode = digest_ ? kOnvifAuthHttpDigest : kOnvifAuthWsse;
  return kOvfOk;
}

// Checks all values before the first request, so a bad argument changes nothing on the device.
// Later steps are written one by one and not undone: if the interface step fails, DNS and gateway
// stay as already set. Each failing return fills error and, through the comma operator, yields the
// code.
int COnvifDevice::SetNetwork(const NetworkSettings& s, std::string& error) {
  int prefix = MaskToPrefixLength(s.mask);
  if (!ValidIpv4(s.address)) return error = "Invalid IP address", kOvfBadArgs;
  if (prefix <= 0 || prefix > 32) return error = "Invalid subnet mask", kOvfBadArgs;
  if (!s.gateway.empty() && !ValidIpv4(s.gateway)) return error = "Invalid gateway", kOvfBadArgs;
  if (!s.dns.empty() && !ValidIpv4(s.dns)) return error = "Invalid DNS server", kOvfBadArgs;
  if (int r = SyncClock()) return error = FailureText("GetSystemDateAndTime", r), r;
  std::string reply;
  std::vector<NetworkInterface> nics;
  int r = Call(url_, GetNetworkInterfacesRequest(), reply);
  if (r == kOvfOk) r = ParseNetworkInterfaces(reply, nics);
  // The first interface is the one configured, and its token is needed to address it.
  if (r == kOvfOk && (nics.empty() || nics[0].token.empty())) r = kOvfParse;
  if (r) return error = FailureText("GetNetworkInterfaces", r), r;
  // DNS and gateway first: a device that applies the new address at once
  // no longer answers at the old one.
  if (!s.dns.empty()) {
    r = Call(url_, SetDnsRequest(s.dns), reply);
    if (r == kOvfOk) r = ParseEmptyResponse(reply, "SetDNSResponse");
    if (r) return error = FailureText("SetDNS", r), r;
  }
  if (!s.gateway.empty()) {
    r = Call(url_, SetNetworkDefaultGatewayRequest(s.gateway), reply);
    if (r == kOvfOk) r = ParseEmptyResponse(reply, "SetNetworkDefaultGatewayResponse");
    if (r) return error = FailureText("SetNetworkDefaultGateway", r), r;
  }
  bool reboot = false;
  r = Call(url_, SetNetworkInterfacesRequest(nics[0].token, s.address, prefix), reply);
  if (r == kOvfOk) r = ParseSetNetworkInterfaces(reply, reboot);
  if (r) return error = FailureText("SetNetworkInterfaces", r), r;
  // Asked for only when the device says the change needs it; the request still goes to the old
  // address.
  if (reboot) {
    r = Call(url_, SystemRebootRequest(), reply);
    if (r == kOvfOk) r = ParseEmptyResponse(reply, "SystemRebootResponse");
    if (r) return error = FailureText("SystemReboot", r), r;
  }
  return kOvfOk;
}

}  // namespace vistel
