#pragma once
// A simulated ONVIF camera on an address of the host (loopback unless told
// otherwise, as in a network namespace of a test): device, media, PTZ and
// event services over SOAP 1.2/HTTP, a WS-Discovery responder, users with
// passwords (WS-Security digest and/or HTTP Digest), network settings,
// PTZ state with presets, and alarms raised on command.
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "SimDiscovery.h"
#include "SimHttpServer.h"
#include "SimReplies.h"
#include "sdk/vistel/SoapXml.h"

class COnvifSim {
 public:
  enum AuthMode { kAuthWsse, kAuthDigest, kAuthNone };
  struct Options {
    std::string host = "127.0.0.1";  // any IPv4 address of the host
    int port = 0;                    // 0: any free port
    std::map<std::string, std::string> users{{"admin", "admin"}};
    AuthMode auth = kAuthWsse;  // kAuthWsse also accepts HTTP Digest
    int clockSkew = 0;          // the device clock runs this many seconds ahead
    int skewWindow = 300;       // accepted distance of a token's Created from the device clock
    int wsdPort = 0;            // WS-Discovery port, 0: no responder
    // Where the responder listens, default: host. Under a loopback scope the
    // client probes 127.0.0.1 in place of the discovery group, so a camera
    // on another loopback address listens for probes there.
    std::string wsdHost;
    // Also listens for probes here (beside its own address): a camera that
    // answers a probe sent to it and one sent to the group, as a real one
    // does, under a loopback-scoped client.
    std::string wsdGroupStandIn;
    bool multicast = false;      // also join the discovery group on the host's interface
    std::string advertisedHost;  // host written into the service addresses; default: host
    std::string extraXAddrs;     // put before the real address in probe matches
    std::string rtspBase = "rtsp://127.0.0.1:8554";
    int profiles = 2;
    bool getServicesOnly = false;  // refuse GetCapabilities as newer devices may
    std::string tlsCert, tlsKey;   // PEM files: the services speak HTTPS
  };
  struct Move {
    float x = 0, y = 0, zoom = 0;
    bool panTilt = false, hasZoom = false;
  };

  explicit COnvifSim(Options options);
  ~COnvifSim();
  bool Start();
  void Stop();

  int port() const;
  std::string DeviceUrl() const;
  // Raises or clears an alarm: "motion", "cellmotion", "input", "tamper", "loss".
  bool RaiseEvent(const std::string& kind, bool state);

  // What the camera saw, for tests.
  std::vector<std::string> Operations() const;  // SOAP operations by name, in order
  Move LastMove() const;
  std::string LastGotoToken() const;
  std::vector<onvifsim::SimPreset> Presets() const;
  onvifsim::SimNetwork Network() const;
  int LiveSubscriptions() const;
  int PendingPulls() const;  // PullMessages waiting right now
  int ProbesAnswered() const { return discovery_.answered(); }

 private:
  struct Subscription {
    time_t termination = 0;
    std::deque<onvifsim::SimEvent> queue;
  };
  std::string Handle(const vistel::HttpMessage& request);
  bool Authorized(const vistel::HttpMessage& request, const TiXmlElement* envelope, std::string& challenge);
  bool CheckWsse(const TiXmlElement* envelope);
  bool CheckDigest(const vistel::HttpMessage& request);
  std::string Dispatch(const std::string& op, const TiXmlElement* body, const TiXmlElement* envelope,
                       const std::string& path);
  std::string Device(const std::string& op, const TiXmlElement* req);
  std::string Media(const std::string& op, const TiXmlElement* req);
  std::string Ptz(const std::string& op, const TiXmlElement* req);
  std::string Events(const std::string& op, const TiXmlElement* req, const std::string& path);
  std::string Pull(int id, const TiXmlElement* req);
  onvifsim::ServiceUrls Urls() const;
  std::vector<onvifsim::SimProfile> Profiles() const;
  time_t Now() const;
  std::vector<onvifsim::SimEvent> CurrentStates() const;

  Options opt_;
  CSimHttpServer http_;
  CSimDiscovery discovery_;
  bool MoveTo(const std::string& addr);
  std::string DiscoveryHost(const std::string& host) const { return opt_.wsdHost.empty() ? host : opt_.wsdHost; }
  static constexpr size_t kMaxJournal = 10000;
  std::string endpoint_;          // the WS-Discovery endpoint, kept across a move
  mutable std::mutex hostMutex_;  // opt_.host and opt_.advertisedHost
  bool startedOnLoopback_ = true;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;
  std::vector<std::string> ops_;  // the latest kMaxJournal operations
  std::string Base() const;       // "http(s)://host:port/onvif/"
  onvifsim::SimNetwork net_;
  Move move_;
  float pan_ = 0, tilt_ = 0, zoom_ = 0;
  std::string lastGoto_;
  std::vector<onvifsim::SimPreset> presets_;
  int nextPreset_ = 1;
  std::map<int, Subscription> subs_;
  int nextSub_ = 1;
  int pendingPulls_ = 0;
  std::map<std::string, bool> alarmState_;
  std::set<std::string> seenNonces_, digestNonces_;
};
