#pragma once
// Texts a hostile peer sends to exhaust the tree parser's stack or memory,
// shared by the regression tests and the fuzz seeds.
#include <string>

namespace kavo::test {

constexpr size_t kMiB = 1 << 20;

// SOAP around elements nested until the text is about `bytes` long, each
// level followed by a comment or CDATA section holding a closing tag, so a
// scan that counts tags sees no nesting at all.
inline std::string NestedHiddenBy(const std::string& hider, size_t bytes) {
  std::string unit = "<a>" + hider;
  std::string s =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
      "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\"><s:Body>";
  while (s.size() + unit.size() <= bytes) s += unit;
  return s;
}
inline std::string NestedHiddenByComment(size_t bytes = kMiB) { return NestedHiddenBy("<!--</a>-->", bytes); }
inline std::string NestedHiddenByCdata(size_t bytes = kMiB) { return NestedHiddenBy("<![CDATA[</a>]]>", bytes); }

// Talk parameters of an NVR with `levels` elements nested in the body.
inline std::string NestedTalkParams(int levels = 80000) {
  std::string s = "<?xml version=\"1.0\" encoding=\"GB2312\"?><MESSAGE><MESSAGE_BODY>";
  for (int i = 0; i < levels; ++i) s += "<a>";
  for (int i = 0; i < levels; ++i) s += "</a>";
  return s + "</MESSAGE_BODY></MESSAGE>";
}

// "<a>/>" again and again: each "/>" reads as the end of an empty element
// to a scan, while every <a> really opens one more level.
inline std::string SlashRepeated(size_t bytes = 900 * 1024) {
  std::string s;
  while (s.size() + 5 <= bytes) s += "<a>/>";
  return s;
}

// Ten levels of entities, each ten of the one below: 10^9 "lol" when expanded.
inline std::string BillionLaughs() {
  std::string s = "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol0 \"lol\">";
  for (int i = 1; i <= 9; ++i) {
    s += "<!ENTITY lol" + std::to_string(i) + " \"";
    for (int j = 0; j < 10; ++j) s += "&lol" + std::to_string(i - 1) + ";";
    s += "\">";
  }
  return s + "]><lolz>&lol9;</lolz>";
}

inline std::string ExternalEntity() {
  return "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><r>&x;</r>";
}

// A well-formed cloud device list of about `bytes`.
inline std::string LargeCloudReply(size_t bytes = 2 * kMiB) {
  std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><root><err>0</err>";
  for (int i = 0; s.size() < bytes; ++i)
    s += "<ls><DevID>" + std::to_string(i) + "</DevID><devsn>SN" + std::to_string(i) +
         "</devsn><devip>127.0.0.1</devip><devtype>1</devtype></ls>";
  return s + "</root>";
}

// A stored device file nested `levels` deep inside its device list.
inline std::string DeepDevInfo(int levels = 50000) {
  std::string s = "<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n<DevInfo><DevList>";
  for (int i = 0; i < levels; ++i) s += "<Dev>";
  for (int i = 0; i < levels; ++i) s += "</Dev>";
  return s + "</DevList></DevInfo>\n";
}

}  // namespace kavo::test
