/*
 * Answers ONVIF SOAP requests as a camera would, from state held in memory. Handle parses the
 * envelope, journals the operation, checks the login and passes the request to Dispatch, which
 * picks a service by the XML namespace of the request element. PTZ, network, preset, alarm,
 * subscription and nonce state is shared under mutex_, while hostMutex_ guards the host names used
 * in service addresses. Where both are held, mutex_ is taken first. RaiseEvent fills the
 * subscription queues and wakes the PullMessages requests that wait on changed_. Start must
 * succeed before the service addresses carry the real port, and Stop wakes the waiting pulls
 * before it ends the servers.
 */
#include "OnvifSim.h"

#include <chrono>
#include <cstdlib>
#include <tuple>

#include "sdk/vistel/Crypto.h"
#include "sdk/vistel/HttpDigest.h"
#include "sdk/vistel/HttpUrl.h"
#include "sdk/vistel/OnvifRequests.h"
#include "sdk/vistel/SoapXml.h"
#include "sdk/vistel/WsSecurity.h"

using namespace onvifsim;
using vistel::Attr;
using vistel::Child;
using vistel::ChildText;
using vistel::Path;

namespace {

// Events held per subscription; at this size RaiseEvent drops the oldest for each new one.
constexpr int kMaxQueue = 100;
// Longest time one PullMessages may hold its connection; longer requested timeouts are cut to it.
constexpr int kMaxPullSeconds = 30;
// Part of the digest hash, so the challenge and the check in CheckDigest must both use this same
// text.
constexpr const char* kRealm = "onvifsim";

std::string Http(int status, const char* reason, const std::string& body,
                 std::vector<std::pair<std::string, std::string>> headers = {}) {
  // An empty body, as in the 401 and 405 answers, gets no content type.
  if (!body.empty()) headers.insert(headers.begin(), {"Content-Type", "application/soap+xml; charset=utf-8"});
  headers.emplace_back("Connection", "close");
  return vistel::BuildHttpResponse(status, reason, headers, body);
}

std::string SenderFault(const char* subcode, const std::string& reason) {
  return Fault("Sender", std::string("ter:") + subcode, reason);
}

// "PT10S", "PT1M", "PT1M30S" -> seconds; fallback for anything else.
int DurationSeconds(const std::string& text, int fallback) {
  // The shortest text let through has three characters, so a bare "PT" gives the fallback, as does
  // an absolute date and time.
  if (text.size() < 3 || text.compare(0, 2, "PT") != 0) return fallback;
  int total = 0, value = 0;
  bool digits = false;
  for (size_t i = 2; i < text.size(); ++i) {
    char c = text[i];
    if (c >= '0' && c <= '9') {
      value = value * 10 + (c - '0');
      digits = true;
      // Checked after every digit, so value stays far below the int limit when the next digit
      // multiplies it by ten.
      if (value > 100000) return fallback;
    } else if (digits && (c == 'H' || c == 'M' || c == 'S')) {
      // A unit closes the number before it: "PT1M30S" adds 1 * 60 at the M and 30 * 1 at the S,
      // giving 90. A unit with no digits before it ends in the fallback.
      total += value * (c == 'H' ? 3600 : c == 'M' ? 60 : 1);
      value = 0;
      digits = false;
    } else if (c != '.') {
      return fallback;
    }
  }
  return total;
}

// Ties the short name that RaiseEvent takes to the topic and the item names of the notification.
// The kind also serves as the key in alarmState_.
struct EventKind {
  const char* kind;
  const char* topic;
  const char* sourceName;
  const char* sourceValue;
  const char* stateName;
};
// CurrentStates reports one event for each row, so a row added here is also sent to every new
// subscription.
const EventKind kEventKinds[] = {
    {"motion", "tns1:VideoSource/MotionAlarm", "Source", "VideoSource_1", "State"},
    {"cellmotion", "tns1:RuleEngine/CellMotionDetector/Motion", "VideoSourceConfigurationToken", "VideoSourceConfig_1",
     "IsMotion"},
    {"input", "tns1:Device/Trigger/DigitalInput", "InputToken", "DigitalInput_1", "LogicalState"},
    {"tamper", "tns1:RuleEngine/TamperDetector/Tamper", "VideoSourceConfigurationToken", "VideoSourceConfig_1",
     "IsTamper"},
    {"loss", "tns1:VideoSource/SignalLoss", "Source", "VideoSource_1", "State"},
};

// Builds the notification with one source item and one data item; the operation tells a real
// change ("Changed") from the state sent at subscription ("Initialized").
SimEvent MakeEvent(const EventKind& k, bool state, const char* operation, time_t utc) {
  return {k.topic, operation, {{k.sourceName, k.sourceValue}}, {{k.stateName, state ? "true" : "false"}}, utc};
}

}  // namespace

