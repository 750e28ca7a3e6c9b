#pragma once
// The real relay SDK: a forwarding server on one TCP port and a client of
// any number of relay servers, both on the same frames (RelkWire.h).
//
// Threads: one acceptor while serving, a reader and a writer per link, and
// one keeper that pings links, ends silent ones and joins finished links.
// No lock is held while a thread waits for the message window, so the
// window's thread may call into the SDK at any time.
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "sdk/relk/IRelk.h"
#include "sdk/relk/RelkLink.h"

namespace kavo::relk {

struct RelkTiming {
  int pingMs = 5000;         // a link sends a ping this often
  int silenceMs = 20000;     // a link silent this long has dropped
  int connectMs = 3000;      // Relk_Login's connect limit
  int answerMs = 10000;      // Relk_Login waits this long for the server's verdict
  int checkUserMs = 15000;   // the server waits this long for the window's peer check
  int loginMs = 5000;        // a link that has sent no login this long after it came is closed
  int refusalMs = 1000;      // after a refused login its source waits this long for its next check,
  int refusalMaxMs = 16000;  //   doubled with every further refusal up to this
};

class RelkEngine : public IRelk {
 public:
  explicit RelkEngine(RelkTiming timing = {});
  ~RelkEngine() override;

  void SetMsgWnd(CMsgTarget* wnd) override;
  void SetGetUserIdCallback(RelkGetUserIdCallback callback, void* user) override;
  void SetForwardGuardCallback(RelkForwardGuardCallback callback, void* user) override;
  void Delete(void* block, int kind) override;

  int StartRelk(const char* localIp, int port, int videoCount, int userCount) override;
  void StopRelk() override;
  int ModifyChannelCount(int videoCount, int userCount) override;
  void RspDeviceList(int result, LPARAM requestId, const _RELK_DEV_ITEM* items, int count) override;
  intptr_t RspDeviceVideo(int result, const char* key, int stream, int channel, int word3, LPARAM requestId,
                          const _VIDEO_PARAM* video, const _AUDIO_PARAM* audio) override;
  void ReportAVData(intptr_t relay, const char* key, int stream, int channel, int media, const BYTE* data, int length,
                    const _FRAME_INFO* info) override;
  void CloseDeviceVideo(intptr_t relay, int reason) override;
  void ReportDeviceState(const char* key, int channel, int state) override;
  void NotifyUpdateDeviceList() override;
  int ReportAlarmInfo(const char* key, int channel, const _DEV_ALARM_INFO* block) override;
  void RspInvitePreset(const char* key, int stream, int channel, const char* presets) override;

  intptr_t Login(const char* serverIp, int port, const char* user, const char* password,
                 int32_t* verdict = nullptr) override;
  void LoginOut(intptr_t loginId) override;
  int InviteDeviceList(intptr_t loginId) override;
  bool IsInnerIp(intptr_t loginId) override;
  void InviteDeviceVideo(intptr_t loginId, const char* key, int stream, int channel) override;
  void InviteCloseDeviceVideo(intptr_t loginId, const char* key, int stream, int channel) override;
  void SetRealDataCallback(RelkRealDataCallback callback, const char* key, int stream, int channel,
                           void* user) override;
  void InvitePreset(intptr_t loginId, const char* key, int stream, int channel) override;
  int SetPtzDirection(intptr_t loginId, const char* key, int stream, int channel, int code, int pan, int tilt) override;
  int SetPtzPreset(intptr_t loginId, const char* key, int stream, int channel, const char* command) override;
  int SetPtzAdvance(intptr_t loginId, const char* key, int stream, int channel, int code) override;

  void AnswerPeer(int link, LPARAM id, uint16_t type, const std::string& body, bool ends, bool droppable) override;
  bool AskServer(intptr_t loginId, uint16_t type, const std::string& body) override;
  void SetRealReplayCallback(RelkRealReplayCallback callback, void* user) override;
  void SetReplayByDateCallback(RelkReplayByDateCallback callback, void* user) override;
  void SetDownloadRealDataCallback(RelkDownloadDataCallback callback, void* user) override;

  int ListenPort() const { return m_listenPort; }  // the bound port while serving (port 0 picks one)
  size_t PeerCount() const;

