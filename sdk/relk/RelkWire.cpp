/*
 * Turns messages into bytes for the link and back. A sender builds a body with the Put functions
 * and wraps it with EncodeFrame; a receiver passes whatever arrives to Feed, then calls Next until
 * it returns false, and hands each body to the matching parse function, which reads it through
 * BodyReader. The parsed device list and AV bodies hold pointers into the body string, so that
 * string must outlive them and stay unchanged.
 */
#include "sdk/relk/RelkWire.h"

#include <cctype>
#include <cstring>

namespace kavo::relk {
namespace {

// Low byte first on every machine: 0x4B4C5252 goes out as 52 52 4C 4B.
void PutU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void PutU16(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}
uint32_t GetU32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t GetU16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

}  // namespace

std::string EncodeFrame(uint16_t type, uint32_t id, const void* body, size_t length) {
  std::string out;
  out.reserve(kRelkHeaderSize + length);
  PutU32(out, kRelkMagic);
  PutU32(out, static_cast<uint32_t>(length));
  PutU16(out, kRelkVersion);
  PutU16(out, type);
  PutU32(out, id);
  if (length) out.append(static_cast<const char*>(body), length);
  return out;
}

bool RelkFrameParser::Feed(const void* data, size_t length) {
  if (m_failed) return false;
  // Consumed bytes are dropped before the buffer grows again.
  if (m_offset > 0 && m_offset == m_buffer.size()) {
    m_buffer.clear();
    m_offset = 0;
  } else if (m_offset > 65536) {
    m_buffer.erase(0, m_offset);
    m_offset = 0;
  }
  m_buffer.append(static_cast<const char*>(data), length);
  // Check the header of the pending frame as soon as it is complete.
  if (m_buffer.size() - m_offset >= kRelkHeaderSize) {
    const auto* p = reinterpret_cast<const unsigned char*>(m_buffer.data() + m_offset);
    // Checked before the body is complete, so an oversized length fails at once instead of being
    // buffered for.
    if (GetU32(p) != kRelkMagic || GetU16(p + 8) != kRelkVersion || GetU32(p + 4) > kMaxRelkBody) m_failed = true;
  }
  return !m_failed;
}

bool RelkFrameParser::Next(RelkFrame& frame) {
  if (m_failed || m_buffer.size() - m_offset < kRelkHeaderSize) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(m_buffer.data() + m_offset);
  const uint32_t length = GetU32(p + 4);
  if (GetU32(p) != kRelkMagic || GetU16(p + 8) != kRelkVersion || length > kMaxRelkBody) {
    m_failed = true;
    return false;
  }
  // Nothing is consumed yet: a frame with a 100-byte body needs 116 bytes, and with 80 here the
  // next call starts at the same header.
  if (m_buffer.size() - m_offset - kRelkHeaderSize < length) return false;
  frame.type = GetU16(p + 10);
  frame.id = GetU32(p + 12);
  frame.body.assign(m_buffer, m_offset + kRelkHeaderSize, length);
  m_offset += kRelkHeaderSize + length;
  // The next header, if already here, is checked now as well.
  if (m_buffer.size() - m_offset >= kRelkHeaderSize) {
    // A bad header here sets m_failed although this call still returns true with its good frame;
    // the failure shows in Failed() and in the next call.
    const auto* q = reinterpret_cast<const unsigned char*>(m_buffer.data() + m_offset);
    if (GetU32(q) != kRelkMagic || GetU16(q + 8) != kRelkVersion || GetU32(q + 4) > kMaxRelkBody) m_failed = true;
  }
  return true;
}

bool BodyReader::Int32(int32_t& value) {
  if (Remaining() < 4) return false;
  value = static_cast<int32_t>(GetU32(reinterpret_cast<const unsigned char*>(m_data.data() + m_pos)));
  m_pos += 4;
  return true;
}

bool BodyReader::Bytes(void* out, size_t length) {
  if (Remaining() < length) return false;
  std::memcpy(out, m_data.data() + m_pos, length);
  m_pos += length;
  return true;
}

bool BodyReader::Text(char* out, size_t size) {
  if (!Bytes(out, size)) return false;
  // The whole field is consumed but its last byte is overwritten, so a 40-byte field gives at most
  // 39 characters; size must be at least 1.
  out[size - 1] = '\0';
  return true;
}

void PutInt32(std::string& out, int32_t value) { PutU32(out, static_cast<uint32_t>(value)); }

void PutText(std::string& out, const char* text, size_t size) {
  const size_t n = text ? strnlen(text, size - 1) : 0;
  out.append(text ? text : "", n);
  out.append(size - n, '\0');
}

namespace {

bool IsInstanceId(const char* text, size_t size) {
  if (size != kInstanceIdSize) return false;
  for (size_t i = 0; i < size; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
  return true;
}

}  // namespace

void PutLoginUser(std::string& out, const char* user, const std::string& instanceId) {
  std::string field(kLoginUserField, '\0');
  const size_t n = user ? strnlen(user, kLoginUserField - 1) : 0;
  field.replace(0, n, user ? user : "", n);
  // The id needs a NUL before its mark, so that a reader of the name stops there: 39 characters
  // still fit, 40 do not. The mark stands at 40 and the digits at 41 to 56.
  if (n < kLoginIdAt && IsInstanceId(instanceId.data(), instanceId.size())) {
    field[kLoginIdAt] = kLoginIdMark;
    field.replace(kLoginIdAt + 1, kInstanceIdSize, instanceId);
  }
  out += field;
}

std::string LoginUserId(const char (&field)[kLoginUserField]) {
  // A name reaching offset 40 could have a '#' of its own there, so it is ruled out before the
  // mark is looked at.
  if (strnlen(field, kLoginUserField) >= kLoginIdAt || field[kLoginIdAt] != kLoginIdMark) return {};
  const char* id = field + kLoginIdAt + 1;
  return IsInstanceId(id, kInstanceIdSize) ? std::string(id, kInstanceIdSize) : std::string();
}

std::string ReadInstanceId(BodyReader& reader) {
  char id[kInstanceIdSize] = {};
  if (reader.Remaining() < kInstanceIdSize || !reader.Bytes(id, sizeof id) || !IsInstanceId(id, sizeof id)) return {};
  return std::string(id, sizeof id);
}

bool ParseDevListBody(const std::string& body, DevListBody& out) {
  BodyReader reader(body);
  if (!reader.Int32(out.result) || !reader.Int32(out.count)) return false;
  if (out.count < 0 || out.count > kMaxRelkListItems) return false;
  // Exact, not at least: 2 records need 720 bytes left. The count limit above keeps the product at
  // 1,474,560 or less.
  if (reader.Remaining() != static_cast<size_t>(out.count) * kRelkItemBytes) return false;
  out.items = out.count ? reader.Rest() : nullptr;
  return true;
}

bool ParseAvBody(const std::string& body, AvBody& out) {
  BodyReader reader(body);
  // The fixed fields take 68 bytes and at least one data byte must follow. On failure out may be
  // partly filled.
  if (!reader.Text(out.key, sizeof out.key) || !reader.Int32(out.stream) || !reader.Int32(out.channel) ||
      !reader.Int32(out.media) || !reader.Bytes(out.info, sizeof out.info) || reader.Remaining() == 0)
    return false;
  out.data = reader.Rest();
  out.length = reader.Remaining();
  return true;
}

std::string EncodeForwarded(int hops, uint16_t type, const std::string& inner) {
  std::string body;
  PutInt32(body, hops);
  PutInt32(body, type);
  return body + inner;
}

bool ParseForwardedBody(const std::string& body, ForwardedBody& out) {
  BodyReader reader(body);
  int32_t type = 0;
  // The type is checked as 32 bits before it is narrowed; 65537 would otherwise turn into 1, which
  // is kHello.
  if (!reader.Int32(out.hops) || !reader.Int32(type) || out.hops < 0 || type <= 0 || type > 0xFFFF) return false;
  // Only requests travel so: never a handshake or another relayed frame.
  if (type == kHello || type == kLogin || type == kLoginResult || type == kForwarded) return false;
  out.type = static_cast<uint16_t>(type);
  out.inner.assign(reader.Rest(), reader.Remaining());
  return true;
}

}  // namespace kavo::relk