COnvifSim::COnvifSim(Options options) : opt_(std::move(options)) {
  // Equality of the two hosts later tells MoveTo that the advertised one should follow the camera
  // to its new address.
  if (opt_.advertisedHost.empty()) opt_.advertisedHost = opt_.host;
  // Keeps the reported address equal to the bound one, so that a SetNetworkInterfaces naming the
  // current address causes no move.
  net_.address = opt_.host;
  endpoint_ = "urn:uuid:" + vistel::RandomUuid();
}

// The HTTP handler captures this object, so the servers are stopped before the members go away.
COnvifSim::~COnvifSim() { Stop(); }

bool COnvifSim::Start() {
  if (!vistel::IsIpv4Literal(opt_.host)) return false;
  // Remembered once from the first address; MoveTo uses it to keep such a camera within 127.x.x.x.
  startedOnLoopback_ = opt_.host.compare(0, 4, "127.") == 0;
  // TLS has to be set up before the server starts to listen; an empty certificate path leaves
  // plain HTTP.
  if (!opt_.tlsCert.empty() && !http_.UseTls(opt_.tlsCert, opt_.tlsKey)) return false;
  if (!http_.Start(opt_.host, opt_.port, [this](const vistel::HttpMessage& r) { return Handle(r); })) return false;
  // Discovery starts after HTTP because the address it announces contains the port, which is known
  // only after binding when opt_.port is 0.
  if (opt_.wsdPort > 0) {
    std::string xaddrs = opt_.extraXAddrs.empty() ? DeviceUrl() : opt_.extraXAddrs + " " + DeviceUrl();
    if (!discovery_.Start(DiscoveryHost(opt_.host), opt_.wsdPort, opt_.multicast, endpoint_, xaddrs,
                          opt_.wsdGroupStandIn)) {
      // A failed start leaves no half-running camera: the HTTP server already listening is shut
      // down again.
      http_.Stop();
      return false;
    }
  }
  return true;
}

// The camera really moves: its services and its discovery answer from the
// new address at the same ports; the reply to the change still leaves on
// the connection that asked for it. A camera started on loopback stays
// there: a change to another address would put it on the host's LAN.
bool COnvifSim::MoveTo(const std::string& addr) {
  // A refusal here or in Rebind comes before any stored address changes, so the caller can report
  // a fault with the old state intact.
  if (!vistel::IsIpv4Literal(addr) || (startedOnLoopback_ && addr.compare(0, 4, "127.") != 0)) return false;
  if (!http_.Rebind(addr)) return false;
  {
    // The lock lives only in this block: DeviceUrl below takes hostMutex_ again through Base, and
    // locking a std::mutex twice on one thread is not allowed.
    std::lock_guard<std::mutex> lock(hostMutex_);
    // Tested before opt_.host is overwritten. A separately configured advertised host stays as it
    // is.
    if (opt_.advertisedHost == opt_.host) opt_.advertisedHost = addr;
    opt_.host = addr;
  }
  if (opt_.wsdPort > 0) {
    // The responder is restarted so that it listens at the new address and announces the new
    // service URL, under the same endpoint_.
    discovery_.Stop();
    std::string xaddrs = opt_.extraXAddrs.empty() ? DeviceUrl() : opt_.extraXAddrs + " " + DeviceUrl();
    discovery_.Start(DiscoveryHost(addr), opt_.wsdPort, opt_.multicast, endpoint_, xaddrs, opt_.wsdGroupStandIn);
  }
  return true;
}

