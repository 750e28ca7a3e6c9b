#pragma once
// What the configuration texts the pages send are built from.
#include <string>
#include <string_view>

namespace halden {

// "\r\n" + name="value", the value XML-escaped: every attribute a page
// sends is written by this one helper.
std::string AttrLine(const char* name, std::string_view value);

}  // namespace halden
