/*
 * Builds the phone link in three steps the caller joins: read the site from the registry, scramble
 * the login text, put both into the address.
 */
#include "haldenconfig/PhoneLink.h"

#include <cmath>

#include "core/SecretMemory.h"
#include "sys/RegistryStore.h"

namespace halden {

const char kScrambleAlphabet[65] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

namespace {
constexpr double kScrambleFactor = 0.6180339887498949;
constexpr char kSiteKey[] = "HKEY_CURRENT_USER\\Software\\HaldenConfig";
}  // namespace

// Position 1 gives 0.618 * 256, cut to 158; position 2 gives 0.236 * 256, cut to 60.
uint8_t ScrambleKey(size_t i) {
  const double x = static_cast<double>(i) * kScrambleFactor;
  return static_cast<uint8_t>((x - std::floor(x)) * 256.0);
}

std::string ScrambleQRText(const std::string& cloudId, const std::string& user, std::string_view password) {
  // It holds the password in the clear: one buffer, wiped on the way out.
  std::string source;
  const kavo::WipeOnExit wipe(source);
  // Room for everything, with ':' and '@', so that no append moves the buffer and leaves an
  // unwiped copy behind.
  source.reserve(user.size() + password.size() + cloudId.size() + 2);
  source.append(user).append(":").append(password).append("@").append(cloudId);
  if (source.size() > kScrambleSourceLimit) source.resize(kScrambleSourceLimit);
  std::string out(6, kScrambleAlphabet[0]);
  uint32_t sum = 0;
  for (size_t i = 0; i < source.size(); ++i) {
    const uint8_t s = static_cast<uint8_t>(source[i]);
    const uint8_t d = static_cast<uint8_t>(static_cast<uint8_t>(s - i % kScrambleModulus) ^ ScrambleKey(i));
    sum += s;
    // The first character carries the top two bits of d and the low four of the running sum, the
    // second the other six bits. A first byte 'a' (97) has key 0 and gives indexes 17 and 33,
    // "Rh".
    out += kScrambleAlphabet[((d >> 6) << 4) | (sum & 0x0F)];
    out += kScrambleAlphabet[d & 0x3F];
  }
  // Lowest six bits first; the sum is known only now, so it replaces the six placeholders.
  for (int k = 0; k < 6; ++k) out[k] = kScrambleAlphabet[(sum >> (6 * k)) & 0x3F];
  return out;
}

PhoneLinkSite ReadPhoneLinkSite() {
  PhoneLinkSite site;
  // An empty value counts as absent and leaves the default.
  if (auto host = kavo::RegistryStore::ReadValue(kSiteKey, "PhoneLinkHost"); host && !host->empty()) site.host = *host;
  if (auto channel = kavo::RegistryStore::ReadValue(kSiteKey, "PhoneLinkChannel"); channel && !channel->empty())
    site.channel = *channel;
  return site;
}

std::string BuildPhoneLink(const PhoneLinkSite& site, const std::string& scrambled) {
  return "http://" + site.host + "/app/get.html?pkgname=com.vendari.app.vendari&ch=" + site.channel +
         "&q.php?s=" + scrambled;
}

}  // namespace halden
