#include "core/PeerXml.h"

#include "core/XmlGate.h"
#include "sys/SysLog.h"

namespace kavo::xml {

bool ParsePeerXml(TiXmlDocument& doc, const std::string& text, size_t maxBytes, int maxDepth) {
  doc.Clear();
  // Syntax stays TinyXML's to judge, as lenient as these peers have always
  // been read; size and the real depth to the end are the gate's.
  size_t offset = 0;
  XmlVerdict verdict = CheckXml(text, XmlLimits{maxBytes, maxDepth, true}, &offset);
  if (verdict == XmlVerdict::Ok && text.find("<!DOCTYPE") != std::string::npos) verdict = XmlVerdict::Doctype;
  if (verdict != XmlVerdict::Ok) {
    SysLog(3, "Peer XML of %zu bytes refused: %s (at byte %zu)", text.size(), XmlVerdictText(verdict), offset);
    return false;
  }
  doc.Parse(text.c_str(), nullptr, TIXML_ENCODING_LEGACY);
  return !doc.Error();
}

std::string XmlEscape(std::string_view text, bool apostrophe) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'':
        if (apostrophe) out += "&apos;";
        else out.push_back(c);
        break;
      default: out.push_back(c);
    }
  }
  return out;
}

}  // namespace kavo::xml
