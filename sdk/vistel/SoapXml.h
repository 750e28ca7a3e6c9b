#pragma once
// Reading SOAP messages with TinyXML by local names: devices use every
// namespace prefix imaginable, so elements are matched on the part after
// the colon. The program's own request texts are built elsewhere as text.
#include <tinyxml.h>

#include <string>
#include <string_view>

namespace vistel {

class XmlDoc {
 public:
  // False for text that the XML gate refuses (logged under source: too
  // large, nested too deep, a document type) or that is not well-formed.
  bool Parse(const std::string& text, const char* source = "Vistel: SOAP message");
  const TiXmlElement* Root() const { return doc_.RootElement(); }

 private:
  TiXmlDocument doc_;
};

std::string_view LocalName(std::string_view qualified);
bool IsElement(const TiXmlElement* el, std::string_view local);
// First child element with that local name (nullptr when none or el is null).
const TiXmlElement* Child(const TiXmlElement* el, std::string_view local);
const TiXmlElement* NextSibling(const TiXmlElement* el, std::string_view local);
// First element with that local name at any depth below el (el excluded).
const TiXmlElement* Descendant(const TiXmlElement* el, std::string_view local);
// Follows a path of local names through first children.
const TiXmlElement* Path(const TiXmlElement* el, std::initializer_list<std::string_view> locals);
// The element's text, trimmed; empty for a null element.
std::string Text(const TiXmlElement* el);
std::string ChildText(const TiXmlElement* el, std::string_view local);
// An attribute by local name ("x", "Name"), empty when absent.
std::string Attr(const TiXmlElement* el, std::string_view local);
// The namespace URI bound to an element's prefix, looked up through its ancestors.
std::string NamespaceOf(const TiXmlElement* el);
// The element as XML text, carrying declarations for the prefixes it uses
// that its ancestors declared (so it can be copied into another message).
std::string OuterXml(const TiXmlElement* el);

bool ParseBool(const std::string& text, bool& value);  // "true"/"false"/"1"/"0"

// Escapes &, <, >, " and ' for element text and attribute values.
std::string XmlEscape(std::string_view text);

}  // namespace vistel
