#pragma once
// Parsed peer answers that carried passwords (account lists, the cloud's
// device list): their documents are wiped before TinyXML frees them.
#include <tinyxml.h>

namespace kavo::xml {

// Overwrites every text and attribute value of the document in place, so
// that an answer that carried passwords leaves none in freed memory once
// the document is gone. WipeDocumentOnExit does it on every way out.
void WipeDocument(TiXmlNode& node);
class WipeDocumentOnExit {
 public:
  explicit WipeDocumentOnExit(TiXmlNode& node) noexcept : m_node(node) {}
  ~WipeDocumentOnExit() { WipeDocument(m_node); }
  WipeDocumentOnExit(const WipeDocumentOnExit&) = delete;
  WipeDocumentOnExit& operator=(const WipeDocumentOnExit&) = delete;

 private:
  TiXmlNode& m_node;
};

}  // namespace kavo::xml