void COnvifSim::Stop() {
  {
    // The flag is set under the mutex so that a pull cannot test it, find it false and then miss
    // the notification before it starts to sleep.
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  // Waiting pulls return now instead of sitting out their timeout of up to 30 seconds.
  changed_.notify_all();
  discovery_.Stop();
  http_.Stop();
}

int COnvifSim::port() const { return http_.port(); }

std::string COnvifSim::Base() const {
  // Uses hostMutex_ and not mutex_, so it may be called with mutex_ held, as
  // CreatePullPointSubscription does. It must not be called with hostMutex_ held.
  std::lock_guard<std::mutex> lock(hostMutex_);
  return (http_.tls() ? "https://" : "http://") + opt_.advertisedHost + ":" + std::to_string(port()) + "/onvif/";
}

std::string COnvifSim::DeviceUrl() const { return Base() + "device_service"; }

ServiceUrls COnvifSim::Urls() const {
  std::string base = Base();
  return {base + "device_service", base + "media_service", base + "ptz_service", base + "event_service"};
}

std::vector<SimProfile> COnvifSim::Profiles() const {
  // Sizes repeat after six profiles: Profile_1 has 1920x1080, Profile_2 has 640x360, and Profile_7
  // would have 1920x1080 again.
  static const int kSizes[][2] = {{1920, 1080}, {640, 360}, {1280, 720}, {352, 288}, {320, 240}, {160, 120}};
  std::vector<SimProfile> out;
  for (int i = 0; i < opt_.profiles; ++i) {
    std::string n = std::to_string(i + 1);
    const int* size = kSizes[i % 6];
    out.push_back({"Profile_" + n, i == 0 ? "mainStream" : "subStream" + n, opt_.rtspBase + "/stream" + n, size[0],
                   size[1], i == 0});
  }
  return out;
}

// The one clock for tokens, events and subscriptions. With clockSkew at 3600 and skewWindow at
// 300, a digest token stamped with the host's time is refused.
time_t COnvifSim::Now() const { return time(nullptr) + opt_.clockSkew; }

std::vector<std::string> COnvifSim::Operations() const {
  // The getters from here on return copies made under the lock, since request handlers may change
  // the originals at the same time.
  std::lock_guard<std::mutex> lock(mutex_);
  return ops_;
}

COnvifSim::Move COnvifSim::LastMove() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return move_;
}

std::string COnvifSim::LastGotoToken() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lastGoto_;
}

std::vector<SimPreset> COnvifSim::Presets() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return presets_;
}

SimNetwork COnvifSim::Network() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return net_;
}

int COnvifSim::LiveSubscriptions() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(subs_.size());
}

int COnvifSim::PendingPulls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pendingPulls_;
}

// Stores the state for later subscribers and queues the event for the present ones. A repeat of
// the same state is queued again, and an unknown kind returns false with nothing changed.
bool COnvifSim::RaiseEvent(const std::string& kind, bool state) {
  for (const EventKind& k : kEventKinds) {
    if (kind != k.kind) continue;
    std::lock_guard<std::mutex> lock(mutex_);
    alarmState_[k.kind] = state;
    SimEvent e = MakeEvent(k, state, "Changed", Now());
    for (auto& s : subs_) {
      // Dropping the oldest event bounds the memory of a subscription that nobody pulls.
      if (static_cast<int>(s.second.queue.size()) >= kMaxQueue) s.second.queue.pop_front();
      s.second.queue.push_back(e);
    }
    changed_.notify_all();
    return true;
  }
  return false;
}

