/*
 * Builds the UsernameToken header that authenticates a SOAP request, and converts between UTC
 * seconds and xs:dateTime text. MakeUsernameToken draws a nonce, stamps the corrected time and
 * hands both to BuildUsernameToken, which hashes them with the password. The functions share no
 * state.
 */
#include "WsSecurity.h"

#include <cctype>
#include <cstdio>

#include "Crypto.h"
#include "SoapXml.h"
#include "core/SecretMemory.h"

namespace vistel {

std::string PasswordDigest(const std::string& nonceRaw, const std::string& created, std::string_view password) {
  std::string joined = nonceRaw + created;
  joined.append(password);
  std::string digest = Base64Encode(Sha1(joined));
  kavo::WipeString(joined);  // it held the password
  return digest;
}

std::string FormatUtcTime(time_t utc) {
  tm t{};
  gmtime_r(&utc, &t);
  // Six ints of at most 11 characters, six separators and the terminator need 73 bytes, so even an
  // extreme year fits.
  char buf[80];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02dZ", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                t.tm_min, t.tm_sec);
  return buf;
}

bool ParseXsDateTime(const std::string& text, time_t& utc, int* ms) {
  int y, mo, d, h, mi, s, n = 0;
  // Requiring 19 consumed characters enforces full-width fields: "2024-5-1T10:20:30" yields six
  // numbers but stops at 17.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &s, &n) != 6 || n != 19)
    return false;
  size_t p = 19;
  int millis = 0;
  if (p < text.size() && text[p] == '.') {
    int digits = 0;
    // Digits past the third are consumed but dropped, so ".1239" gives 123; the padding below
    // turns ".5" into 500.
    for (++p; p < text.size() && std::isdigit(static_cast<unsigned char>(text[p])); ++p, ++digits)
      if (digits < 3) millis = millis * 10 + (text[p] - '0');
    if (digits == 0) return false;
    for (; digits < 3; ++digits) millis *= 10;
  }
  long offset = 0;
  if (p < text.size()) {
    // Z leaves the offset at 0, and so does text with no zone at all, which is thus read as UTC.
    if (text[p] == 'Z' && p + 1 == text.size()) {
    } else if ((text[p] == '+' || text[p] == '-') && text.size() == p + 6 && text[p + 3] == ':') {
      int oh = 0, om = 0;
      if (std::sscanf(text.c_str() + p + 1, "%2d:%2d", &oh, &om) != 2) return false;
      offset = (oh * 3600L + om * 60L) * (text[p] == '+' ? 1 : -1);
    } else {
      return false;
    }
  }
  if (!UtcFromFields(y, mo, d, h, mi, s, utc)) return false;
  // Local time is UTC plus the offset, so it is subtracted: 10:20:30+02:00 becomes 08:20:30 UTC.
  utc -= offset;
  if (ms) *ms = millis;
  return true;
}

bool UtcFromFields(int year, int month, int day, int hour, int minute, int second, time_t& utc) {
  // Second 60 admits a leap second; timegm carries 23:59:60 over to 00:00:00 of the next day.
  if (year < 1970 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 ||
      minute < 0 || minute > 59 || second < 0 || second > 60)
    return false;
  tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  utc = timegm(&t);
  return true;
}

// The digest covers the raw nonce while the element carries it in Base64, and created must be the
// identical string in both places, or the device computes a different digest.
std::string BuildUsernameToken(const std::string& user, const std::string& nonceRaw, const std::string& created,
                               std::string_view password) {
  return "<Security s:mustUnderstand=\"1\" "
         "xmlns=\"http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd\">"
         "<UsernameToken><Username>" +
         XmlEscape(user) +
         "</Username><Password "
         "Type=\"http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-username-token-profile-1.0#PasswordDigest\">" +
         PasswordDigest(nonceRaw, created, password) +
         "</Password><Nonce "
         "EncodingType=\"http://docs.oasis-open.org/wss/2004/01/"
         "oasis-200401-wss-soap-message-security-1.0#Base64Binary\">" +
         Base64Encode(nonceRaw) +
         "</Nonce><Created "
         "xmlns=\"http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd\">" +
         created + "</Created></UsernameToken></Security>";
}

std::string MakeUsernameToken(const std::string& user, std::string_view password, int clockOffset) {
  std::string nonce = RandomBytes(16);
  // Without a full nonce the result is an empty string, which callers must treat as failure.
  if (nonce.size() != 16) return {};
  return BuildUsernameToken(user, nonce, FormatUtcTime(time(nullptr) + clockOffset), password);
}

}  // namespace vistel
