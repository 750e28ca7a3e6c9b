#pragma once
// HTTP Digest access authentication (MD5, qop "auth" or none), for devices
// that refuse WS-Security and answer 401 with a Digest challenge.
#include <map>
#include <string>
#include <string_view>

namespace vistel {

// The parameters of a "Digest k=v, k="v", ..." header (keys lower case);
// false when the scheme is not Digest.
bool ParseDigestParams(std::string_view header, std::map<std::string, std::string>& params);

struct DigestChallenge {
  std::string realm, nonce, opaque, algorithm, qop;  // qop: "auth" when offered, else empty
};
bool ParseDigestChallenge(std::string_view header, DigestChallenge& out);

// The response hash: MD5(HA1:nonce[:nc:cnonce:qop]:HA2).
std::string DigestResponse(const std::string& user, const std::string& realm, std::string_view password,
                           const std::string& method, const std::string& uri, const std::string& nonce,
                           const std::string& nc, const std::string& cnonce, const std::string& qop);

// The Authorization header value, parameters in a fixed order.
std::string BuildDigestAuthorization(const DigestChallenge& challenge, const std::string& user,
                                     std::string_view password, const std::string& method, const std::string& uri,
                                     const std::string& cnonce, const std::string& nc);

}  // namespace vistel
