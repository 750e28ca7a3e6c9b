/*
 * Overwrites the text and attribute values of a parsed TinyXML tree where they lie. The walk keeps
 * its own stack of nodes instead of recursing, so deep nesting costs heap and not call stack.
 */
#include "core/XmlWipe.h"

#include <string>
#include <vector>

#include "core/SecretMemory.h"

namespace kavo::xml {

namespace {
// The bytes of a value TinyXML holds, overwritten where they lie.
void WipeValue(const std::string& value) {
  if (!value.empty()) kavo::WipeBytes(const_cast<char*>(value.data()), value.size());
}
}  // namespace

void WipeDocument(TiXmlNode& top) {
  std::vector<TiXmlNode*> pending{&top};
  while (!pending.empty()) {
    TiXmlNode* node = pending.back();
    pending.pop_back();
    // Element names and comments keep their bytes.
    if (node->ToText()) WipeValue(node->ValueStr());
    if (TiXmlElement* element = node->ToElement())
      for (TiXmlAttribute* a = element->FirstAttribute(); a; a = a->Next()) WipeValue(a->ValueStr());
    for (TiXmlNode* child = node->FirstChild(); child; child = child->NextSibling()) pending.push_back(child);
  }
}

}  // namespace kavo::xml