  static constexpr int kMaxPendingPerPeer = 256;
  // Links not logged in yet, from one source address and in all. They never
  // count against the user limit; past a bound the source's oldest idle
  // link makes room, and a link comes in only where there is room.
  static constexpr int kMaxStrangersPerSource = 16;
  static constexpr int kMaxStrangers = 128;
  static constexpr int kStopDrainMs = 500;        // StopRelk waits this long at most for queued frames
  static constexpr int kMaxSessionsPerPeer = 64;  // replays and downloads at once
  // A request that reached this server through another one is served here
  // or refused, never carried on: chains end after one relaying server, and
  // two servers logged into each other cannot pass a request round.
  static constexpr int kMaxForwardHops = 1;
  static constexpr int kMaxForwardsPerPeer = 128;  // relayed searches and sessions at once
  size_t ForwardCount() const;                     // relayed videos and requests open now

 private:
  struct Peer;
  struct ServerLogin;
  struct Relay {
    uint32_t peer;
    std::string key;
    int stream, channel;
  };
  struct Pending {
    uint32_t peer;
    uint32_t frameId;
    bool video = false;  // a video request: its stream, for the close when the peer leaves first
    std::string key;
    int stream = 0, channel = 0;
  };

  // Server side (RelkEngineServing.cpp).
  void AcceptLoop(int fd);
  void OnPeerFrame(uint32_t peerId, RelkFrame& frame);
  void OnPeerClosed(uint32_t peerId);
  void CheckPeerLogin(uint32_t peerId, RelkFrame& frame);
  bool IsLoopingPeer(const Peer& peer);  // a peer this client is logged into as its server
  bool AdmitStranger(uint32_t source);   // under m_mutex
  void KeepPeers(int64_t now);           // under m_mutex
  LRESULT AskWindow(const std::shared_ptr<Peer>& peer, std::unique_ptr<RelkCheckUserRequest> request);
  bool WaitForLoginTurn(const std::shared_ptr<Peer>& peer);
  void EndLoginTurn(uint32_t source, bool refused);
  void ForwardToWindow(uint32_t peerId, RelkFrame& frame, int hops);
  void Broadcast(const std::string& frame, bool droppable = false);
  std::shared_ptr<Peer> FindPeer(uint32_t peerId);
  LPARAM AddPending(uint32_t peerId, uint32_t frameId, const _RELK_VIDEO_REQ* video = nullptr);
  void DropPeerRelays(uint32_t peerId, const _RELK_KEY_REQ& close);  // the peer's own close
  bool TakePending(LPARAM requestId, Pending& pending);

  // Recordings served (RelkEngineRecords.cpp). A session is one replay,
  // day replay or download of one peer, named by its file or by key and channel.
  enum class SessionKind { Replay, Download, Day };
  struct Session {
    uint32_t peer;
    SessionKind kind;
    std::string name;  // the file, or the device key of a day replay
    int channel;
    uint32_t frameId = 0;  // the request's frame id, which every answer of the session carries
  };
  bool ForwardRecordRequest(uint32_t peerId, RelkFrame& frame, int hops);  // false: not a recordings request
  struct RecordAsk;
  static bool DescribeRecordRequest(uint16_t type, const std::string& body, RecordAsk& out);
  void StopPeerSessions(uint32_t peerId);
  bool OnRecordFrame(intptr_t loginId, RelkFrame& frame);  // false: not a recordings frame

  // Chains (RelkEngineChains.cpp): a peer's request for a device of a server
  // this client is logged into goes on over that login; the answers, frames
  // and notices come back to the asking peer only.
  struct Upstream;
  struct Forward;
  bool TryForward(uint32_t peerId, RelkFrame& frame, int hops);  // false: served here
  intptr_t RouteOf(const char* key, int stream, int channel, int hops);
  bool ForwardVideo(uint32_t peerId, const RelkFrame& frame, intptr_t login, int hops);
  bool CloseForwardedVideo(uint32_t peerId, const RelkFrame& frame);
  bool ForwardRecord(uint32_t peerId, const RelkFrame& frame, intptr_t login, int hops, const RecordAsk& ask);
  bool ForwardControl(uint32_t peerId, const RelkFrame& frame, int hops, const RecordAsk& ask);
  bool SendUpstream(intptr_t login, uint16_t type, uint32_t id, const std::string& body, int hops);  // under m_mutex
  using UpstreamIt = std::vector<std::unique_ptr<Upstream>>::iterator;
  UpstreamIt FindUpstream(intptr_t login, const std::string& key, int stream, int channel);  // under m_mutex
  void ReleaseUpstream(UpstreamIt it);                                                       // under m_mutex
  bool OnUpstreamFrame(intptr_t loginId, RelkFrame& frame);  // false: not relayed, the window's
  void RelayAv(intptr_t loginId, const RelkFrame& frame);
  void RelayReport(intptr_t loginId, const RelkFrame& frame);
  void DropPeerForwards(uint32_t peerId);   // under m_mutex
  void EndLoginForwards(intptr_t loginId);  // under m_mutex

