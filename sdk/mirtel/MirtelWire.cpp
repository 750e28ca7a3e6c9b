#include "sdk/mirtel/MirtelWire.h"

#include <sha2.h>
#include <sys/random.h>

#include <algorithm>
#include <cstring>

#include "core/SecretMemory.h"

namespace mirtel {
namespace {

void PutU32(std::string& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

uint32_t GetU32(const unsigned char* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

}  // namespace

std::string EncodeFrame(std::string_view magic, uint8_t type, uint32_t seq, std::string_view payload) {
  std::string out(magic.substr(0, 4));
  out.push_back(static_cast<char>(kWireVersion));
  out.push_back(static_cast<char>(type));
  out.append(2, '\0');
  PutU32(out, seq);
  PutU32(out, static_cast<uint32_t>(payload.size()));
  out.append(payload);
  return out;
}

HeaderCheck DecodeHeader(std::string_view magic, const unsigned char* bytes, FrameHeader& out, uint32_t maxPayload) {
  std::memcpy(out.magic, bytes, 4);
  out.version = bytes[4];
  out.type = bytes[5];
  out.flags = static_cast<uint16_t>((bytes[6] << 8) | bytes[7]);
  out.seq = GetU32(bytes + 8);
  out.length = GetU32(bytes + 12);
  if (magic.size() != 4 || std::memcmp(out.magic, magic.data(), 4) != 0) return HeaderCheck::kBadMagic;
  if (out.version != kWireVersion) return HeaderCheck::kBadVersion;
  if (out.flags != 0) return HeaderCheck::kBadFlags;
  if (out.length > maxPayload) return HeaderCheck::kTooLong;
  return HeaderCheck::kOk;
}

const char* HeaderCheckText(HeaderCheck check) {
  switch (check) {
    case HeaderCheck::kOk: return "ok";
    case HeaderCheck::kBadMagic: return "bad magic";
    case HeaderCheck::kBadVersion: return "unsupported version";
    case HeaderCheck::kBadFlags: return "unknown flags";
    case HeaderCheck::kTooLong: return "payload too long";
  }
  return "?";
}

PayloadWriter& PayloadWriter::I32(int32_t v) {
  PutU32(m_bytes, static_cast<uint32_t>(v));
  return *this;
}

PayloadWriter& PayloadWriter::I64(int64_t v) {
  uint64_t u = static_cast<uint64_t>(v);
  PutU32(m_bytes, static_cast<uint32_t>(u >> 32));
  PutU32(m_bytes, static_cast<uint32_t>(u));
  return *this;
}

PayloadWriter& PayloadWriter::Str(std::string_view s) {
  PutU32(m_bytes, static_cast<uint32_t>(s.size()));
  m_bytes.append(s);
  return *this;
}

bool PayloadReader::Take(size_t n) {
  if (!m_ok || m_bytes.size() - m_pos < n) {
    m_ok = false;
    return false;
  }
  return true;
}

int32_t PayloadReader::I32() {
  if (!Take(4)) return 0;
  uint32_t v = GetU32(reinterpret_cast<const unsigned char*>(m_bytes.data()) + m_pos);
  m_pos += 4;
  return static_cast<int32_t>(v);
}

int64_t PayloadReader::I64() {
  if (!Take(8)) return 0;
  const auto* p = reinterpret_cast<const unsigned char*>(m_bytes.data()) + m_pos;
  uint64_t v = (uint64_t(GetU32(p)) << 32) | GetU32(p + 4);
  m_pos += 8;
  return static_cast<int64_t>(v);
}

std::string PayloadReader::Str() {
  if (!Take(4)) return {};
  uint32_t n = GetU32(reinterpret_cast<const unsigned char*>(m_bytes.data()) + m_pos);
  m_pos += 4;
  if (!Take(n)) return {};
  std::string s(m_bytes.substr(m_pos, n));
  m_pos += n;
  return s;
}

void FrameParser::Feed(const char* data, size_t n) {
  if (m_wipe && m_buf.size() + n > m_buf.capacity()) {
    // Grown by hand, so the old buffer is wiped before it is given back,
    // and the new one holds nothing but the peer's bytes and zeros.
    std::string grown(std::max(m_buf.size() + n, 2 * m_buf.capacity()), '\0');
    std::memcpy(grown.data(), m_buf.data(), m_buf.size());
    grown.resize(m_buf.size());
    m_buf.swap(grown);
    kavo::WipeString(grown);
  }
  m_buf.append(data, n);
}

void FrameParser::Clear() {
  // A new connection starts with nothing held: wiped memory, or none.
  if (m_wipe) kavo::WipeString(m_buf);
  else std::string().swap(m_buf);
  m_pos = 0;
  m_error = "";
}

void FrameParser::WipeHeld(size_t from, size_t n) {
  if (m_wipe) kavo::WipeBytes(m_buf.data() + from, n);
}

FrameParser::Result FrameParser::Next(Frame& out) {
  if (*m_error) return kError;
  if (m_buf.size() - m_pos < kHeaderSize) return kNeedMore;
  FrameHeader header;
  HeaderCheck check = DecodeHeader(m_magic, reinterpret_cast<const unsigned char*>(m_buf.data()) + m_pos, header,
                                   m_maxPayload);
  if (check != HeaderCheck::kOk) {
    m_error = HeaderCheckText(check);
    return kError;
  }
  if (m_buf.size() - m_pos - kHeaderSize < header.length) return kNeedMore;
  out.type = header.type;
  out.seq = header.seq;
  // A payload that outgrows the last one's buffer would leave that buffer
  // to the allocator as it was.
  if (m_wipe && header.length > out.payload.capacity()) kavo::WipeString(out.payload);
  out.payload.assign(m_buf, m_pos + kHeaderSize, header.length);
  WipeHeld(m_pos, kHeaderSize + header.length);
  m_pos += kHeaderSize + header.length;
  // Compact once the consumed part dominates, so the buffer stays small.
  if (m_pos == m_buf.size()) {
    m_buf.clear();
    m_pos = 0;
  } else if (m_pos > 64 * 1024 && m_pos * 2 > m_buf.size()) {
    const size_t held = m_buf.size();
    m_buf.erase(0, m_pos);
    WipeHeld(m_buf.size(), held - m_buf.size());  // where the moved bytes lay
    m_pos = 0;
  }
  return kFrame;
}

std::string HexText(const unsigned char* bytes, size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out.push_back(digits[bytes[i] >> 4]);
    out.push_back(digits[bytes[i] & 0xF]);
  }
  return out;
}

std::string MakeNonce() {
  unsigned char bytes[16];
  size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n > 0) got += static_cast<size_t>(n);
  }
  return HexText(bytes, sizeof bytes);
}

std::string LoginProof(std::string_view nonce, std::string_view user, std::string_view password) {
  SHA2_CTX ctx;
  SHA256Init(&ctx);
  auto feed = [&](std::string_view s) { SHA256Update(&ctx, reinterpret_cast<const uint8_t*>(s.data()), s.size()); };
  feed(nonce);
  feed(":");
  feed(user);
  feed(":");
  feed(password);
  uint8_t digest[SHA256_DIGEST_LENGTH];
  SHA256Final(digest, &ctx);
  kavo::WipeBytes(&ctx, sizeof ctx);  // it held the password
  return HexText(digest, sizeof digest);
}

std::string ClientProof(std::string_view deviceNonce, std::string_view binding, std::string_view user,
                        std::string_view password) {
  return LoginProof("client:" + std::string(deviceNonce) + ":" + std::string(binding), user, password);
}

std::string DeviceProof(std::string_view clientNonce, std::string_view binding, std::string_view user,
                        std::string_view password) {
  return LoginProof("device:" + std::string(clientNonce) + ":" + std::string(binding), user, password);
}

bool SameSecret(std::string_view a, std::string_view b) {
  unsigned diff = a.size() == b.size() ? 0u : 1u;
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace mirtel