// Reads alarmState_ without locking, so the caller must hold mutex_; taking it here would lock it
// twice in Events. An alarm never raised is reported as false.
std::vector<SimEvent> COnvifSim::CurrentStates() const {
  std::vector<SimEvent> out;
  for (const EventKind& k : kEventKinds) {
    auto it = alarmState_.find(k.kind);
    out.push_back(MakeEvent(k, it != alarmState_.end() && it->second, "Initialized", Now()));
  }
  return out;
}

bool COnvifSim::CheckWsse(const TiXmlElement* envelope) {
  const TiXmlElement* token = Path(envelope, {"Header", "Security", "UsernameToken"});
  if (!token) return false;
  std::string user = ChildText(token, "Username");
  const TiXmlElement* pw = Child(token, "Password");
  auto it = opt_.users.find(user);
  if (it == opt_.users.end() || !pw) return false;
  // Type is normally a long URI, so only its last 12 characters are compared with "PasswordText";
  // any other type is treated as a digest.
  std::string type = Attr(pw, "Type");
  if (type.size() >= 12 && type.compare(type.size() - 12, 12, "PasswordText") == 0)
    return vistel::Text(pw) == it->second;
  std::string nonceText = ChildText(token, "Nonce"), created = ChildText(token, "Created"), nonce;
  time_t when = 0;
  // The digest is computed over the decoded nonce bytes but over the Created text exactly as sent.
  if (!vistel::Base64Decode(nonceText, nonce) || nonce.empty() || !vistel::ParseXsDateTime(created, when)) return false;
  // The distance counts in both directions, measured from the skewed device clock.
  if (std::labs(static_cast<long>(when - Now())) > opt_.skewWindow) return false;
  if (vistel::PasswordDigest(nonce, created, it->second) != vistel::Text(pw)) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  // The nonce is recorded only after the digest has matched, so a request with a wrong password
  // does not use it up.
  if (!seenNonces_.insert(nonceText).second) return false;  // a replayed token
  if (seenNonces_.size() > 10000) seenNonces_.clear();
  return true;
}

bool COnvifSim::CheckDigest(const vistel::HttpMessage& request) {
  std::map<std::string, std::string> p;
  if (!vistel::ParseDigestParams(request.Header("Authorization"), p)) return false;
  auto it = opt_.users.find(p["username"]);
  // The uri in the header must equal the request target, which binds the response to the resource
  // really asked for.
  if (it == opt_.users.end() || p["realm"] != kRealm || p["uri"] != request.target) return false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only nonces handed out by Authorized count. They are not removed on use, so a client can
    // send several requests on one challenge.
    if (!digestNonces_.count(p["nonce"])) return false;
  }
  return vistel::DigestResponse(p["username"], kRealm, it->second, request.method, p["uri"], p["nonce"], p["nc"],
                                p["cnonce"], p["qop"]) == p["response"];
}

bool COnvifSim::Authorized(const vistel::HttpMessage& request, const TiXmlElement* envelope, std::string& challenge) {
  if (opt_.auth == kAuthNone) return true;
  // HTTP Digest is tried first in both login modes; when it fails, the code goes on to the
  // WS-Security header or a new challenge.
  if (!request.Header("Authorization").empty() && CheckDigest(request)) return true;
  // A request that carries a Security header is judged by it alone. On failure the challenge stays
  // empty, which makes Handle answer with a SOAP fault instead of a 401.
  if (opt_.auth == kAuthWsse && Path(envelope, {"Header", "Security"})) return CheckWsse(envelope);
  std::string nonce = vistel::Base64Encode(vistel::RandomBytes(16));
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Emptied before the insert, so the nonce about to be sent always remains known.
    if (digestNonces_.size() > 10000) digestNonces_.clear();
    digestNonces_.insert(nonce);
  }
  challenge = std::string("Digest realm=\"") + kRealm + "\", qop=\"auth\", nonce=\"" + nonce + "\", algorithm=MD5";
  return false;
}

