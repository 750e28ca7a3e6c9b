#pragma once
// The relay SDK's frames on TCP: a 16-byte little-endian header
// {magic, body length, version, type, id} and a body of at most
// kMaxRelkBody bytes. The parser takes bytes as they come and hands out
// whole frames; anything malformed ends the link.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kavo::relk {

constexpr uint32_t kRelkMagic = 0x4B4C5252;  // "RRLK"
constexpr uint16_t kRelkVersion = 1;
constexpr size_t kRelkHeaderSize = 16;
constexpr uint32_t kMaxRelkBody = 0x200000;  // a whole key frame fits

// Frame types that are not a message number of the SDK's window.
enum FrameType : uint16_t {
  kHello = 1,  // server -> client: its one-time public key
  kLogin = 2,  // client -> server: user and the sealed password digest
  kLoginResult =
      3,  // server -> client: int32 verdict (RelkLoginVerdict), then its instance id when the password was right
  kPing = 4,
  kPong = 5,
  kDevListReq = 6,
  kDevListRsp = 7,  // int32 result, int32 count, count records
  kDevListUpdated = 8,
  kAvData = 9,  // key, stream, channel, media, frame info, data
  kLogout = 10,
  kReplayData = 11,      // a replayed frame of one file
  kReplayDateData = 12,  // a replayed frame of a device's day
  kDloadData = 13,       // bytes of a downloaded file
  kForwarded = 14,       // a peer's request carried on by a server that relays it (ForwardedBody)
  // Block frames carry the message number they turn into as their type.
};

struct RelkFrame {
  uint16_t type = 0;
  uint32_t id = 0;
  std::string body;
};

std::string EncodeFrame(uint16_t type, uint32_t id, const void* body, size_t length);
inline std::string EncodeFrame(uint16_t type, uint32_t id, const std::string& body) {
  return EncodeFrame(type, id, body.data(), body.size());
}

class RelkFrameParser {
 public:
  // Appends received bytes; false once the stream is malformed (bad magic,
  // version or a body longer than the limit). The parser then stays failed.
  bool Feed(const void* data, size_t length);
  // Takes the next whole frame; false when none is complete.
  bool Next(RelkFrame& frame);
  bool Failed() const { return m_failed; }

 private:
  std::string m_buffer;
  size_t m_offset = 0;
  bool m_failed = false;
};

// Little-endian field readers over an untrusted body; they fail rather than
// read past the end.
class BodyReader {
 public:
  explicit BodyReader(const std::string& body) : m_data(body) {}
  bool Int32(int32_t& value);
  bool Bytes(void* out, size_t length);
  // A text field of `size` bytes; its last byte becomes the terminating NUL.
  bool Text(char* out, size_t size);
  size_t Remaining() const { return m_data.size() - m_pos; }
  const char* Rest() const { return m_data.data() + m_pos; }

 private:
  const std::string& m_data;
  size_t m_pos = 0;
};

void PutInt32(std::string& out, int32_t value);

// The bodies with a variable part. Both fail on any length that does not add up.
constexpr int kMaxRelkListItems = 4096;
constexpr size_t kRelkItemBytes = 360;
struct DevListBody {
  int32_t result = 1;
  int32_t count = 0;
  const char* items = nullptr;  // count records of kRelkItemBytes, inside the body
};
bool ParseDevListBody(const std::string& body, DevListBody& out);

constexpr size_t kRelkAvHead = 48 + 4 + 16;  // key block, media, frame information
struct AvBody {
  char key[40] = {};
  int32_t stream = 0, channel = 0, media = 0;
  unsigned char info[16] = {};
  const char* data = nullptr;
  size_t length = 0;
};
bool ParseAvBody(const std::string& body, AvBody& out);
void PutText(std::string& out, const char* text, size_t size);  // zero-padded, cut to size-1

// Every engine names itself by an instance id, so that two engines can see
// that they are logged into each other. A client sends its id in the login's
// user field behind the name's NUL (an older server reads the name only); a
// server sends its id behind the verdict (an older client reads the verdict
// only). Either may be missing: an older peer's.
constexpr size_t kLoginUserField = 64;
constexpr size_t kLoginIdAt = 40;  // where the id's mark stands; a longer name carries no id
constexpr char kLoginIdMark = '#';
constexpr size_t kInstanceIdSize = 16;  // hex digits
void PutLoginUser(std::string& out, const char* user, const std::string& instanceId);
std::string LoginUserId(const char (&field)[kLoginUserField]);  // empty without a valid one
std::string ReadInstanceId(BodyReader& reader);                 // the same behind a verdict

// A request a relaying server carries on to the next one: how many servers
// relayed it so far, the request's own type and body. The frame's id names
// the relayed request, and the answers come back with it.
struct ForwardedBody {
  int32_t hops = 0;
  uint16_t type = 0;
  std::string inner;
};
std::string EncodeForwarded(int hops, uint16_t type, const std::string& inner);
bool ParseForwardedBody(const std::string& body, ForwardedBody& out);

}  // namespace kavo::relk
