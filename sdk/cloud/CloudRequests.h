#pragma once
// The request texts of the cloud account protocol, byte for byte as the
// platform reads them (mixed line ends, the tabs after the content type and
// the cookie repeated exactly as received are part of the protocol).
#include <string>
#include <string_view>

// Longest request text, cookie and device-information body the client sends.
constexpr size_t kCloudRequestMax = 1023;
constexpr size_t kCloudCookieMax = 1023;
constexpr size_t kCloudDevInfoBodyMax = 255;

// Percent-encodes the characters that would end or change a form field
// ('%', '&', '=', '+', '#', space and control characters); other bytes,
// UTF-8 included, pass unchanged.
std::string FormEncode(const std::string& value);

std::string BuildGetRandRequest(const std::string& host, int port);
// body: "authcode=<code>" or, with a device id, "authcode=<code>&devid=<id>".
std::string BuildLoginBody(const std::string& authcode, const std::string& devId = std::string());
std::string BuildLoginRequest(const std::string& host, const std::string& cookie, const std::string& body);
std::string BuildGetDevInfoBody(const std::string& devId, const std::string& user, const std::string& password);
std::string BuildGetDevInfoRequest(const std::string& host, int port, const std::string& body);
std::string BuildPostPhonePvRequest(const std::string& reportHost);
// Bodies of the report and rename requests are at most this long.
constexpr size_t kCloudReportBodyMax = 511;
std::string BuildPostReportBody(const std::string& devId, int constat, int p2ptype);
std::string BuildPostReportRequest(const std::string& reportHost, const std::string& body);
std::string BuildSetDevNameBody(const std::string& devId, const std::string& utf8Name, const std::string& user,
                                const std::string& password);
// ajax: the web site's own path instead of the client's.
std::string BuildSetDevNameRequest(const std::string& webHost, const std::string& cookie, const std::string& body,
                                   bool ajax);

// The credentials text that the login scrambles.
// Built in one allocation (no partial copies of the digest left behind);
// the caller wipes it after use.
std::string BuildCredentialsText(std::string_view user, std::string_view password);
// The nonce of a getrand reply: between the first "<rnd>" and "</rnd>", else empty.
std::string ExtractNonce(const std::string& body);