std::string COnvifSim::Handle(const vistel::HttpMessage& request) {
  if (request.method != "POST") return Http(405, "Method Not Allowed", "");
  vistel::XmlDoc doc;
  if (!doc.Parse(request.body) || !vistel::IsElement(doc.Root(), "Envelope"))
    return Http(400, "Bad Request", SenderFault("WellFormed", "Not a SOAP envelope"));
  const TiXmlElement* body = Child(doc.Root(), "Body");
  const TiXmlElement* req = body ? body->FirstChildElement() : nullptr;
  if (!req) return Http(400, "Bad Request", SenderFault("WellFormed", "Empty body"));
  std::string op(vistel::LocalName(req->Value()));
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // When the journal is full the older half goes at once, so 10000 entries become 5000 before
    // the new one is added. This avoids shifting the vector on every request.
    if (ops_.size() >= kMaxJournal) ops_.erase(ops_.begin(), ops_.begin() + kMaxJournal / 2);
    // Recorded before the login check, so refused requests appear in Operations too.
    ops_.push_back(op);
  }
  // Served without a login because a client needs the device time to write a Created value within
  // the accepted window.
  if (op != "GetSystemDateAndTime") {
    std::string challenge;
    if (!Authorized(request, doc.Root(), challenge)) {
      if (!challenge.empty()) return Http(401, "Unauthorized", "", {{"WWW-Authenticate", challenge}});
      return Http(400, "Bad Request", SenderFault("NotAuthorized", "Sender not Authorized"));
    }
  }
  // Without a '?' find returns npos and substr keeps the whole target.
  std::string path = request.target.substr(0, request.target.find('?'));
  std::string reply = Dispatch(op, req, doc.Root(), path);
  // The handlers return only text, so the HTTP status is derived from the fault element in it; the
  // prefix searched for must match the one the replies use.
  bool fault = reply.find("<SOAP-ENV:Fault>") != std::string::npos;
  return fault ? Http(400, "Bad Request", reply) : Http(200, "OK", reply);
}

std::string COnvifSim::Dispatch(const std::string& op, const TiXmlElement* req, const TiXmlElement*,
                                const std::string& path) {
  // The service follows from the namespace, not from the URL. The path matters only to Events,
  // which reads the subscription number from it.
  std::string uri = vistel::NamespaceOf(req);
  if (uri == vistel::ns::kDevice) return Device(op, req);
  if (uri == vistel::ns::kMedia) return Media(op, req);
  if (uri == vistel::ns::kPtz) return Ptz(op, req);
  if (uri == vistel::ns::kEvents || uri == vistel::ns::kWsnt) return Events(op, req, path);
  return SenderFault("ActionNotSupported", "Unknown operation " + op);
}

