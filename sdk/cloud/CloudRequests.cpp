/*
 * Builds the text of each platform request and picks the nonce out of the first login reply;
 * everything here works on strings and keeps no state. A body is built first, with its values
 * escaped by FormEncode, and then given to the matching request builder, which counts its bytes
 * for Content-Length. The nonce, login and device requests share one header block, the two report
 * requests go through ReportRequest, and the rename writes its own headers.
 */
#include "sdk/cloud/CloudRequests.h"

#include <cstdio>

namespace {
// The four header lines the account platform requests share; two of them
// end with LF alone, as the platform has always received them.
const char kAccountHeaderLines[] =
    "Accept-Language: zh-cn\n"
    "Accept: */*;\r\n"
    "Content-Type: application/x-www-form-urlencoded; charset=UTF-8\t\t\t\t\t   \r\n"
    "User-Agent: brenlo/dev\n";

std::string HostWithPort(const std::string& host, int port) { return host + ":" + std::to_string(port); }

// The percent sign is in the set because a literal "%41" would otherwise be decoded to "A". Bytes
// from 0x80 up pass unchanged, so UTF-8 names travel as raw bytes.
bool NeedsEscape(unsigned char c) {
  return c == '%' || c == '&' || c == '=' || c == '+' || c == '#' || c == ' ' || c < 0x20 || c == 0x7F;
}
}  // namespace

std::string FormEncode(const std::string& value) {
  std::string out;
  out.reserve(value.size());
  // The loop variable is unsigned: as signed char the bytes of UTF-8 text would be negative, fall
  // below 0x20 and be escaped.
  for (unsigned char c : value) {
    if (!NeedsEscape(c)) {
      out += static_cast<char>(c);
      continue;
    }
    // Room for the percent sign, two digits and the NUL; "a&b" comes out as "a%26b".
    char hex[4];
    std::snprintf(hex, sizeof hex, "%%%02X", c);
    out += hex;
  }
  return out;
}

std::string BuildGetRandRequest(const std::string& host, int port) {
  return std::string("POST /comm/getrand.php HTTP/1.0\r\n") + kAccountHeaderLines +
         "Host: " + HostWithPort(host, port) + "\r\nContent-Length: 0\r\nConnection: Keep-Alive\r\n\r\n";
}

// authcode must arrive already escaped. Running it through FormEncode here would turn its "%2B"
// into "%252B", which decodes to the wrong text.
std::string BuildLoginBody(const std::string& authcode, const std::string& devId) {
  std::string body = "authcode=" + authcode;
  if (!devId.empty()) body += "&devid=" + FormEncode(devId);
  return body;
}

// No space is written after "Cookie:", as the stored value still has whatever followed the colon
// in the reply. Unlike the nonce and device requests, the Host line carries no port.
std::string BuildLoginRequest(const std::string& host, const std::string& cookie, const std::string& body) {
  return std::string("POST /client/login.php HTTP/1.0\r\n") + kAccountHeaderLines + "Host: " + host +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: Keep-Alive\r\nCookie:" + cookie +
         "\r\n\r\n" + body;
}

std::string BuildGetDevInfoBody(const std::string& devId, const std::string& user, const std::string& password) {
  return "devid=" + FormEncode(devId) + "&devuser=" + FormEncode(user) + "&devpass=" + FormEncode(password);
}

std::string BuildGetDevInfoRequest(const std::string& host, int port, const std::string& body) {
  return std::string("POST /client/getdevinfo.php HTTP/1.0\r\n") + kAccountHeaderLines +
         "Host: " + HostWithPort(host, port) + "\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: Keep-Alive\r\n\r\n" + body;
}

namespace {
// The report server's requests differ in their path, the spelling of the
// first header and the length line.
std::string ReportRequest(const std::string& path, const char* requestedWith, const std::string& reportHost,
                          const std::string& lengthLine, const std::string& body) {
  // lengthLine comes without a line end: the first CRLF after it closes that line and the second
  // closes the headers.
  return "POST " + path + " HTTP/1.1\r\n" + requestedWith + "\r\n" +
         "Accept-Language: zh-cn\r\n"
         "Referer: http://" +
         reportHost +
         "/\r\n"
         "Accept: */*\r\n"
         "Content-Type: application/x-www-form-urlencoded; charset=UTF-8\t\t\t\t\t   \r\n"
         "User-Agent: Mozilla/4.0\r\n"
         "Host: " +
         reportHost + "\r\n" + lengthLine +
         "\r\n"
         "\r\n" +
         body;
}
}  // namespace

// The length is written by hand and must match the six bytes of "type=3"; change both together.
std::string BuildPostPhonePvRequest(const std::string& reportHost) {
  return ReportRequest("/report/postphonepv.php", "x-requested-with: XMLHttpRequest", reportHost, "Content-Length: 6",
                       "type=3");
}

// The two numbers need no escaping, since to_string yields digits and at most a minus sign.
std::string BuildPostReportBody(const std::string& devId, int constat, int p2ptype) {
  return "devid=" + FormEncode(devId) + "&constat=" + std::to_string(constat) + "&p2ptype=" + std::to_string(p2ptype);
}

std::string BuildPostReportRequest(const std::string& reportHost, const std::string& body) {
  return ReportRequest("/report/postreport.php", "x-requested-with:XMLHttpRequest", reportHost,
                       "Content-Length:" + std::to_string(body.size()), body);
}

std::string BuildSetDevNameBody(const std::string& devId, const std::string& utf8Name, const std::string& user,
                                const std::string& password) {
  return "devid=" + FormEncode(devId) + "&devname=" + FormEncode(utf8Name) + "&u=" + FormEncode(user) +
         "&p=" + FormEncode(password);
}

// ajax selects the path and nothing else; headers and body are the same for both.
std::string BuildSetDevNameRequest(const std::string& webHost, const std::string& cookie, const std::string& body,
                                   bool ajax) {
  return std::string("POST ") + (ajax ? "/ajax/setdevname.php" : "/client/setdevname.php") +
         " HTTP/1.0\r\n"
         "Accept: */*\r\n"
         "Accept-Language: zh-cn\r\n"
         "Content-Type: application/x-www-form-urlencoded; charset=UTF-8\r\n"
         "User-Agent: Vendari/v1.1\r\n"
         "Host: " +
         webHost +
         "\r\n"
         "Connection:Keep-Alive\r\n"
         "Cookie:" +
         cookie +
         "\r\n"
         "Content-Length:" +
         std::to_string(body.size()) +
         "\r\n"
         "\r\n" +
         body;
}

std::string BuildCredentialsText(std::string_view user, std::string_view password) {
  constexpr std::string_view kHead = "<xml><user>", kMiddle = "</user><pass>", kTail = "</pass></xml>";
  std::string text;
  // Reserving the exact total keeps the appends from reallocating, which would leave parts of the
  // credentials in freed memory, out of reach of the wipe LoginExchange does on the finished
  // string.
  text.reserve(kHead.size() + user.size() + kMiddle.size() + password.size() + kTail.size());
  text.append(kHead).append(user).append(kMiddle).append(password).append(kTail);
  return text;
}

// Gives an empty string when either tag is missing, the same as for an empty nonce. In
// "<rnd>ab12</rnd>" the text starts 5 characters after the opening tag and "ab12" is returned; the
// closing tag is searched from there on, so a stray earlier one cannot match.
std::string ExtractNonce(const std::string& body) {
  const size_t open = body.find("<rnd>");
  if (open == std::string::npos) return std::string();
  const size_t start = open + 5;
  const size_t close = body.find("</rnd>", start);
  return close == std::string::npos ? std::string() : body.substr(start, close - start);
}
