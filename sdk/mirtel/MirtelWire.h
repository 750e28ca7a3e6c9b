#pragma once
// Framing shared by the device family's two protocols: the TCP control
// channel (magic "MRTL", MirtelProtocol.h) and the LAN search datagrams
// (magic "FNDR", sdk/findra/FindraProtocol.h).
//
// Every frame is a 16-byte header followed by its payload. All integers are
// big-endian (network order).
//
//   offset  size  field
//   0       4     magic, four ASCII bytes
//   4       1     version, 1
//   5       1     type (per protocol)
//   6       2     flags, 0 (a peer rejects any other value)
//   8       4     seq: chosen by the sender of a request; a reply carries the
//                 seq of the request it answers; unsolicited frames carry 0
//   12      4     payload length, at most kMaxPayload
//
// Payload fields, in the order each message lists them:
//   i32   4 bytes, two's complement
//   i64   8 bytes, two's complement
//   str   u32 byte count, then the bytes (GBK text or binary), no terminator
//
// A frame with a wrong magic, version or flags, or a length above
// kMaxPayload, is a protocol error: the stream is closed. A frame of an
// unknown type, or whose payload does not hold the fields of its type, is
// logged and skipped.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace mirtel {

constexpr size_t kHeaderSize = 16;
constexpr uint8_t kWireVersion = 1;
constexpr uint32_t kMaxPayload = 256 * 1024;

struct FrameHeader {
  char magic[4];
  uint8_t version = kWireVersion;
  uint8_t type = 0;
  uint16_t flags = 0;
  uint32_t seq = 0;
  uint32_t length = 0;
};

struct Frame {
  uint8_t type = 0;
  uint32_t seq = 0;
  std::string payload;
};

// Builds one whole frame.
std::string EncodeFrame(std::string_view magic, uint8_t type, uint32_t seq, std::string_view payload);

enum class HeaderCheck { kOk, kBadMagic, kBadVersion, kBadFlags, kTooLong };
// maxPayload: the largest length the connection admits (live media
// connections admit whole frames, kMaxMediaPayload in MirtelProtocol.h).
HeaderCheck DecodeHeader(std::string_view magic, const unsigned char* bytes, FrameHeader& out,
                         uint32_t maxPayload = kMaxPayload);
const char* HeaderCheckText(HeaderCheck check);

// Appends payload fields.
class PayloadWriter {
 public:
  PayloadWriter& I32(int32_t v);
  PayloadWriter& I64(int64_t v);
  PayloadWriter& Str(std::string_view s);
  const std::string& Bytes() const { return m_bytes; }

 private:
  std::string m_bytes;
};

// Reads payload fields; once a read fails every later read fails too, so a
// decoder checks Ok() once at the end.
class PayloadReader {
 public:
  explicit PayloadReader(std::string_view bytes) : m_bytes(bytes) {}
  int32_t I32();
  int64_t I64();
  std::string Str();
  bool Ok() const { return m_ok; }
  // Marks the payload invalid (a field of the wrong size).
  void Fail() { m_ok = false; }
  // True when every byte was consumed and no read failed.
  bool Done() const { return m_ok && m_pos == m_bytes.size(); }

 private:
  bool Take(size_t n);
  std::string_view m_bytes;
  size_t m_pos = 0;
  bool m_ok = true;
};

// Cuts a byte stream into frames. Feed what the socket gave, then call Next
// until it returns kNeedMore. After kError the stream is unusable.
class FrameParser {
 public:
  enum Result { kFrame, kNeedMore, kError };
  explicit FrameParser(std::string_view magic, uint32_t maxPayload = kMaxPayload)
      : m_magic(magic), m_maxPayload(maxPayload) {}
  ~FrameParser() { Clear(); }
  FrameParser(const FrameParser&) = delete;
  FrameParser& operator=(const FrameParser&) = delete;
  // For a peer whose frames carry secrets (a recorder's account list): the
  // bytes of every frame handed out are wiped where they lay, and so is
  // what the buffer held when it grows, is compacted or cleared.
  void WipeConsumed() {
    m_wipe = true;
    Clear();
  }
  void Feed(const char* data, size_t n);
  Result Next(Frame& out);
  // Starts over for a new connection: nothing buffered, no error.
  void Clear();
  // Why the last kError happened.
  const char* Error() const { return m_error; }
  // Bytes held of an incomplete frame (a peer that stopped mid-frame).
  size_t Pending() const { return m_buf.size() - m_pos; }
  // Every byte of memory the buffer holds, the consumed part and the spare
  // room included: what wipe mode leaves of a peer's bytes (for tests).
  std::string_view HeldMemory() const { return {m_buf.data(), m_buf.capacity()}; }

 private:
  std::string m_magic;
  uint32_t m_maxPayload;
  std::string m_buf;
  size_t m_pos = 0;
  const char* m_error = "";
  bool m_wipe = false;
  // Wipes n bytes of the buffer from `from` in wipe mode.
  void WipeHeld(size_t from, size_t n);
};

// Lowercase hex digits of bytes.
std::string HexText(const unsigned char* bytes, size_t n);
// Random challenge text: 32 lowercase hex digits.
std::string MakeNonce();
// Proof of knowing the password without sending it: hex SHA-256 over
// nonce ":" user ":" password (the password's GBK bytes).
std::string LoginProof(std::string_view nonce, std::string_view user, std::string_view password);
// The two proofs of a device-control login over one TLS session (binding:
// its exported keying material): the client's over the device's nonce, the
// device's over the client's nonce. Neither can stand in for the other.
std::string ClientProof(std::string_view deviceNonce, std::string_view binding, std::string_view user,
                        std::string_view password);
std::string DeviceProof(std::string_view clientNonce, std::string_view binding, std::string_view user,
                        std::string_view password);
// Compares in time independent of where the texts differ.
bool SameSecret(std::string_view a, std::string_view b);

// Message shapes the protocols build their messages of: no fields, one
// number, one text field. They have a namespace of their own, without a
// Pack: each protocol's Pack writes its own magic, and argument-dependent
// lookup must not bring one protocol's Pack to another protocol's message.
namespace msg {

template <uint8_t T>
struct EmptyMsg {
  static constexpr uint8_t kType = T;
  void Write(PayloadWriter&) const {}
  void Read(PayloadReader&) {}
};

template <uint8_t T>
struct IntMsg {
  static constexpr uint8_t kType = T;
  int32_t value = 0;
  void Write(PayloadWriter& w) const { w.I32(value); }
  void Read(PayloadReader& r) { value = r.I32(); }
};

template <uint8_t T>
struct TextMsg {
  static constexpr uint8_t kType = T;
  std::string text;
  void Write(PayloadWriter& w) const { w.Str(text); }
  void Read(PayloadReader& r) { text = r.Str(); }
};

}  // namespace msg

}  // namespace mirtel