std::string COnvifSim::Device(const std::string& op, const TiXmlElement* req) {
  if (op == "GetSystemDateAndTime") return SystemDateAndTime(Now());
  if (op == "GetCapabilities")
    return opt_.getServicesOnly ? Fault("Receiver", "ter:ActionNotSupported", "Optional Action Not Implemented")
                                : CapabilitiesReply(Urls());
  if (op == "GetServices") return ServicesReply(Urls());
  if (op == "GetDeviceInformation") return DeviceInformationReply("SIM-" + std::to_string(port()));
  // The operations above need no state under mutex_. From here the lock is held to the end, also
  // through MoveTo, so nothing that MoveTo calls may take mutex_.
  std::lock_guard<std::mutex> lock(mutex_);
  if (op == "GetNetworkInterfaces") return NetworkInterfacesReply(net_);
  if (op == "GetDNS") return DnsReply(net_);
  if (op == "GetNetworkDefaultGateway") return GatewayReply(net_);
  if (op == "GetScopes")
    return Envelope(
        "<tds:GetScopesResponse><tds:Scopes><tt:ScopeDef>Fixed</tt:ScopeDef><tt:ScopeItem>"
        "onvif://www.onvif.org/name/onvifsim</tt:ScopeItem></tds:Scopes></tds:GetScopesResponse>");
  if (op == "SetNetworkInterfaces") {
    if (ChildText(req, "InterfaceToken") != "eth0") return SenderFault("InvalidNetworkInterface", "No such interface");
    const TiXmlElement* manual = Path(req, {"NetworkInterface", "IPv4", "Manual"});
    std::string addr = ChildText(manual, "Address");
    // Text that is no number becomes 0 and is refused by the range check below.
    int prefix = std::atoi(ChildText(manual, "PrefixLength").c_str());
    if (addr.empty() || prefix < 1 || prefix > 32) return SenderFault("InvalidIPv4Address", "Bad address");
    // A change of the prefix length alone skips the move. net_ is written only after the move has
    // succeeded, so it keeps naming the address in use.
    if (addr != net_.address && !MoveTo(addr)) return SenderFault("InvalidIPv4Address", "Cannot take that address");
    net_.address = addr;
    net_.prefixLength = prefix;
    return Envelope(
        "<tds:SetNetworkInterfacesResponse><tds:RebootNeeded>false</tds:RebootNeeded>"
        "</tds:SetNetworkInterfacesResponse>");
  }
  if (op == "SetNetworkDefaultGateway") {
    // Gateway and DNS are only stored and reported back; the network of the host is not touched.
    net_.gateway = ChildText(req, "IPv4Address");
    return Empty("tds:SetNetworkDefaultGatewayResponse");
  }
  if (op == "SetDNS") {
    net_.dns = ChildText(Child(req, "DNSManual"), "IPv4Address");
    return Empty("tds:SetDNSResponse");
  }
  if (op == "SystemReboot")
    return Envelope("<tds:SystemRebootResponse><tds:Message>Rebooting</tds:Message></tds:SystemRebootResponse>");
  return SenderFault("ActionNotSupported", "Unknown operation " + op);
}

std::string COnvifSim::Media(const std::string& op, const TiXmlElement* req) {
  std::vector<SimProfile> profiles = Profiles();
  if (op == "GetProfiles") return ProfilesReply(profiles);
  if (op == "GetVideoSources") return VideoSourcesReply();
  std::string token = ChildText(req, "ProfileToken");
  // A known token with an unknown operation runs through the loop and ends in ActionNotSupported;
  // NoProfile is kept for the two operations that need a profile.
  for (const SimProfile& p : profiles) {
    if (p.token != token) continue;
    if (op == "GetStreamUri") return StreamUriReply(p.uri);
    if (op == "GetProfile")
      return Envelope("<trt:GetProfileResponse>" + ProfileXml("trt:Profile", p) + "</trt:GetProfileResponse>");
  }
  if (op == "GetStreamUri" || op == "GetProfile") return SenderFault("NoProfile", "No such profile");
  return SenderFault("ActionNotSupported", "Unknown operation " + op);
}

