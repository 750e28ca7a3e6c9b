#pragma once
// The public keys of the HTTPS cameras, pinned at first contact: cameras
// carry self-signed certificates that no authority vouches for, so the key
// a camera showed first is the one it must keep showing (as SSH does with
// host keys). The pins live in Config/OnvifTlsPins.txt under the data
// folder, one "host:port sha256//<base64>" per line; removing a line lets
// a camera with a new certificate be trusted again.
#include <string>

namespace vistel {

// The pin of host:port ("sha256//..."), empty when none is known.
std::string TlsPinOf(const std::string& hostPort);
// Records the pin of a first contact; false when the file cannot be written
// (the pin then holds for this run only).
bool RememberTlsPin(const std::string& hostPort, const std::string& pin);
// The pin of a certificate in PEM form, empty when it cannot be read.
std::string TlsPinOfPem(const std::string& pem);

}  // namespace vistel
