#pragma once
// WS-Security UsernameToken with a password digest, the authentication
// ONVIF devices expect inside the SOAP header.
#include <ctime>
#include <string>
#include <string_view>

namespace vistel {

// Base64(SHA1(nonce ‖ created ‖ password)) over the raw nonce bytes.
std::string PasswordDigest(const std::string& nonceRaw, const std::string& created, std::string_view password);
// "YYYY-MM-DDThh:mm:ssZ" of a UTC time.
std::string FormatUtcTime(time_t utc);
// Parses xs:dateTime ("2024-05-01T10:20:30Z", optional fraction and
// "+hh:mm"/"-hh:mm" offset) into UTC seconds and milliseconds.
bool ParseXsDateTime(const std::string& text, time_t& utc, int* ms = nullptr);
// UTC seconds of calendar fields; false for fields out of range.
bool UtcFromFields(int year, int month, int day, int hour, int minute, int second, time_t& utc);

// The <Security> header element carrying one UsernameToken.
std::string BuildUsernameToken(const std::string& user, const std::string& nonceRaw, const std::string& created,
                               std::string_view password);
// The same with a fresh random nonce and the local clock corrected by the
// device's clock offset (device minus local, in seconds).
std::string MakeUsernameToken(const std::string& user, std::string_view password, int clockOffset);

}  // namespace vistel