std::string COnvifSim::Ptz(const std::string& op, const TiXmlElement* req) {
  if (op == "GetNodes") return NodesReply();
  std::lock_guard<std::mutex> lock(mutex_);
  // Only the first profile has PTZ; GetNodes is answered above because it names no profile.
  if (ChildText(req, "ProfileToken") != "Profile_1") return SenderFault("NoProfile", "No PTZ on that profile");
  if (op == "ContinuousMove") {
    const TiXmlElement* v = Child(req, "Velocity");
    const TiXmlElement* pt = Child(v, "PanTilt");
    const TiXmlElement* z = Child(v, "Zoom");
    // Values are gathered in a local copy, so a bad number leaves the current movement unchanged.
    Move move;
    move.panTilt = pt != nullptr;
    move.hasZoom = z != nullptr;
    // A speed must be a number as the schema writes it ("0.5", never "0,5").
    for (auto [el, name, out] : {std::tuple{pt, "x", &move.x}, {pt, "y", &move.y}, {z, "x", &move.zoom}}) {
      const std::string text = Attr(el, name);
      if (el && !text.empty() && !vistel::ParseDecimal(text, *out))
        return SenderFault("InvalidArgVal", std::string("Not a number: ") + name + "=\"" + text + "\"");
    }
    move_ = move;
    // The position jumps once per request and does not depend on time: a speed of 0.5 adds 0.05.
    // An axis left out has speed 0 and stays put.
    pan_ += move_.x * 0.1f;
    tilt_ += move_.y * 0.1f;
    zoom_ += move_.zoom * 0.1f;
    return Empty("tptz:ContinuousMoveResponse");
  }
  if (op == "Stop") {
    // A missing element counts as true, so a plain Stop halts both pan/tilt and zoom.
    bool panTilt = ChildText(req, "PanTilt") != "false", zoom = ChildText(req, "Zoom") != "false";
    if (panTilt) move_.x = move_.y = 0, move_.panTilt = false;
    if (zoom) move_.zoom = 0, move_.hasZoom = false;
    return Empty("tptz:StopResponse");
  }
  // The camera counts as moving from a ContinuousMove until Stop has cleared both flags, even if
  // the speeds were 0.
  if (op == "GetStatus") return PtzStatusReply(pan_, tilt_, zoom_, move_.panTilt || move_.hasZoom, Now());
  if (op == "GetPresets") return PresetsReply(presets_);
  if (op == "SetPreset") {
    std::string name = ChildText(req, "PresetName"), token = ChildText(req, "PresetToken");
    // The limit applies only to new presets; overwriting one by its token still works with 255
    // stored.
    if (presets_.size() >= 255 && token.empty()) return Fault("Receiver", "ter:TooManyPresets", "No room");
    // Names are unique, but the preset being overwritten is skipped so that it can keep its own
    // name. This runs before anything is changed.
    for (const SimPreset& p : presets_)
      if (!name.empty() && p.name == name && p.token != token)
        return SenderFault("PresetExist", "A preset of that name exists");
    if (token.empty()) {
      // The counter only goes up, so the token of a removed preset is not given to a later one.
      token = "Preset_" + std::to_string(nextPreset_++);
      presets_.push_back({token, name.empty() ? token : name, pan_, tilt_, zoom_});
    } else {
      bool found = false;
      // Overwriting saves the present position and keeps the old name when none is sent.
      for (SimPreset& p : presets_)
        if (p.token == token) p = {token, name.empty() ? p.name : name, pan_, tilt_, zoom_}, found = true;
      if (!found) return SenderFault("NoToken", "No such preset");
    }
    return Envelope("<tptz:SetPresetResponse><tptz:PresetToken>" + vistel::XmlEscape(token) +
                    "</tptz:PresetToken></tptz:SetPresetResponse>");
  }
  if (op == "GotoPreset" || op == "RemovePreset") {
    std::string token = ChildText(req, "PresetToken");
    for (auto it = presets_.begin(); it != presets_.end(); ++it) {
      if (it->token != token) continue;
      if (op == "RemovePreset") {
        // Erasing invalidates the iterator, so the method returns at once and does not continue
        // the loop.
        presets_.erase(it);
        return Empty("tptz:RemovePresetResponse");
      }
      lastGoto_ = token;
      // The position is taken over immediately, so the next GetStatus already shows the preset.
      pan_ = it->pan, tilt_ = it->tilt, zoom_ = it->zoom;
      return Empty("tptz:GotoPresetResponse");
    }
    return SenderFault("NoToken", "No such preset");
  }
  return SenderFault("ActionNotSupported", "Unknown operation " + op);
}