  // Client side (RelkEngineConsuming.cpp).
  void OnServerFrame(intptr_t loginId, RelkFrame& frame);
  void OnServerClosed(intptr_t loginId);
  void OnRefusal(const std::string& ip, int port, int32_t verdict);
  void OnChainRefusal(const std::string& ip, int port);
  bool IsOwnPeer(const std::string& instanceId);  // a server that is logged into this client
  void DeliverAv(const RelkFrame& frame);
  bool SendToServer(intptr_t loginId, uint16_t type, const std::string& body);

  void Post(UINT msg, void* wParamBlock, LPARAM lParam, void* lParamBlock = nullptr);
  void KeeperLoop();
  void Retire(std::shared_ptr<RelkLink> link);
  std::vector<std::shared_ptr<RelkLink>> TakeUnusedLinks();

  const RelkTiming m_timing;
  const std::string m_instanceId;  // this engine's, random, for the peers that log in either way
  // Held while a routing callback runs (they read the window's lists under
  // its own lock); taken before m_mutex, never inside it.
  std::mutex m_routeMutex;
  RelkGetUserIdCallback m_getUserId = nullptr;
  void* m_getUserIdValue = nullptr;
  RelkForwardGuardCallback m_forwardGuard = nullptr;
  void* m_forwardGuardValue = nullptr;

  mutable std::mutex m_mutex;  // every field below but the data callbacks
  CMsgTarget* m_wnd = nullptr;
  std::vector<std::unique_ptr<Upstream>> m_upstreams;           // relayed videos
  std::map<uint32_t, Forward> m_forwards;                       // relayed searches and sessions, by the id sent on
  std::map<std::string, std::vector<uint32_t>> m_presetAskers;  // peers waiting for a relayed preset list
  uint32_t m_nextForward = 1;

  int m_listenFd = -1;
  int m_listenPort = 0;
  std::thread m_acceptor;
  std::atomic<bool> m_serving{false};
  int m_videoCount = 0, m_userCount = 0;
  uint32_t m_nextPeer = 1;
  std::map<uint32_t, std::shared_ptr<Peer>> m_peers;
  // Per source address: refusals in a row and when its next login may be
  // checked; one check at a time, so guessing is no faster in parallel.
  struct LoginGate {
    int refusals = 0;
    int64_t nextMs = 0;
    bool checking = false;
  };
  std::map<uint32_t, LoginGate> m_gates;
  // Sources whose links were closed for never logging in, logged once until
  // a login of theirs succeeds.
  std::set<uint32_t> m_silentSources;
  std::set<std::pair<std::string, int>> m_chainRefusals;            // servers that refused a login for their chain
  std::map<std::pair<std::string, int>, int32_t> m_refusalsLogged;  // servers and the reason last logged
  std::set<std::string> m_loopsLogged;                              // peers refused for a loop, logged once
  std::condition_variable m_gateCv;
  static constexpr size_t kMaxGates = 4096;
  static constexpr int64_t kForgetGateMs = 10 * 60 * 1000;
  LPARAM m_nextRequest = 1;
  std::map<LPARAM, Pending> m_pending;
  intptr_t m_nextRelay = 1;
  std::map<intptr_t, Relay> m_relays;

  intptr_t m_nextLogin = 1;
  std::map<intptr_t, std::shared_ptr<ServerLogin>> m_logins;

  std::vector<std::shared_ptr<RelkLink>> m_retired;
  std::thread m_keeper;
  std::condition_variable m_keeperCv;
  bool m_stopping = false;

  std::map<LPARAM, Session> m_sessions;  // ids shared with m_pending's counter

  std::mutex m_callbackMutex;  // held while a data callback runs
  RelkRealReplayCallback m_replayCallback = nullptr;
  void* m_replayUser = nullptr;
  RelkReplayByDateCallback m_dayCallback = nullptr;
  void* m_dayUser = nullptr;
  RelkDownloadDataCallback m_downloadCallback = nullptr;
  void* m_downloadUser = nullptr;
  std::map<std::tuple<std::string, int, int>, std::pair<RelkRealDataCallback, void*>> m_dataCallbacks;
};

}  // namespace kavo::relk
