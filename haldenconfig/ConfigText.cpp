/*
 * Escaping happens here, so callers pass the raw value; escaping it beforehand would double it.
 */
#include "haldenconfig/ConfigText.h"

#include "core/PeerXml.h"

namespace halden {

std::string AttrLine(const char* name, std::string_view value) {
  return std::string("\r\n") + name + "=\"" + kavo::xml::XmlEscape(value, false) + "\"";
}

}  // namespace halden
