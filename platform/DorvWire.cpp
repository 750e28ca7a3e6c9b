/*
 * Builds the client's datagrams and takes the server's apart. Requests start as a zero-filled
 * string with its header, into which fields are written at fixed offsets; numbers go byte by byte,
 * so the host's byte order does not matter. Readers check the length first, or take a block of
 * fixed size. The text of an address change is split into lines and each line into pieces, and the
 * caller's result is set only once everything has parsed.
 */
#include "platform/DorvWire.h"

#include <cctype>
#include <cstring>
#include <vector>

namespace {

void PutU16(std::string& b, size_t at, uint16_t v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>(v >> 8);
}

// Lowest byte first: 64 is written as 40 00 00 00 in hex.
void PutU32(std::string& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Each byte is widened to unsigned before its shift, as shifting a high byte by 24 in a signed int
// could overflow.
uint32_t GetU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// A zero-filled datagram of `size` bytes with its header.
std::string Datagram(size_t size, DorvMsgType type) {
  std::string b(size, '\0');
  std::memcpy(&b[0], "zarn", 4);
  // The length counts the body alone: an 80-byte login request carries 64. Header bytes 12 to 15
  // stay zero.
  PutU32(b, 4, static_cast<uint32_t>(size - kDorvHeaderSize));
  PutU16(b, 8, static_cast<uint16_t>(kDorvHeaderSize));
  PutU16(b, 10, type);
  return b;
}

// Copies at most 32 bytes of the text into the 32-byte field: a 32-character
// digest fills it without a NUL, as the server reads it.
void PutField32(std::string& b, size_t at, const char* text) {
  if (!text) return;
  const size_t n = strnlen(text, 32);
  std::memcpy(&b[at], text, n);
}

// Splits at every occurrence of sep, dropping empty parts.
std::vector<std::string> SplitNonEmpty(const std::string& text, const std::string& sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  // After the last part, start lies beyond the text and ends the loop. For example, ":x::y" split
  // at ":" gives "x" and "y".
  while (start <= text.size()) {
    size_t end = text.find(sep, start);
    if (end == std::string::npos) end = text.size();
    if (end > start) parts.push_back(text.substr(start, end - start));
    start = end + sep.size();
  }
  return parts;
}

// The second ':'-separated piece of a line, or false.
bool SecondPiece(const std::string& line, std::string& out) {
  const std::vector<std::string> pieces = SplitNonEmpty(line, ":");
  // "port:8000" gives "8000"; "port:" has a single non-empty piece and fails.
  if (pieces.size() < 2) return false;
  out = pieces[1];
  return true;
}

// A port: 1 to 5 digits, at most 65535.
bool ParsePort(const std::string& text, int& out) {
  // The length limit keeps std::stoi from overflowing. A value such as 65536 is stored in out
  // before it is refused, so callers parse into a temporary.
  if (text.empty() || text.size() > 5) return false;
  for (unsigned char c : text)
    if (!std::isdigit(c)) return false;
  out = std::stoi(text);
  return out <= 65535;
}

}  // namespace

std::string BuildDorvLoginReq(const char* user, const char* password) {
  std::string b = Datagram(kDorvLoginReqSize, DorvMSG_LOGIN_REQ);
  // The two 32-byte fields take offsets 16 to 47 and 48 to 79, which fills the 80 bytes exactly.
  PutField32(b, 16, user);
  PutField32(b, 48, password);
  return b;
}

std::string BuildDorvLogoutReq(const char* user, const char* password, DorvLoginId id) {
  std::string b = Datagram(kDorvLogoutReqSize, DorvMSG_LOGOUT_REQ);
  PutField32(b, 16, user);
  PutField32(b, 48, password);
  PutU32(b, 80, id.first);
  PutU32(b, 84, id.second);
  return b;
}

std::string BuildDorvKeepAliveReq(DorvLoginId id) {
  std::string b = Datagram(kDorvKeepAliveReqSize, DorvMSG_KEEPALIVE_REQ);
  PutU32(b, 16, id.first);
  PutU32(b, 20, id.second);
  return b;
}

int DorvMessageType(const uint8_t* data, size_t len) {
  if (!data || len < kDorvHeaderSize) return -1;
  // The result lies between 0 and 65535, so no type can be mistaken for the -1 above.
  return data[10] | data[11] << 8;
}

bool ReadDorvLoginRsp(const uint8_t* data, size_t len, DorvLoginRsp& out) {
  if (!data || len < kDorvLoginRspMin) return false;
  // Read as signed, so FFFFFFFF in hex becomes -1.
  out.result = static_cast<int32_t>(GetU32(data + 16));
  out.id.first = GetU32(data + 24);
  out.id.second = GetU32(data + 28);
  return true;
}

uint64_t DorvNotifyDevId(const Dorv_DevAlarmNotify& n) {
  return static_cast<uint64_t>(GetU32(n.bytes + 16)) | static_cast<uint64_t>(GetU32(n.bytes + 20)) << 32;
}

int32_t DorvNotifyType(const Dorv_DevAlarmNotify& n) { return static_cast<int32_t>(GetU32(n.bytes + 24)); }

std::string DorvNotifyText(const Dorv_DevAlarmNotify& n) {
  // The text field runs from offset 28 to the end of the block (28 + 1204 = 1232) and may lack a
  // NUL.
  const char* text = reinterpret_cast<const char*>(n.bytes + 28);
  return std::string(text, strnlen(text, kDorvNotifyTextSize));
}

bool ParseChangedText(const std::string& text, ChangedAddress& out) {
  // Empty lines are dropped before the count, so a trailing line break does no harm.
  const std::vector<std::string> lines = SplitNonEmpty(text, "\r\n");
  if (lines.size() != 5) return false;
  std::string ip, ptz, video;
  // The third and fifth lines must exist, but their content is not looked at.
  if (!SecondPiece(lines[0], ip) || !SecondPiece(lines[1], ptz) || !SecondPiece(lines[3], video)) return false;
  ChangedAddress parsed;
  parsed.ip = ip;
  if (!ParsePort(ptz, parsed.ptzPort) || !ParsePort(video, parsed.videoPort)) return false;
  out = parsed;
  return true;
}
