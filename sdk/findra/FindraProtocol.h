#pragma once
// The LAN search protocol: UDP datagrams of one frame each (MirtelWire.h
// framing, magic "FNDR"), sent by the client to the broadcast address of the
// network scope (127.255.255.255 under KAVO_NET_SCOPE=loopback) on port 9610
// and answered by each device to the sender.
//
//   type  name            dir  payload
//   0x01  SEARCH          c    -
//   0x02  ANSWER          d    i32 factory login (1: the factory user and
//                              password are still set), str nonce,
//                              str _FINDRA_DEV_INFO (4124 bytes, login
//                              fields zero)
//   0x03  SET_NET         c    str serial, str mac, str user, str proof,
//                              str request nonce,
//                              str _FINDRA_DEV_INFO with the new address,
//                              mask, gateway, DNS and DHCP fields (login
//                              fields zero)
//   0x04  SET_NET_RESULT  d    str serial, i32 result, str next nonce,
//                              str request nonce, str device proof
//   0x05  RESTORE         c    str serial, str mac, str user, str proof,
//                              str request nonce
//   0x06  RESTORE_RESULT  d    str serial, i32 result, str next nonce,
//                              str request nonce, str device proof
//   0x07  TUNNEL          c d  str serial, str mac, str session, str TLS bytes
//
// SET_NET and RESTORE with their results travel only inside TLS, carried
// by TUNNEL datagrams: the client broadcasts its flights (the device may sit
// in another subnet) to the device named by serial and MAC, which answers
// the sender with its own flights under the same random session name. The
// client pins the device's certificate at first use ("findra:SERIAL/MAC" in
// the device pin store) and the proofs are bound to the TLS session:
// proof = ClientProof(nonce, binding, user, password) and, when the login
// passed, device proof = DeviceProof(request nonce, binding, user,
// password), which the client checks. A plain SET_NET or RESTORE is not
// answered.
//
// The client believes an ANSWER only when it comes from the address its
// block claims and that address is within the network scope, and a RESULT
// only when it carries the random nonce of the request it waits for, the
// device's serial and comes from the device's address: a counting seq is
// easy to guess. A device answers one sender at most kAnswersPerSecond
// times a second, so a 16-byte SEARCH cannot be turned into a flood of
// 4 KiB answers towards a forged sender.
//
// A device acts on SET_NET and RESTORE only when serial and MAC are its own
// and the proof is made with its current nonce, the
// one in its last ANSWER or RESULT; it then draws a new nonce, so a captured
// request cannot be replayed. Results carry the request's seq. Result codes:
// 0 done, 1 login refused, 2 stale nonce (retry with the nonce given),
// 3 settings refused.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/DeviceBlocks.h"
#include "sdk/mirtel/MirtelWire.h"

namespace findra {

inline constexpr std::string_view kSearchMagic = "FNDR";
constexpr uint16_t kDefaultSearchPort = 9610;
constexpr int kAnswersPerSecond = 4;

enum MsgType : uint8_t {
  kSearch = 0x01,
  kAnswer = 0x02,
  kSetNet = 0x03,
  kSetNetResult = 0x04,
  kRestore = 0x05,
  kRestoreResult = 0x06,
  kTunnel = 0x07,
};

enum ResultCode : int32_t { kDone = 0, kLoginRefused = 1, kStaleNonce = 2, kSettingsRefused = 3 };

struct Search {
  static constexpr uint8_t kType = kSearch;
  void Write(mirtel::PayloadWriter&) const {}
  void Read(mirtel::PayloadReader&) {}
};

struct Answer {
  static constexpr uint8_t kType = kAnswer;
  int32_t factoryLogin = 0;
  std::string nonce;
  _FINDRA_DEV_INFO block{};
  void Write(mirtel::PayloadWriter& w) const;
  void Read(mirtel::PayloadReader& r);
};

// SET_NET and RESTORE: who is addressed and the proof of the login.
struct DeviceRequest {
  uint8_t type = kSetNet;
  std::string serial, mac, user, proof;
  std::string requestNonce;  // echoed by the result
  _FINDRA_DEV_INFO block{};  // SET_NET only
  void Write(mirtel::PayloadWriter& w) const;
  void Read(mirtel::PayloadReader& r);
};

struct DeviceResult {
  uint8_t type = kSetNetResult;
  std::string serial;
  int32_t result = 0;
  std::string nonce;
  std::string requestNonce;
  std::string deviceProof;
  void Write(mirtel::PayloadWriter& w) const;
  void Read(mirtel::PayloadReader& r);
};

// TLS bytes of one session between the client and one device.
struct Tunnel {
  std::string serial, mac, session, bytes;
  void Write(mirtel::PayloadWriter& w) const { w.Str(serial).Str(mac).Str(session).Str(bytes); }
  void Read(mirtel::PayloadReader& r) {
    serial = r.Str();
    mac = r.Str();
    session = r.Str();
    bytes = r.Str();
  }
};

std::string PackSearch(uint32_t seq);
std::string PackTunnel(const Tunnel& tunnel);
bool UnpackTunnel(const mirtel::Frame& frame, Tunnel& tunnel);
std::string PackAnswer(const Answer& answer, uint32_t seq);
std::string PackRequest(const DeviceRequest& request, uint32_t seq);
std::string PackResult(const DeviceResult& result, uint32_t seq);

// Reads one datagram. False when it is not a whole, valid frame.
bool ParseDatagram(const char* data, size_t n, mirtel::Frame& frame);
bool UnpackAnswer(const mirtel::Frame& frame, Answer& answer);
bool UnpackRequest(const mirtel::Frame& frame, DeviceRequest& request);
bool UnpackResult(const mirtel::Frame& frame, DeviceResult& result);

// Counts datagrams per sender address within one-second windows, for a
// bounded number of senders (the oldest window is forgotten first).
class SenderRateLimit {
 public:
  explicit SenderRateLimit(int perSecond) : m_perSecond(perSecond) {}
  // True when one more datagram from this sender (address, port) fits now.
  bool Allow(uint32_t address, uint16_t port, int64_t nowMs);

 private:
  struct Window {
    uint64_t sender;
    int64_t startMs;
    int count;
  };
  int m_perSecond;
  Window m_windows[64] = {};
  size_t m_used = 0;
};

// Terminates every text field and clears the login fields, so a block from
// the network can be read safely and never carries a password.
void SanitizeBlock(_FINDRA_DEV_INFO& block);

// Whether a found device's block describes a device that can be stored and
// reached: video and control ports 1 to 65535 (web port 0 to 65535), a MAC
// of six hexadecimal pairs joined by '-' or ':', a dotted IPv4 address, a
// mask of contiguous ones, and a gateway and DNS servers that are dotted
// IPv4 addresses or empty. False with the first field that is not.
bool FoundBlockWellFormed(const _FINDRA_DEV_INFO& block, std::string* why = nullptr);

}  // namespace findra
