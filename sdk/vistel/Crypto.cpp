/*
 * Wraps OpenSSL's one-shot calls for hashing, Base64 and random bytes in functions that take views
 * and hand back owned strings. They keep nothing between calls, and an OpenSSL failure shows as an
 * empty result, or as false from the decoder.
 */
#include "Crypto.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdio>

namespace vistel {
namespace {

std::string Digest(const EVP_MD* md, std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(data.data(), data.size(), out, &len, md, nullptr) != 1) return {};
  return std::string(reinterpret_cast<char*>(out), len);
}

}  // namespace

std::string Sha1(std::string_view data) { return Digest(EVP_sha1(), data); }

std::string Md5Hex(std::string_view data) {
  static const char kHex[] = "0123456789abcdef";
  std::string raw = Digest(EVP_md5(), data), hex;
  for (unsigned char c : raw) {
    hex.push_back(kHex[c >> 4]);
    hex.push_back(kHex[c & 15]);
  }
  return hex;
}

std::string Base64Encode(std::string_view raw) {
  // Each started group of 3 bytes takes 4 characters, so 4 bytes need 8; the extra byte holds the
  // NUL that EVP_EncodeBlock writes after the text.
  std::string out(4 * ((raw.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(raw.data()), static_cast<int>(raw.size()));
  out.resize(n < 0 ? 0 : n);
  return out;
}

bool Base64Decode(std::string_view text, std::string& raw) {
  std::string clean;
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') clean.push_back(c);
  if (clean.size() % 4 != 0) return false;
  std::string out(clean.size() / 4 * 3 + 1, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(clean.data()), static_cast<int>(clean.size()));
  if (n < 0) return false;
  // EVP_DecodeBlock counts padding as zero bytes, so a trailing '=' takes one off: "TWE=" gives n
  // = 3, less 1 leaves the 2 bytes of "Ma".
  size_t pad = 0;
  if (!clean.empty() && clean.back() == '=') ++pad;
  if (clean.size() > 1 && clean[clean.size() - 2] == '=') ++pad;
  out.resize(static_cast<size_t>(n) - pad);
  // Swapped in only now, so a failed decode leaves the caller's raw as it was.
  raw.swap(out);
  return true;
}

std::string RandomBytes(size_t count) {
  std::string out(count, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(count)) != 1) return {};
  return out;
}

std::string RandomUuid() {
  std::string r = RandomBytes(16);
  if (r.size() != 16) return {};
  unsigned char b[16];
  for (int i = 0; i < 16; ++i) b[i] = static_cast<unsigned char>(r[i]);
  // Fixes the version digit at 4; the next line forces the top two bits of byte 8 to 10, so 0xFF
  // becomes 0xBF and its first digit is 8, 9, a or b.
  b[6] = (b[6] & 0x0F) | 0x40;
  b[8] = (b[8] & 0x3F) | 0x80;
  char text[37];
  std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1],
                b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return text;
}

}  // namespace vistel
