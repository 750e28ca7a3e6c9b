/*
 * Loads a SOAP message into a TinyXML tree and finds elements and attributes in it by the name
 * after the colon. The search functions return pointers into the tree that XmlDoc owns, so these
 * end with the document or its next Parse. They take null and pass it on, which lets lookups be
 * chained and checked once at the end. OuterXml goes the other way and turns an element back into
 * text that stands on its own.
 */
#include "SoapXml.h"

#include <cctype>
#include <cstring>
#include <set>
#include <vector>

#include "core/PeerXml.h"
#include "core/XmlGate.h"

namespace vistel {
namespace {

// "s:Body" gives "s" and "Body" gives an empty view; the result points into the argument's text.
std::string_view Prefix(std::string_view qualified) {
  size_t colon = qualified.find(':');
  return colon == std::string_view::npos ? std::string_view() : qualified.substr(0, colon);
}

// Climbs from el towards the root, so the nearest declaration wins, as XML scoping demands. An
// undeclared prefix gives an empty string.
std::string LookupNamespace(const TiXmlElement* el, std::string_view prefix) {
  std::string attr = prefix.empty() ? "xmlns" : "xmlns:" + std::string(prefix);
  for (const TiXmlNode* n = el; n; n = n->Parent()) {
    const TiXmlElement* e = n->ToElement();
    // The topmost parent is the document node, which is not an element and has no attributes.
    if (!e) continue;
    if (const char* v = e->Attribute(attr.c_str())) return v;
  }
  return {};
}

// Gathers the prefixes of the whole subtree. An element without a prefix adds "", which stands for
// the default namespace; an attribute without one adds nothing, since default namespaces do not
// apply to attributes.
void CollectPrefixes(const TiXmlElement* el, std::set<std::string>& out) {
  out.insert(std::string(Prefix(el->Value())));
  for (const TiXmlAttribute* a = el->FirstAttribute(); a; a = a->Next()) {
    std::string_view name = a->Name();
    if (name.substr(0, 5) != "xmlns" && !Prefix(name).empty()) out.insert(std::string(Prefix(name)));
  }
  for (const TiXmlElement* c = el->FirstChildElement(); c; c = c->NextSiblingElement()) CollectPrefixes(c, out);
}

}  // namespace

bool XmlDoc::Parse(const std::string& text, const char* source) {
  // Cleared before the gate, so a refused text leaves no earlier tree behind and Root() gives
  // null.
  doc_.Clear();
  if (!kavo::AdmitPeerXml(text, source)) return false;
  doc_.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
  return !doc_.Error() && doc_.RootElement();
}

std::string_view LocalName(std::string_view qualified) {
  size_t colon = qualified.find(':');
  return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

bool IsElement(const TiXmlElement* el, std::string_view local) { return el && LocalName(el->Value()) == local; }

const TiXmlElement* Child(const TiXmlElement* el, std::string_view local) {
  if (!el) return nullptr;
  for (const TiXmlElement* c = el->FirstChildElement(); c; c = c->NextSiblingElement())
    if (IsElement(c, local)) return c;
  return nullptr;
}

const TiXmlElement* NextSibling(const TiXmlElement* el, std::string_view local) {
  if (!el) return nullptr;
  for (const TiXmlElement* c = el->NextSiblingElement(); c; c = c->NextSiblingElement())
    if (IsElement(c, local)) return c;
  return nullptr;
}

// Searches depth first in document order: a match deep inside the first child comes before a match
// that is the second child.
const TiXmlElement* Descendant(const TiXmlElement* el, std::string_view local) {
  if (!el) return nullptr;
  for (const TiXmlElement* c = el->FirstChildElement(); c; c = c->NextSiblingElement()) {
    if (IsElement(c, local)) return c;
    if (const TiXmlElement* d = Descendant(c, local)) return d;
  }
  return nullptr;
}

const TiXmlElement* Path(const TiXmlElement* el, std::initializer_list<std::string_view> locals) {
  // A missing step makes el null, and Child keeps it null for the remaining names.
  for (std::string_view l : locals) el = Child(el, l);
  return el;
}

std::string Text(const TiXmlElement* el) {
  if (!el || !el->GetText()) return {};
  std::string_view t = el->GetText();
  size_t b = 0, e = t.size();
  while (b < e && std::isspace(static_cast<unsigned char>(t[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(t[e - 1]))) --e;
  return std::string(t.substr(b, e - b));
}

std::string ChildText(const TiXmlElement* el, std::string_view local) { return Text(Child(el, local)); }

std::string Attr(const TiXmlElement* el, std::string_view local) {
  if (!el) return {};
  for (const TiXmlAttribute* a = el->FirstAttribute(); a; a = a->Next()) {
    std::string_view name = a->Name();
    // A declaration such as "xmlns:x" has the local name "x" and would otherwise be taken for the
    // attribute x.
    if (name.substr(0, 5) == "xmlns") continue;
    if (LocalName(name) == local) return a->Value();
  }
  return {};
}

std::string NamespaceOf(const TiXmlElement* el) {
  return el ? LookupNamespace(el, Prefix(el->Value())) : std::string();
}

std::string OuterXml(const TiXmlElement* el) {
  if (!el) return {};
  // The copy has no parent, so ancestors' declarations must be looked up from el and added to it.
  TiXmlElement copy(*el);
  std::set<std::string> prefixes;
  CollectPrefixes(el, prefixes);
  for (const std::string& p : prefixes) {
    std::string attr = p.empty() ? "xmlns" : "xmlns:" + p;
    // A declaration on the element itself is the nearest one and must not be replaced.
    if (copy.Attribute(attr.c_str())) continue;
    std::string uri = LookupNamespace(el, p);
    if (!uri.empty()) copy.SetAttribute(attr.c_str(), uri.c_str());
  }
  TiXmlPrinter printer;
  // With no indent or line breaks the printer adds no white space to the copied content.
  printer.SetIndent("");
  printer.SetLineBreak("");
  copy.Accept(&printer);
  return printer.CStr();
}

// Only the four exact spellings count; "True" returns false and leaves value as it was.
bool ParseBool(const std::string& text, bool& value) {
  if (text == "true" || text == "1") value = true;
  else if (text == "false" || text == "0") value = false;
  else return false;
  return true;
}

std::string XmlEscape(std::string_view text) { return kavo::xml::XmlEscape(text); }

}  // namespace vistel
