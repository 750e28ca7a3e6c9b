#pragma once
// Standard Base64 (RFC 4648 alphabet, '=' padding, no line breaks).
#include <cstddef>
#include <string>

class CBase64 {
 public:
  // Encodes len bytes of src into dst, which must hold 4*ceil(len/3)+1
  // bytes; dst is zero-terminated. Returns the text length.
  static int Encode(const unsigned char* src, char* dst, int len);
  static std::string Encode(const std::string& bytes);

  // Decodes text (whitespace is not allowed); false on any malformed input:
  // a foreign character, a length not a multiple of four, or misplaced padding.
  static bool Decode(const std::string& text, std::string& bytes);
};
