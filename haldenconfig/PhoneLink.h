#pragma once
// The link the system information page shows as a QR code: the phone
// application's download page, and the recorder's login and cloud id for the
// application to pick up, scrambled. The scrambling only keeps the text from
// being read at a glance; it protects nothing, so the link and the scrambled
// text are never logged or stored.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace halden {

// The 64 characters of the scrambled text, safe in a URL query.
extern const char kScrambleAlphabet[65];
// Source texts are cut to this many bytes.
constexpr size_t kScrambleSourceLimit = 511;
// A longer link is not drawn (a cut one would lead nowhere).
constexpr size_t kPhoneLinkLimit = 1023;
// The position of a byte is reduced modulo this before it is taken away.
constexpr int kScrambleModulus = 7;

// The key byte of position i: the fractional part of i times the golden
// ratio's fraction, scaled to 0..255 and truncated. Only a correctly rounded
// IEEE double product and a floor, so every build computes the same bytes.
uint8_t ScrambleKey(size_t i);

// "user:password@cloudId", scrambled: six characters of the byte sum, then
// two per source byte.
std::string ScrambleQRText(const std::string& cloudId, const std::string& user, std::string_view password);

// Where the download page lives: a host and its channel number, a setting of
// the library (HKEY_CURRENT_USER\Software\HaldenConfig, values PhoneLinkHost
// and PhoneLinkChannel).
struct PhoneLinkSite {
  std::string host = "app.example.test";
  std::string channel = "1";
};
PhoneLinkSite ReadPhoneLinkSite();

// The whole link for a scrambled login text.
std::string BuildPhoneLink(const PhoneLinkSite& site, const std::string& scrambled);

}  // namespace halden
