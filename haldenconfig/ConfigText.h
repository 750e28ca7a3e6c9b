#pragma once
// What the configuration texts the pages send are built from.
#include <string>

namespace halden {

// "\r\n" + name="value", the value XML-escaped: every attribute a page
// sends is written by this one helper.
std::string AttrLine(const char* name, const std::string& value);

}  // namespace halden
