#include "haldenconfig/ConfigText.h"

#include "core/PeerXml.h"

namespace halden {

std::string AttrLine(const char* name, const std::string& value) {
  return std::string("\r\n") + name + "=\"" + kavo::xml::XmlEscape(value, false) + "\"";
}

}  // namespace halden
