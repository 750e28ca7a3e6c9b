/*
 * Converts bytes to Base64 text and back in groups of three bytes and four characters, each group
 * passing through one 24-bit number. The string form of Encode sizes the buffer and calls the
 * pointer form; Decode checks the text as it goes and stops at the first bad character.
 */
#include "core/CBase64.h"

namespace {
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int ValueOf(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}
}  // namespace

int CBase64::Encode(const unsigned char* src, char* dst, int len) {
  int out = 0;
  for (int i = 0; i < len; i += 3) {
    // "Ma" is 4D 61, so v is 4D6100 and its six-bit parts are 19, 22, 4 and 0; the last becomes
    // padding: "TWE=".
    unsigned v = src[i] << 16;
    if (i + 1 < len) v |= src[i + 1] << 8;
    if (i + 2 < len) v |= src[i + 2];
    dst[out++] = kAlphabet[(v >> 18) & 63];
    dst[out++] = kAlphabet[(v >> 12) & 63];
    dst[out++] = i + 1 < len ? kAlphabet[(v >> 6) & 63] : '=';
    dst[out++] = i + 2 < len ? kAlphabet[v & 63] : '=';
  }
  dst[out] = '\0';
  return out;
}

std::string CBase64::Encode(const std::string& bytes) {
  // One byte more than the text for the terminating zero, which the resize below cuts off: 2 bytes
  // need 4 + 1.
  std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = Encode(reinterpret_cast<const unsigned char*>(bytes.data()), text.data(), static_cast<int>(bytes.size()));
  text.resize(static_cast<size_t>(n));
  return text;
}

bool CBase64::Decode(const std::string& text, std::string& bytes) {
  if (text.size() % 4 != 0) return false;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    bool last = i + 4 == text.size();
    int v[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      char c = text[i + k];
      if (c == '=') {
        // Padding only at the end of the last quantum, at most two.
        if (!last || k < 2) return false;
        ++pad;
        v[k] = 0;
        continue;
      }
      if (pad) return false;
      v[k] = ValueOf(c);
      if (v[k] < 0) return false;
    }
    unsigned n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
    out.push_back(static_cast<char>((n >> 16) & 0xFF));
    // Each '=' stands for one missing byte: "TWE=" yields two bytes and "TQ==" one.
    if (pad < 2) out.push_back(static_cast<char>((n >> 8) & 0xFF));
    if (pad < 1) out.push_back(static_cast<char>(n & 0xFF));
  }
  // The caller's string changes only here, so a rejected text leaves it as it was.
  bytes.swap(out);
  return true;
}
