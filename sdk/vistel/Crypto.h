#pragma once
// The few digests and encodings the ONVIF exchanges need, on OpenSSL.
#include <string>
#include <string_view>

namespace vistel {

std::string Sha1(std::string_view data);    // 20 raw bytes
std::string Md5Hex(std::string_view data);  // 32 lower-case hex digits
std::string Base64Encode(std::string_view raw);
// Returns false for text that is not Base64 (whitespace is skipped).
bool Base64Decode(std::string_view text, std::string& raw);
// Cryptographically random bytes; aborts the request (empty result) when
// the system has none to give.
std::string RandomBytes(size_t count);
std::string RandomUuid();  // "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx"

}  // namespace vistel
