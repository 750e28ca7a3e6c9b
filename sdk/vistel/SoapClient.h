#pragma once
// One SOAP call to one service address: the envelope with a fresh
// UsernameToken, the POST, and the HTTP Digest retry for devices that
// answer 401. Credentials are UTF-8 and never logged.
#include <string>

#include "HttpClient.h"
#include "OnvifRequests.h"
#include "core/SecretMemory.h"

namespace vistel {

// The password lives in memory that core dumps leave out.
struct Credentials {
  std::string user;
  kavo::SecretString password;
};

class CSoapClient {
 public:
  CSoapClient(std::string url, Credentials credentials, int clockOffset = 0, HttpLimits limits = {}, int cancelFd = -1);

  // kOvfOk with the reply text (a success, or a fault the device sent with
  // an error status); kOvfAuth for a final 401; kOvfHttp for other statuses;
  // the transport's results otherwise.
  int Call(const SoapRequest& request, std::string& reply);

  // Set once a call needed HTTP Digest.
  bool usedHttpDigest() const { return usedDigest_; }
  void setClockOffset(int seconds) { clockOffset_ = seconds; }
  const std::string& url() const { return url_; }

 private:
  int Post(const HttpUrl& url, const SoapRequest& request, const std::string& authorization, HttpMessage& response);

  std::string url_;
  Credentials cred_;
  int clockOffset_;
  HttpLimits limits_;
  int cancelFd_;
  bool usedDigest_ = false;
};

}  // namespace vistel
