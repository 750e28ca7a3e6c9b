#pragma once
// Conversions between the program's narrow text (GBK, code page 936) and the
// encodings met at its edges: UTF-8 (file-system paths, peers that speak it,
// the terminal) and QString (the user interface).
#include <QString>
#include <cstddef>
#include <string>
#include <string_view>

namespace kavo {

// Returns false (and leaves out untouched) when the input is not valid in its encoding.
bool GbkToUtf8(std::string_view gbk, std::string& out);
bool Utf8ToGbk(std::string_view utf8, std::string& out);

// Lenient forms for display and logging: invalid bytes become '?'.
std::string GbkToUtf8(std::string_view gbk);
std::string Utf8ToGbk(std::string_view utf8);

QString FromGbk(std::string_view gbk);
std::string ToGbk(const QString& text);

// The one rule for walking GBK text: a byte 0x81..0xFE leads a double-byte
// character; every other byte (0x80 and 0xFF included) stands alone.
inline bool IsGbkLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }
// A valid second byte of a double-byte character (0x40..0x7E, 0x80..0xFE):
// never '/', a line feed or another control character. Where a byte that is
// not one could do harm (a path), a lead byte before it stands alone.
inline bool IsGbkTrailByte(unsigned char c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFE); }
// The length (1 or 2) of the character at text[i]: 2 for a lead byte that a
// byte other than the terminator follows within the text.
inline size_t GbkCharLength(std::string_view text, size_t i) {
  return IsGbkLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() && text[i + 1] != '\0' ? 2 : 1;
}

// Length of the longest prefix of `text` (at most maxBytes bytes) that does
// not end inside a GBK double-byte character.
size_t GbkPrefixLength(const char* text, size_t maxBytes);

// Copies src into the fixed field dst[size]: at most size-1 bytes, never
// splitting a double-byte character, always zero-terminated. Returns false
// when src had to be cut.
bool CopyText(char* dst, size_t size, const char* src);
bool CopyText(char* dst, size_t size, std::string_view src);

template <size_t N>
bool CopyField(char (&dst)[N], const char* src) {
  return CopyText(dst, N, src);
}
template <size_t N>
bool CopyField(char (&dst)[N], std::string_view src) {
  return CopyText(dst, N, src);
}
template <size_t N>
bool CopyField(char (&dst)[N], const std::string& src) {
  return CopyText(dst, N, std::string_view(src));
}
template <size_t N>
bool CopyField(char (&dst)[N], const QString& src) {
  return CopyText(dst, N, std::string_view(ToGbk(src)));
}

// The text of a fixed field: up to its first zero, never past its end.
template <size_t N>
std::string FieldText(const char (&field)[N]) {
  size_t n = 0;
  while (n < N && field[n]) ++n;
  return std::string(field, n);
}

}  // namespace kavo
