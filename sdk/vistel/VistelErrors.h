#pragma once
// Results of the OVF_ functions and of the layers beneath them.
namespace vistel {

enum : int {
  kOvfOk = 0,
  kOvfBadArgs = -1,    // a missing or malformed argument, an unusable address
  kOvfConnect = -2,    // no connection, or no complete answer in time
  kOvfHttp = -3,       // an HTTP status other than success
  kOvfFault = -4,      // a SOAP fault other than refused credentials
  kOvfParse = -5,      // an answer that is not the expected SOAP reply, or too large
  kOvfCancelled = -6,  // the caller stopped the exchange (subscription ended)
  kOvfAuth = -99,      // the device answered and refused the credentials
};

}  // namespace vistel