std::string COnvifSim::Events(const std::string& op, const TiXmlElement* req, const std::string& path) {
  if (op == "GetEventProperties") return EventPropertiesReply();
  if (op == "CreatePullPointSubscription") {
    int seconds = DurationSeconds(ChildText(req, "InitialTerminationTime"), 60);
    // Lifetimes outside 1 to 3600 seconds become 60: "PT10M" gives 600, while "PT2H" would be 7200
    // and gives 60.
    if (seconds <= 0 || seconds > 3600) seconds = 60;
    std::lock_guard<std::mutex> lock(mutex_);
    int id = nextSub_++;
    Subscription& s = subs_[id];
    s.termination = Now() + seconds;
    // A new subscription starts with the current state of every alarm, so its first pull has
    // something to return without waiting.
    for (const SimEvent& e : CurrentStates()) s.queue.push_back(e);
    std::string address = Base() + "subscription/" + std::to_string(id);
    return CreatePullPointReply(address, Now(), s.termination);
  }
  const std::string prefix = "/onvif/subscription/";
  // The number comes from the address given at creation: "/onvif/subscription/3" gives 3. Other
  // paths give 0, which matches nothing because ids start at 1.
  int id = path.compare(0, prefix.size(), prefix) == 0 ? std::atoi(path.c_str() + prefix.size()) : 0;
  std::unique_lock<std::mutex> lock(mutex_);
  auto it = subs_.find(id);
  // Expiry is checked when a request names the subscription; an expired one is erased and then
  // treated as unknown.
  if (it != subs_.end() && it->second.termination < Now()) {
    subs_.erase(it);
    it = subs_.end();
  }
  if (it == subs_.end()) return Fault("Receiver", "wsrf-rw:ResourceUnknownFault", "No such subscription");
  if (op == "Unsubscribe") {
    subs_.erase(it);
    return Empty("wsnt:UnsubscribeResponse");
  }
  if (op == "Renew") {
    int seconds = DurationSeconds(ChildText(req, "TerminationTime"), 60);
    if (seconds <= 0 || seconds > 3600) seconds = 60;
    // The new end counts from now and replaces the old one, so a renewal can also shorten the
    // lifetime.
    it->second.termination = Now() + seconds;
    return RenewReply(Now(), it->second.termination);
  }
  if (op == "PullMessages") {
    // Pull locks the same mutex itself, so it must be free here. Only the id is passed on, since
    // the iterator may become invalid once the lock is gone.
    lock.unlock();
    return Pull(id, req);
  }
  return SenderFault("ActionNotSupported", "Unknown operation " + op);
}

std::string COnvifSim::Pull(int id, const TiXmlElement* req) {
  int seconds = DurationSeconds(ChildText(req, "Timeout"), 10);
  // A timeout of zero is allowed and makes the pull return at once with whatever is queued; a
  // missing one counts as 10 seconds.
  if (seconds < 0 || seconds > kMaxPullSeconds) seconds = kMaxPullSeconds;
  int limit = std::atoi(ChildText(req, "MessageLimit").c_str());
  // A missing or unreadable limit becomes 1, so a pull can always make progress.
  if (limit <= 0) limit = 1;
  std::unique_lock<std::mutex> lock(mutex_);
  ++pendingPulls_;
  changed_.notify_all();
  auto ready = [&] {
    // Looked up anew at each check, because other requests can erase the subscription while the
    // wait has released the mutex.
    auto it = subs_.find(id);
    return stopping_ || it == subs_.end() || !it->second.queue.empty();
  };
  // Returns early once there is an event, the subscription is gone or the camera stops. A timeout
  // is no error: the reply then simply holds no events.
  changed_.wait_for(lock, std::chrono::seconds(seconds), ready);
  --pendingPulls_;
  auto it = subs_.find(id);
  if (it == subs_.end()) return Fault("Receiver", "wsrf-rw:ResourceUnknownFault", "No such subscription");
  std::vector<SimEvent> events;
  // Takes the oldest events first and leaves the rest queued: with five waiting and a limit of 2,
  // three remain for the next pull.
  while (!it->second.queue.empty() && static_cast<int>(events.size()) < limit) {
    events.push_back(it->second.queue.front());
    it->second.queue.pop_front();
  }
  return PullMessagesReply(events, Now(), it->second.termination);
}
