/*
 * Turns the text of SOAP replies into plain structs, lists and result codes. The parsers share one
 * route: OpenReply checks the envelope, sorts out faults and finds the response element, then the
 * parser reads its children by local name. Each call has its own XmlDoc on the stack, so element
 * pointers die with the call and only copied strings and numbers leave it. Optional parts that are
 * missing mostly leave defaults, while a part the caller can't work without gives kOvfParse.
 */
#include "OnvifReplies.h"

#include <cstdlib>
#include <cstring>

#include "VistelErrors.h"
#include "WsSecurity.h"
#include "sys/SysLog.h"

namespace vistel {
namespace {

// The deepest Subcode/Value of a SOAP 1.2 fault (or the 1.1 faultcode).
SoapFault ReadFault(const TiXmlElement* fault) {
  SoapFault f;
  const TiXmlElement* code = Child(fault, "Code");
  // A Code child marks a SOAP 1.2 fault. The 1.1 form has no subcode, so that field stays empty
  // and IsAuthFault has only the code to go by.
  if (code) {
    f.code = std::string(LocalName(ChildText(code, "Value")));
    // Each turn overwrites the last, so the innermost value remains: InvalidArgVal with NoProfile
    // nested in it leaves NoProfile.
    for (const TiXmlElement* sub = Child(code, "Subcode"); sub; sub = Child(sub, "Subcode"))
      f.subcode = std::string(LocalName(ChildText(sub, "Value")));
    f.reason = ChildText(Child(fault, "Reason"), "Text");
  } else {
    f.code = std::string(LocalName(ChildText(fault, "faultcode")));
    f.reason = ChildText(fault, "faultstring");
  }
  return f;
}

// The whole text must be a decimal number: "25" gives 25, while "25fps" and an empty text give the
// fallback. The range test also catches overflow, where strtol returns the largest or smallest
// long, and keeps the cast to int exact.
int ToInt(const std::string& text, int fallback = 0) {
  if (text.empty()) return fallback;
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  if (*end || v < -1000000 || v > 1000000) return fallback;
  return static_cast<int>(v);
}

std::string LogText(const std::string& text) {
  constexpr size_t kMaxLogText = 160;
  std::string out;
  for (char c : text) {
    if (out.size() >= kMaxLogText) break;
    // Without the unsigned cast, bytes of UTF-8 letters would be negative where char is signed,
    // and would be blanked as control characters.
    out += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? ' ' : c;
  }
  return out;
}

std::string XAddr(const TiXmlElement* caps, const char* section) { return ChildText(Child(caps, section), "XAddr"); }

void SimpleItems(const TiXmlElement* list, std::vector<std::pair<std::string, std::string>>& out) {
  // A vector of pairs keeps the device's order and repeated names, which a map would lose.
  for (const TiXmlElement* it = Child(list, "SimpleItem"); it; it = NextSibling(it, "SimpleItem"))
    out.emplace_back(Attr(it, "Name"), Attr(it, "Value"));
}

}  // namespace

bool IsAuthFault(const SoapFault& f) {
  // Compares local names, ReadFault having cut the prefixes. The code is tested as well because a
  // 1.1 fault carries the reason there.
  for (const std::string* s : {&f.subcode, &f.code})
    if (*s == "NotAuthorized" || *s == "FailedAuthentication" || *s == "FailedCheck") return true;
  return false;
}

// The caller owns doc and must keep it as long as it uses *out, which points into its tree. *out
// is set only on kOvfOk, and *fault only when the Body holds a fault.
int OpenReply(const std::string& xml, XmlDoc& doc, const char* response, const TiXmlElement** out, SoapFault* fault) {
  if (!doc.Parse(xml)) return kOvfParse;
  const TiXmlElement* env = doc.Root();
  if (!IsElement(env, "Envelope")) return kOvfParse;
  const TiXmlElement* body = Child(env, "Body");
  if (!body) return kOvfParse;
  // Looked for before the response, since with a null response the Fault element itself would pass
  // as the reply.
  if (const TiXmlElement* f = Child(body, "Fault")) {
    SoapFault sf = ReadFault(f);
    if (fault) *fault = sf;
    // Why the device said no, for whoever reads the log: its own words,
    // cut short and without control characters.
    kavo::SysLog(3, "Vistel: %s refused with the fault %s/%s: %s", response ? response : "the request",
                 LogText(sf.code).c_str(), LogText(sf.subcode).c_str(), LogText(sf.reason).c_str());
    return IsAuthFault(sf) ? kOvfAuth : kOvfFault;
  }
  const TiXmlElement* r = response ? Child(body, response) : body->FirstChildElement();
  if (!r) return kOvfParse;
  if (out) *out = r;
  return kOvfOk;
}

int ParseSystemDateAndTime(const std::string& xml, time_t& deviceUtc) {
  XmlDoc doc;
  const TiXmlElement* r;
  if (int e = OpenReply(xml, doc, "GetSystemDateAndTimeResponse", &r)) return e;
  // Child has to accept a null parent here: a missing outer element passes down the chain as null
  // and is caught by the one test on date and time.
  const TiXmlElement* sdt = Child(r, "SystemDateAndTime");
  const TiXmlElement* utc = Child(sdt, "UTCDateTime");
  const TiXmlElement* date = Child(utc, "Date");
  const TiXmlElement* time = Child(utc, "Time");
  if (!date || !time) return kOvfParse;
  // The fallback is -1 because 0 is a valid hour, minute or second; a missing Hour would otherwise
  // read as midnight.
  int y = ToInt(ChildText(date, "Year"), -1), mo = ToInt(ChildText(date, "Month"), -1),
      d = ToInt(ChildText(date, "Day"), -1);
  int h = ToInt(ChildText(time, "Hour"), -1), mi = ToInt(ChildText(time, "Minute"), -1),
      s = ToInt(ChildText(time, "Second"), -1);
  return UtcFromFields(y, mo, d, h, mi, s, deviceUtc) ? kOvfOk : kOvfParse;
}

int ParseDeviceInformation(const std::string& xml, DeviceInformation& out) {
  XmlDoc doc;
  const TiXmlElement* r;
  if (int e = OpenReply(xml, doc, "GetDeviceInformationResponse", &r)) return e;
  out.manufacturer = ChildText(r, "Manufacturer");
  out.model = ChildText(r, "Model");
  out.firmware = ChildText(r, "FirmwareVersion");
  out.serial = ChildText(r, "SerialNumber");
  out.hardwareId = ChildText(r, "HardwareId");
  return kOvfOk;
}

int ParseCapabilities(const std::string& xml, Capabilities& out) {
  XmlDoc doc;
  const TiXmlElement* r;
  if (int e = OpenReply(xml, doc, "GetCapabilitiesResponse", &r)) return e;
  const TiXmlElement* caps = Child(r, "Capabilities");
  if (!caps) return kOvfParse;
  // Clears what an earlier reply left in out, so a service missing from this one doesn't keep its
  // old address.
  out = Capabilities();
  out.device = XAddr(caps, "Device");
  out.media = XAddr(caps, "Media");
  out.ptz = XAddr(caps, "PTZ");
  out.events = XAddr(caps, "Events");
  out.imaging = XAddr(caps, "Imaging");
  bool pull = false;
  // An absent or unreadable flag leaves pullPoint false.
  if (ParseBool(ChildText(Child(caps, "Events"), "WSPullPointSupport"), pull)) out.pullPoint = pull;
  return kOvfOk;
}

int ParseServices(const std::string& xml, Capabilities& out) {
  XmlDoc doc;
  const TiXmlElement* r;
  if (int e = OpenReply(xml, doc, "GetServicesResponse", &r)) return e;
  out = Capabilities();
  struct Slot {
    const char* ns;
    std::string* field;
  } slots[] = {{"http://www.onvif.org/ver10/device/wsdl", &out.device},
               {"http://www.onvif.org/ver10/media/wsdl", &out.media},
               {"http://www.onvif.org/ver20/ptz/wsdl", &out.ptz},
               {"http://www.onvif.org/ver10/events/wsdl", &out.events},
               {"http://www.onvif.org/ver20/imaging/wsdl", &out.imaging}};
  // The namespace must match a slot exactly, and others are passed over. If one is listed twice,
  // the first non-empty address is kept.
  for (const TiXmlElement* s = Child(r, "Service"); s; s = NextSibling(s, "Service")) {
    std::string ns = ChildText(s, "Namespace");
    for (Slot& slot : slots)
      if (ns == slot.ns && slot.field->empty()) *slot.field = ChildText(s, "XAddr");
  }
  out.pullPoint = !out.events.empty();  // pull points are mandatory for an event service
  return kOvfOk;
}

int ParseProfiles(const std::string& xml, std::vector<MediaProfile>& out) {
  XmlDoc doc;
  const TiXmlElement* r;
  if (int e = OpenReply(xml, doc, "GetProfilesResponse", &r)) return e;
  // Cleared only once the reply is accepted, so after an error the caller still has its former
  // list.
  out.clear();
  for (const TiXmlElement* p = Child(r, "Profiles"); p; p = NextSibling(p, "Profiles")) {
    MediaProfile mp;
    mp.token = Attr(p, "token");
    if (mp.token.empty()) continue;  // unusable without a token
    mp.name = ChildText(p, "Name");
    const TiXmlElement* res = Path(p, {"VideoEncoderConfiguration", "Resolution"});
    // A profile whose resolution is missing or not a number stays in the list with size 0.
    mp.width = ToInt(ChildText(res, "Width"));
    mp.height = ToInt(ChildText(res, "Height"));
    mp.ptz = Child(p, "PTZConfiguration") != nullptr;
    out.push_back(mp);
  }
  return kOvfOk;
}

int ParseStreamUri(const std::string& xml, std::string& uri) {
  XmlDoc doc;
  const TiXmlElement* r;
  if (int e = OpenReply(xml, doc, "GetStreamUriResponse", &r)) return e;
  uri = ChildText(Child(r, "MediaUri"), "Uri");
  // A reply of the right shape but without an address is no use to the caller, so it counts as a
  // parse error.
  return uri.empty() ? kOvfParse : kOvfOk;
}

int ParseNetworkInterfaces(const std::string& xml, std::vector<NetworkInterface>& out) {
  XmlDoc doc;
  const TiXmlElement* r;
  if (int e = OpenReply(xml, doc, "GetNetworkInterfacesResponse", &r)) return e;
  out.clear();
  for (const TiXmlElement* ni = Child(r, "NetworkInterfaces"); ni; ni = NextSibling(ni, "NetworkInterfaces")) {
    NetworkInterface n;
    n.token = Attr(ni, "token");
    n.hwAddress = ChildText(Child(ni, "Info"), "HwAddress");
    const TiXmlElement* cfg = Path(ni, {"IPv4", "Config"});
    const TiXmlElement* addr = Child(cfg, "Manual");
    // FromDHCP is read only when there is no Manual entry; the DHCP flag is reported separately
    // and doesn't steer this choice.
    if (!addr) addr = Child(cfg, "FromDHCP");
    n.address = ChildText(addr, "Address");
    n.prefixLength = ToInt(ChildText(addr, "PrefixLength"));
    ParseBool(ChildText(cfg, "DHCP"), n.dhcp);
    out.push_back(n);
  }
  return kOvfOk;
}

int ParseSetNetworkInterfaces(const std::string& xml, bool& rebootNeeded) {
  XmlDoc doc;
  const TiXmlElement* r;
  if (int e = OpenReply(xml, doc, "SetNetworkInterfacesResponse", &r)) return e;
  // Set first because the result of ParseBool below isn't checked.
  rebootNeeded = false;
  ParseBool(ChildText(r, "RebootNeeded"), rebootNeeded);
  return kOvfOk;
}

int ParsePresets(const std::string& xml, std::vector<PtzPreset>& out) {
  XmlDoc doc;
  const TiXmlElement* r;
  if (int e = OpenReply(xml, doc, "GetPresetsResponse", &r)) return e;
  out.clear();
  for (const TiXmlElement* p = Child(r, "Preset"); p; p = NextSibling(p, "Preset")) {
    PtzPreset pr{Attr(p, "token"), ChildText(p, "Name")};
    // Dropped without a token, as going to or removing a preset needs one. An unnamed preset with
    // a token is kept.
    if (!pr.token.empty()) out.push_back(pr);
  }
  return kOvfOk;
}

int ParseSetPreset(const std::string& xml, std::string& presetToken) {
  XmlDoc doc;
  const TiXmlElement* r;
  if (int e = OpenReply(xml, doc, "SetPresetResponse", &r)) return e;
  presetToken = ChildText(r, "PresetToken");
  return kOvfOk;
}

int ParseCreatePullPoint(const std::string& xml, PullPoint& out) {
  XmlDoc doc;
  const TiXmlElement* r;
  if (int e = OpenReply(xml, doc, "CreatePullPointSubscriptionResponse", &r)) return e;
  const TiXmlElement* ref = Child(r, "SubscriptionReference");
  out = PullPoint();
  out.address = ChildText(ref, "Address");
  // Without an address there is nowhere to pull from, renew or unsubscribe.
  if (out.address.empty()) return kOvfParse;
  // Each child is kept as whole XML, tags included, because the requests to the pull point put
  // this text unchanged into their header.
  if (const TiXmlElement* params = Child(ref, "ReferenceParameters"))
    for (const TiXmlElement* c = params->FirstChildElement(); c; c = c->NextSiblingElement())
      out.referenceParameters += OuterXml(c);
  // An unreadable time doesn't fail the call, since the address alone is enough to pull.
  ParseXsDateTime(ChildText(r, "CurrentTime"), out.currentTime);
  ParseXsDateTime(ChildText(r, "TerminationTime"), out.terminationTime);
  return kOvfOk;
}

int ParsePullMessages(const std::string& xml, std::vector<Notification>& out) {
  XmlDoc doc;
  const TiXmlElement* r;
  if (int e = OpenReply(xml, doc, "PullMessagesResponse", &r)) return e;
  out.clear();
  for (const TiXmlElement* nm = Child(r, "NotificationMessage"); nm; nm = NextSibling(nm, "NotificationMessage")) {
    Notification n;
    n.topic = ChildText(nm, "Topic");
    // Two levels share the local name: the outer Message is the notification's wrapper, the inner
    // one has the time, the operation and the items. An entry without the inner one is skipped,
    // and the rest are still read.
    const TiXmlElement* msg = Child(Child(nm, "Message"), "Message");
    if (!msg) continue;
    n.utcTime = Attr(msg, "UtcTime");
    n.operation = Attr(msg, "PropertyOperation");
    SimpleItems(Child(msg, "Source"), n.source);
    SimpleItems(Child(msg, "Data"), n.data);
    out.push_back(n);
  }
  return kOvfOk;
}

// Passes no out pointer, as the element would dangle once doc is destroyed on return.
int ParseEmptyResponse(const std::string& xml, const char* response) {
  XmlDoc doc;
  return OpenReply(xml, doc, response, nullptr);
}

}  // namespace vistel
