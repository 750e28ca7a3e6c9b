/*
 * Turns the search messages into datagrams and back. On the way out a Pack function lets the
 * message write its fields and wraps them in one frame; on the way in ParseDatagram yields the
 * frame, and the matching Unpack function checks its type before reading the payload. Device
 * blocks pass through SanitizeBlock in both directions. The block check and the per-sender limit
 * stand apart from this path and are for the code that receives the datagrams.
 */
#include "sdk/findra/FindraProtocol.h"

#include <arpa/inet.h>

#include <cctype>
#include <cstring>
#include <iterator>

using mirtel::Frame;
using mirtel::PayloadReader;
using mirtel::PayloadWriter;

namespace findra {
namespace {

// The wire form is the struct's memory as it lies, so field order, padding and byte order are part
// of the protocol and both ends must share them.
std::string BlockBytes(const _FINDRA_DEV_INFO& block) {
  return std::string(reinterpret_cast<const char*>(&block), sizeof block);
}

// A block read from the wire; any size but 4124 makes the payload invalid.
void ReadBlockOrFail(PayloadReader& r, _FINDRA_DEV_INFO& block) {
  std::string bytes = r.Str();
  // On a wrong size the block keeps its former contents and only the reader records the failure,
  // which surfaces at Done in UnpackAs.
  if (bytes.size() != sizeof block) {
    r.Fail();
    return;
  }
  std::memcpy(&block, bytes.data(), sizeof block);
  SanitizeBlock(block);
}

// Overwrites the last byte, so a text that fills its field loses its final character. Taking the
// array by reference lets N come from the field itself.
template <size_t N>
void Terminate(char (&field)[N]) {
  field[N - 1] = '\0';
}

template <class M>
std::string PackWith(uint8_t type, const M& msg, uint32_t seq) {
  PayloadWriter w;
  msg.Write(w);
  return mirtel::EncodeFrame(kSearchMagic, type, seq, w.Bytes());
}

// The reads report no errors one by one; Done gives the verdict at the end. After false, msg may
// be partly filled and must not be used.
template <class M>
bool UnpackAs(const Frame& frame, M& msg) {
  PayloadReader r(frame.payload);
  msg.Read(r);
  return r.Done();
}

}  // namespace

void SanitizeBlock(_FINDRA_DEV_INFO& block) {
  Terminate(block.szSerial);
  Terminate(block.szModel);
  Terminate(block.szStatus);
  Terminate(block.szMac);
  Terminate(block.szIP);
  Terminate(block.szNetMask);
  Terminate(block.szGateway);
  Terminate(block.szDNS1);
  Terminate(block.szDNS2);
  // The login fields are zeroed whole, not just cut at the first byte, because BlockBytes sends
  // every byte of the block.
  std::memset(block.szLoginName, 0, sizeof block.szLoginName);
  std::memset(block.szLoginPsw, 0, sizeof block.szLoginPsw);
}

namespace {

bool IsDottedIpv4(const char* text, uint32_t* value = nullptr) {
  in_addr address{};
  if (inet_pton(AF_INET, text, &address) != 1) return false;
  // Host order puts the first octet in the top bits, which the arithmetic in IsMask relies on.
  if (value) *value = ntohl(address.s_addr);
  return true;
}

bool IsMask(const char* text) {
  uint32_t mask = 0;
  // Ones from the top, then only zeros: inverted, plus one, a power of two.
  return IsDottedIpv4(text, &mask) && mask != 0 && ((~mask + 1) & ~mask) == 0;
}

bool IsMac(const char* text) {
  // The length must be checked first: it keeps text[2] and the loop inside the string. Separators
  // sit at 2, 5, 8, 11 and 14 and must all equal the first, so a mix of '-' and ':' fails.
  if (std::strlen(text) != 17) return false;
  const char separator = text[2];
  if (separator != '-' && separator != ':') return false;
  for (int i = 0; i < 17; ++i) {
    const bool separatorPlace = i % 3 == 2;
    if (separatorPlace ? text[i] != separator : !std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

bool IsPort(int32_t port, int32_t lowest) { return port >= lowest && port <= 65535; }

}  // namespace

bool FoundBlockWellFormed(const _FINDRA_DEV_INFO& block, std::string* why) {
  // Works on a copy so that the caller's block stays as it is; the texts must be terminated before
  // strlen and inet_pton run over them.
  _FINDRA_DEV_INFO b = block;
  SanitizeBlock(b);
  const char* failed = nullptr;
  if (!IsPort(b.nVideoPort, 1)) failed = "video port";
  else if (!IsPort(b.nSecondPort, 1)) failed = "control port";
  else if (!IsPort(b.nWebPort, 0)) failed = "web port";
  else if (!IsMac(b.szMac)) failed = "MAC";
  else if (!IsDottedIpv4(b.szIP)) failed = "address";
  else if (!IsMask(b.szNetMask)) failed = "mask";
  else if (b.szGateway[0] && !IsDottedIpv4(b.szGateway)) failed = "gateway";
  else if ((b.szDNS1[0] && !IsDottedIpv4(b.szDNS1)) || (b.szDNS2[0] && !IsDottedIpv4(b.szDNS2))) failed = "DNS";
  // The chain stops at the first bad field, and why is left untouched when the block passes.
  if (failed && why) *why = std::string("ill-formed ") + failed;
  return failed == nullptr;
}

void Answer::Write(PayloadWriter& w) const {
  _FINDRA_DEV_INFO clean = block;
  SanitizeBlock(clean);
  w.I32(factoryLogin).Str(nonce).Str(BlockBytes(clean));
}

void Answer::Read(PayloadReader& r) {
  factoryLogin = r.I32();
  nonce = r.Str();
  ReadBlockOrFail(r, block);
}

void DeviceRequest::Write(PayloadWriter& w) const {
  w.Str(serial).Str(mac).Str(user).Str(proof).Str(requestNonce);
  // The block is present only for kSetNet, so Read must take the same branch, or the payload would
  // not match the fields read.
  if (type == kSetNet) {
    _FINDRA_DEV_INFO clean = block;
    SanitizeBlock(clean);
    w.Str(BlockBytes(clean));
  }
}

void DeviceRequest::Read(PayloadReader& r) {
  serial = r.Str();
  mac = r.Str();
  user = r.Str();
  proof = r.Str();
  requestNonce = r.Str();
  if (type == kSetNet) ReadBlockOrFail(r, block);
}

void DeviceResult::Write(PayloadWriter& w) const {
  w.Str(serial).I32(result).Str(nonce).Str(requestNonce).Str(deviceProof);
}

void DeviceResult::Read(PayloadReader& r) {
  serial = r.Str();
  result = r.I32();
  nonce = r.Str();
  requestNonce = r.Str();
  deviceProof = r.Str();
}

bool SenderRateLimit::Allow(uint32_t address, uint16_t port, int64_t nowMs) {
  // The key is 48 bits, address above port, so two ports of one address are counted separately.
  const uint64_t sender = (uint64_t(address) << 16) | port;
  Window* oldest = nullptr;
  for (size_t i = 0; i < m_used; ++i) {
    Window& w = m_windows[i];
    if (w.sender == sender) {
      // A window is fixed, not sliding: it restarts a second after its first datagram, or when the
      // clock reads earlier than its start. Refused datagrams are counted too but do not prolong
      // it.
      if (nowMs - w.startMs >= 1000 || nowMs < w.startMs) w = Window{sender, nowMs, 0};
      return ++w.count <= m_perSecond;
    }
    if (!oldest || w.startMs < oldest->startMs) oldest = &w;
  }
  // While slots remain a new sender takes the next one. Once all 64 are used, the loop has visited
  // every window, so oldest is set and gets overwritten.
  Window& slot = m_used < std::size(m_windows) ? m_windows[m_used++] : *oldest;
  slot = Window{sender, nowMs, 1};
  // This first datagram is already counted as 1, so it is refused only when the limit is below
  // one.
  return m_perSecond >= 1;
}

std::string PackSearch(uint32_t seq) { return PackWith(kSearch, Search{}, seq); }
// The seq is fixed at 0 because a tunnel's datagrams are matched by session name.
std::string PackTunnel(const Tunnel& tunnel) { return PackWith(kTunnel, tunnel, 0); }
bool UnpackTunnel(const Frame& frame, Tunnel& tunnel) { return frame.type == kTunnel && UnpackAs(frame, tunnel); }
std::string PackAnswer(const Answer& answer, uint32_t seq) { return PackWith(kAnswer, answer, seq); }
std::string PackRequest(const DeviceRequest& request, uint32_t seq) { return PackWith(request.type, request, seq); }
std::string PackResult(const DeviceResult& result, uint32_t seq) { return PackWith(result.type, result, seq); }

// Each datagram gets a fresh parser, so a cut-off frame can never be completed by the next
// datagram. Bytes left after the frame make the whole datagram invalid.
bool ParseDatagram(const char* data, size_t n, Frame& frame) {
  mirtel::FrameParser parser(kSearchMagic);
  parser.Feed(data, n);
  return parser.Next(frame) == mirtel::FrameParser::kFrame && parser.Pending() == 0;
}

bool UnpackAnswer(const Frame& frame, Answer& answer) { return frame.type == kAnswer && UnpackAs(frame, answer); }

bool UnpackRequest(const Frame& frame, DeviceRequest& request) {
  if (frame.type != kSetNet && frame.type != kRestore) return false;
  // The type must be set before UnpackAs, since DeviceRequest::Read uses it to decide whether a
  // block follows.
  request.type = frame.type;
  return UnpackAs(frame, request);
}

bool UnpackResult(const Frame& frame, DeviceResult& result) {
  if (frame.type != kSetNetResult && frame.type != kRestoreResult) return false;
  result.type = frame.type;
  return UnpackAs(frame, result);
}

}  // namespace findra
