#include "core/PeerXml.h"

#include <algorithm>

namespace kavo::xml {

int NestingDepth(std::string_view text) {
  int depth = 0, maxDepth = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '<' || i + 1 >= text.size()) continue;
    char c = text[i + 1];
    if (c == '/') {
      --depth;
      continue;
    }
    if (c == '!' || c == '?') continue;
    size_t close = text.find('>', i);
    if (close == std::string_view::npos) break;
    if (text[close - 1] != '/') maxDepth = std::max(maxDepth, ++depth);
    i = close;
  }
  return maxDepth;
}

bool ParsePeerXml(TiXmlDocument& doc, const std::string& text, size_t maxBytes, int maxDepth) {
  doc.Clear();
  if (text.empty() || text.size() > maxBytes || text.find("<!DOCTYPE") != std::string::npos ||
      text.find("<!ENTITY") != std::string::npos || NestingDepth(text) > maxDepth)
    return false;
  doc.Parse(text.c_str(), nullptr, TIXML_ENCODING_LEGACY);
  return !doc.Error();
}

std::string XmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

}  // namespace kavo::xml
