#pragma once
// The one gate every XML text from outside passes before a tree parser sees
// it. The tree parser (TinyXML) descends once per nesting level, so a peer
// that nests deep enough exhausts the stack; this check runs expat, which
// does not recurse, over the bytes first: a size limit, the real element
// depth (comments, CDATA and processing instructions cannot hide tags from
// it), and no document type declaration, so no entity is ever declared or
// expanded and no external one is fetched.
#include <cstddef>
#include <string_view>

namespace kavo {

enum class XmlVerdict {
  Ok,
  Empty,      // no bytes at all
  TooLarge,   // longer than the limit
  TooDeep,    // elements nested deeper than the limit
  Doctype,    // a document type declaration (entities, external subsets)
  Malformed,  // not well-formed XML
};

struct XmlLimits {
  size_t maxBytes;
  int maxDepth;
  // Stored configuration files: only size and depth are judged (to the
  // end of the file); their syntax stays TinyXML's to judge, which is more
  // lenient than expat and must keep reading the files it always read.
  bool depthOnly;
};

// No reply, answer or parameter text of a peer needs more.
constexpr size_t kPeerXmlMaxBytes = 1 << 20;
constexpr int kXmlMaxDepth = 64;
constexpr XmlLimits kPeerXml{kPeerXmlMaxBytes, kXmlMaxDepth, false};
constexpr XmlLimits kStoredXml{size_t(64) << 20, kXmlMaxDepth, true};

// The verdict alone, with the byte offset where it was reached (optional).
XmlVerdict CheckXml(std::string_view text, const XmlLimits& limits, size_t* offset = nullptr);

// Checks a text from a peer and logs a refusal as "<source>: ... refused";
// true when the text may be parsed.
bool AdmitPeerXml(std::string_view text, const char* source, XmlVerdict* verdict = nullptr);

const char* XmlVerdictText(XmlVerdict verdict);

}  // namespace kavo
