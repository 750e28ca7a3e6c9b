#pragma once
// XML texts that come from a peer (a recorder's answer, a client's request):
// checked by the XML gate for size and the real nesting depth (no document
// type, so no entities), then parsed by TinyXML in its legacy encoding so
// GB2312 bytes pass through unchanged; TinyXML judges the syntax.
#include <tinyxml.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace kavo::xml {

constexpr size_t kMaxPeerXmlBytes = 256 * 1024;
constexpr int kMaxPeerXmlDepth = 32;

// False for an empty, oversized or too deeply nested text, one that
// declares a document type, or one that is not well-formed; a refusal by
// the gate is logged.
bool ParsePeerXml(TiXmlDocument& doc, const std::string& text, size_t maxBytes = kMaxPeerXmlBytes,
                  int maxDepth = kMaxPeerXmlDepth);

// Escapes &, <, >, " and (unless told not to) ' for attribute values and
// element text; files whose stored bytes must stay as they were keep ' as is.
std::string XmlEscape(std::string_view text, bool apostrophe = true);

}  // namespace kavo::xml
