/*
 * Turns a nonce, the configured salt and a text into printable scrambled text. ScrambleText gets
 * its key from BuildAuthKey, applies it and encodes the result; ScrambleAuthCode and MakeAuthKey
 * wrap these steps for callers with plain buffers. No state is kept between calls.
 */
#include "sdk/cloud/CloudScrambler.h"

#include <md5.h>

#include <cstdio>
#include <cstring>

#include "core/CBase64.h"
#include "sdk/cloud/CloudSettings.h"

int Md5ToHex(const void* data, size_t len, char* out) {
  MD5_CTX ctx;
  unsigned char digest[16];
  MD5Init(&ctx);
  MD5Update(&ctx, static_cast<const unsigned char*>(data), len);
  MD5Final(digest, &ctx);
  // Each snprintf also writes a terminator, which the next round overwrites; the last one lands at
  // out[32].
  for (int i = 0; i < 16; ++i) std::snprintf(out + 2 * i, 3, "%02x", digest[i]);
  return 0;
}

std::string Md5ToHex(const std::string& bytes) {
  char hex[33];
  Md5ToHex(bytes.data(), bytes.size(), hex);
  return hex;
}

std::string BuildAuthKey(const std::string& nonce, const std::string& salt) {
  const std::string h1 = Md5ToHex(nonce);
  const std::string h2 = Md5ToHex(salt + nonce);
  const std::string h3 = Md5ToHex(nonce + salt);
  const std::string h4 = Md5ToHex(h1 + h2 + h3);
  return h1 + h2 + h3 + h4;
}

bool ScrambleText(const std::string& nonce, const std::string& text, const std::string& salt, std::string& out) {
  out.clear();
  // 6826 bytes give 10240 and pass, 6827 give 10241 and fail. Base64 of 6826 bytes takes 9104, so
  // a terminator still fits the caller's buffer.
  if ((static_cast<long long>(text.size()) * 3) / 2 + 1 > kScrambleBufferSize) return false;
  const std::string key = BuildAuthKey(nonce, salt);
  std::string mixed(text);
  for (size_t i = 0; i < mixed.size(); ++i) mixed[i] = static_cast<char>(mixed[i] ^ key[i % kAuthKeyLength]);
  out = CBase64::Encode(mixed);
  return true;
}

int MakeAuthKey(const char* nonce, char* key) {
  if (!nonce || !key) return kScrambleNoNonce;
  std::memset(key, 0, kAuthKeySize);
  const std::string k = BuildAuthKey(nonce, GetCloudSettings().salt);
  std::memcpy(key, k.data(), k.size());
  return kAuthKeyLength;
}

int ScrambleAuthCode(const char* nonce, const char* text, int len, char* out) {
  if (!nonce) return kScrambleNoNonce;
  std::memset(out, 0, kScrambleBufferSize);
  std::string scrambled;
  // The sign of len is tested first: a negative value would become a huge size in the string
  // constructor.
  if (len < 0 || !ScrambleText(nonce, std::string(text, len), GetCloudSettings().salt, scrambled))
    return kScrambleTooLong;
  std::memcpy(out, scrambled.data(), scrambled.size());
  return static_cast<int>(scrambled.size());
}

int CloudBase64Encode(const unsigned char* bytes, char* out, int len) { return CBase64::Encode(bytes, out, len); }

void StringReplaceAll(std::string& text, const std::string& search, const std::string& replacement) {
  // An empty search text matches at every position, so the loop below would never end.
  if (search.empty()) return;
  // Text just inserted is not searched again: replacing "a" by "aa" in "aba" gives "aabaa" and
  // stops.
  for (size_t pos = text.find(search); pos != std::string::npos; pos = text.find(search, pos + replacement.size()))
    text.replace(pos, search.size(), replacement);
}
