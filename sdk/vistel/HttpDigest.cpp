/*
 * Reads a server's Digest challenge and builds the Authorization value that answers it.
 * ParseDigestChallenge splits the header through ParseDigestParams and accepts only what the rest
 * can compute; BuildDigestAuthorization then has DigestResponse hash the credentials and writes
 * the result with the values that went into it. No state is kept, so the caller supplies cnonce
 * and nc.
 */
#include "HttpDigest.h"

#include <strings.h>
#include <cctype>

#include "Crypto.h"
#include "core/SecretMemory.h"

namespace vistel {

bool ParseDigestParams(std::string_view header, std::map<std::string, std::string>& params) {
  size_t p = 0;
  while (p < header.size() && header[p] == ' ') ++p;
  if (header.size() - p < 6 || strncasecmp(header.data() + p, "Digest", 6) != 0) return false;
  p += 6;
  // The scheme must end here: "DigestX" is refused, a bare "Digest" passes with no parameters.
  if (p < header.size() && header[p] != ' ') return false;
  // Cleared only once the scheme fits, so a refused header leaves the caller's map alone.
  params.clear();
  while (p < header.size()) {
    while (p < header.size() && (header[p] == ' ' || header[p] == ',')) ++p;
    size_t eq = header.find('=', p);
    if (eq == std::string_view::npos) break;
    std::string key;
    for (size_t i = p; i < eq; ++i)
      if (header[i] != ' ') key.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(header[i]))));
    p = eq + 1;
    while (p < header.size() && header[p] == ' ') ++p;
    std::string value;
    // A quoted value may hold commas: realm="a,b" yields a,b, while an unquoted one ends at the
    // first comma. A backslash is dropped and the character after it kept, even a quote.
    if (p < header.size() && header[p] == '"') {
      ++p;
      while (p < header.size() && header[p] != '"') {
        if (header[p] == '\\' && p + 1 < header.size()) ++p;
        value.push_back(header[p++]);
      }
      // Without a closing quote this steps one past the end, which the p < size tests turn into a
      // normal finish.
      ++p;
    } else {
      while (p < header.size() && header[p] != ',') value.push_back(header[p++]);
      while (!value.empty() && value.back() == ' ') value.pop_back();
    }
    // A repeated key keeps its last value.
    if (!key.empty()) params[key] = value;
  }
  return true;
}

bool ParseDigestChallenge(std::string_view header, DigestChallenge& out) {
  std::map<std::string, std::string> params;
  // operator[] adds a missing key as empty, so an absent nonce is refused like an empty one.
  if (!ParseDigestParams(header, params) || params["nonce"].empty()) return false;
  DigestChallenge c;
  c.realm = params["realm"];
  c.nonce = params["nonce"];
  c.opaque = params["opaque"];
  c.algorithm = params["algorithm"];
  if (!c.algorithm.empty() && strcasecmp(c.algorithm.c_str(), "MD5") != 0) return false;
  // "auth,auth-int": take auth when offered.
  std::string qop = params["qop"];
  for (size_t p = 0; p < qop.size();) {
    size_t e = qop.find(',', p);
    std::string item = qop.substr(p, e == std::string::npos ? std::string::npos : e - p);
    while (!item.empty() && item.front() == ' ') item.erase(0, 1);
    while (!item.empty() && item.back() == ' ') item.pop_back();
    if (item == "auth") c.qop = "auth";
    if (e == std::string::npos) break;
    p = e + 1;
  }
  // A qop was offered but without plain "auth", as in "auth-int" alone, so no matching response
  // could be built.
  if (!qop.empty() && c.qop.empty()) return false;
  out = c;
  return true;
}

std::string DigestResponse(const std::string& user, const std::string& realm, std::string_view password,
                           const std::string& method, const std::string& uri, const std::string& nonce,
                           const std::string& nc, const std::string& cnonce, const std::string& qop) {
  std::string joined = user + ":" + realm + ":";
  joined.append(password);
  std::string ha1 = Md5Hex(joined);
  kavo::WipeString(joined);  // it held the password
  std::string ha2 = Md5Hex(method + ":" + uri);
  // Without qop the hash leaves out nc and cnonce, and BuildDigestAuthorization leaves them out of
  // the header too.
  if (qop.empty()) return Md5Hex(ha1 + ":" + nonce + ":" + ha2);
  return Md5Hex(ha1 + ":" + nonce + ":" + nc + ":" + cnonce + ":" + qop + ":" + ha2);
}

namespace {
std::string Quoted(const std::string& v) {
  std::string out = "\"";
  for (char c : v) {
    // Undoes what ParseDigestParams did, so a realm with a quote in it goes back in its escaped
    // form.
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + "\"";
}
}  // namespace

std::string BuildDigestAuthorization(const DigestChallenge& c, const std::string& user, std::string_view password,
                                     const std::string& method, const std::string& uri, const std::string& cnonce,
                                     const std::string& nc) {
  // The hash must use the same nonce, nc, cnonce and uri that are written below, since the server
  // recomputes it from them.
  std::string response = DigestResponse(user, c.realm, password, method, uri, c.nonce, nc, cnonce, c.qop);
  std::string out = "Digest username=" + Quoted(user) + ", realm=" + Quoted(c.realm) + ", nonce=" + Quoted(c.nonce) +
                    ", uri=" + Quoted(uri) + ", response=" + Quoted(response);
  if (!c.algorithm.empty()) out += ", algorithm=" + c.algorithm;
  if (!c.opaque.empty()) out += ", opaque=" + Quoted(c.opaque);
  // qop and nc go unquoted, as the Digest syntax wants, while cnonce is quoted.
  if (!c.qop.empty()) out += ", qop=" + c.qop + ", nc=" + nc + ", cnonce=" + Quoted(cnonce);
  return out;
}

}  // namespace vistel
