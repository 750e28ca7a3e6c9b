#pragma once
// What the engine's files share (engine files only): a peer of the serving
// side, a login of the consuming side, the chains' records, and the checks
// of blocks from the wire.
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "sdk/relk/RelkEngine.h"
#include "sdk/relk/RelkRecordWire.h"
#include "sdk/relk/RelkSeal.h"

namespace kavo::relk {

constexpr size_t kUserField = kLoginUserField;  // the user name of a login frame

// A block type the wire may carry to the window, with its exact size.
struct BlockSpec {
  UINT msg;
  size_t size;
};
template <size_t N>
const BlockSpec* FindSpec(const BlockSpec (&table)[N], uint16_t type) {
  for (const BlockSpec& s : table)
    if (s.msg == type) return &s;
  return nullptr;
}
// Texts of a block from the wire end inside their fields.
void TerminateTexts(UINT msg, void* block);
// An IPv4 address (network order) as text, for the log.
std::string AddressText(uint32_t source);

struct RelkEngine::Peer {
  std::shared_ptr<RelkLink> link;
  ServerKey key;
  std::atomic<bool> loggedIn{false};
  std::atomic<bool> loginTried{false};
  uint32_t source = 0;     // IPv4 address, network order
  std::string instanceId;  // the engine that logs in, when it names itself (set before the login is checked)
  int64_t acceptedMs = 0;  // when the link came
  int pending = 0;         // under m_mutex
};

struct RelkEngine::ServerLogin {
  std::shared_ptr<RelkLink> link;
  std::string ip;
  int port = 0;
  std::string instanceId;  // the server's engine, when it named itself
};

// What a recordings request asks: a search, a session's start, or a control
// of a session named by its file (or by key and channel for a day replay).
struct RelkEngine::RecordAsk {
  enum What { Search, Start, Control } what = Search;
  SessionKind kind = SessionKind::Replay;
  std::string name;
  int channel = 0;
  bool stops = false;     // a control that ends its session
  size_t linkOffset = 0;  // where the SDK writes the asking peer's link; 0 none
};

// One video of a server this client is logged into, shown in this client's
// own window and relayed to its peers: invited once for all of them, closed
// when the last of them goes.
struct RelkEngine::Upstream {
  intptr_t login = 0;
  std::string key;
  int stream = 0, channel = 0;
  bool open = false;
  bool own = false;    // this client's window shows it too
  std::string answer;  // the server's answer, for feeds that join later
  struct Feed {
    uint32_t peer;
    bool answered = false;
    bool waitKey = false;  // frames were dropped: the next key frame resumes
  };
  std::vector<Feed> feeds;  // one per request, each its peer's own
};

// A peer's search or session relayed to a server, by the id sent on with it.
struct RelkEngine::Forward {
  uint32_t peer = 0;
  uint32_t peerFrame = 0;  // the id the peer's answers carry
  intptr_t login = 0;
  uint16_t type = 0;
  std::string request;  // its block, for the peer's notice when the server goes
  RecordAsk ask;
};

// A block that names one stream of a device's channel; the requests about
// it fill in the rest.
template <class Block>
Block StreamBlock(const char* key, int stream, int channel) {
  Block block{};
  if (key) std::strncpy(block.szKey, key, kRelkKeySize - 1);
  block.nStream = stream;
  block.nChannel = channel;
  return block;
}

inline std::string KeyBlock(const char* key, int stream, int channel) {
  return BodyOf(StreamBlock<_RELK_KEY_REQ>(key, stream, channel));
}

}  // namespace kavo::relk
