#include "core/SafePath.h"
#include "sys/TextCodec.h"

#include <cstring>

std::string SafePathComponent(const std::string& gbk) {
  std::string out;
  for (size_t i = 0; i < gbk.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(gbk[i]);
    if (kavo::GbkCharLength(gbk, i) == 2 && kavo::IsGbkTrailByte(static_cast<unsigned char>(gbk[i + 1]))) {
      // A double-byte character: its second byte may look like '\\'.
      out += gbk[i];
      out += gbk[++i];
      continue;
    }
    // Besides the separators, the characters no folder name could hold where
    // the record tree began, and that peers split record lists by ('?', '|').
    const bool reserved = c != 0 && std::strchr(":*?\"<>|", c) != nullptr;
    const bool unsafe = c < 0x20 || c == 0x7F || c == '/' || c == '\\' || (c >= 0x80) || reserved;
    const bool dots = c == '.' && i + 1 < gbk.size() && gbk[i + 1] == '.';
    if (dots) {
      out += "__";
      ++i;
    } else {
      out += unsafe ? '_' : static_cast<char>(c);
    }
  }
  if (out.find_first_not_of('.') == std::string::npos) return "_";
  return out;
}
