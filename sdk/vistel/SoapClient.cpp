/*
 * Sends one SOAP request per Call as an HTTP POST and turns the outcome into a kOvf result. Call
 * parses the stored address, Post builds and sends the message, and a 401 with a readable Digest
 * challenge leads to one second Post. A fault sent with status 400 or 500 still counts as a reply,
 * so the caller must look for faults in the text.
 */
#include "SoapClient.h"

#include "Crypto.h"
#include "HttpDigest.h"
#include "VistelErrors.h"
#include "WsSecurity.h"
#include "sys/SysLog.h"

namespace vistel {

CSoapClient::CSoapClient(std::string url, Credentials credentials, int clockOffset, HttpLimits limits, int cancelFd)
    : url_(std::move(url)),
      cred_(std::move(credentials)),
      clockOffset_(clockOffset),
      limits_(limits),
      cancelFd_(cancelFd) {}

int CSoapClient::Post(const HttpUrl& url, const SoapRequest& request, const std::string& authorization,
                      HttpMessage& response) {
  std::string security;
  // An empty user name means an anonymous call: no security header here and no Digest retry in
  // Call.
  if (!cred_.user.empty()) {
    security = MakeUsernameToken(cred_.user, cred_.password, clockOffset_);
    if (security.empty()) return kOvfBadArgs;  // no randomness for the nonce
  }
  HttpRequest post;
  post.headers = {{"Content-Type", SoapContentType(request.action)}};
  if (!authorization.empty()) post.headers.emplace_back("Authorization", authorization);
  post.headers.emplace_back("Connection", "close");
  post.body = BuildEnvelope(security, request);
  return HttpExchange(url, post, limits_, cancelFd_, response);
}

int CSoapClient::Call(const SoapRequest& request, std::string& reply) {
  HttpUrl url;
  if (!ParseHttpUrl(url_, url)) return kOvfBadArgs;
  HttpMessage response;
  int r = Post(url, request, {}, response);
  DigestChallenge challenge;
  if (r == kOvfOk && response.status == 401 && !cred_.user.empty() &&
      ParseDigestChallenge(response.Header("WWW-Authenticate"), challenge)) {
    // The count stays at 1 because each challenge is answered by this one request, with a new
    // client nonce.
    std::string auth = BuildDigestAuthorization(challenge, cred_.user, cred_.password, "POST", url.path,
                                                Base64Encode(RandomBytes(12)), "00000001");
    response = HttpMessage();
    // Going through Post again gives the second envelope its own UsernameToken instead of
    // repeating the first.
    r = Post(url, request, auth, response);
    if (r == kOvfOk && response.status != 401) usedDigest_ = true;
  }
  // An action ending in "/GetProfiles" is logged as "GetProfiles"; without a slash, npos + 1 wraps
  // to 0 and the whole text stays.
  std::string action = request.action.substr(request.action.rfind('/') + 1);
  if (r != kOvfOk) {
    kavo::SysLog(3, "Vistel: %s to %s failed (%d)", action.c_str(), url_.c_str(), r);
    return r;
  }
  if (response.status == 401) {
    kavo::SysLog(3, "Vistel: %s to %s: credentials refused", action.c_str(), url_.c_str());
    return kOvfAuth;
  }
  bool soapError = (response.status == 400 || response.status == 500) &&
                   response.body.find("Fault") != std::string::npos;
  if ((response.status < 200 || response.status > 299) && !soapError) {
    kavo::SysLog(3, "Vistel: %s to %s: HTTP %d", action.c_str(), url_.c_str(), response.status);
    return kOvfHttp;
  }
  // Reached only on success, so reply keeps its old text after a failure.
  reply = std::move(response.body);
  return kOvfOk;
}

}  // namespace vistel
