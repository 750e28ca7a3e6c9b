/*
 * Keeps one public key pin per host and port in a text file and computes such a pin from a PEM
 * certificate. Lookups and updates share one mutex, and both open the store anew by its path.
 */
#include "TlsPins.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <mutex>

#include "Crypto.h"
#include "core/PinStore.h"
#include "sys/AppPaths.h"

namespace vistel {
namespace {

std::mutex g_mutex;  // one writer of the file at a time

// The data folder's store (tests move the folder, so it is named each time).
kavo::PinStore Pins() { return kavo::PinStore(kavo::DataPath("Config/OnvifTlsPins.txt")); }

}  // namespace

std::string TlsPinOf(const std::string& hostPort) {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::string pin = Pins().Lookup(hostPort);
  // An entry without the "sha256//" start counts as no pin at all.
  return pin.rfind("sha256//", 0) == 0 ? pin : std::string();
}

bool RememberTlsPin(const std::string& hostPort, const std::string& pin) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return Pins().Check(hostPort, pin) != kavo::PinStore::kUnusable;
}

// Hashes the public key, not the whole certificate, so a certificate renewed with the same key
// keeps its pin.
std::string TlsPinOfPem(const std::string& pem) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  if (!bio) return {};
  X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  if (!cert) return {};
  // A null pointer makes i2d_X509_PUBKEY allocate the buffer, which is why OPENSSL_free must
  // follow.
  unsigned char* der = nullptr;
  const int len = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(cert), &der);
  X509_free(cert);
  if (len <= 0) return {};
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digestLen = 0;
  const bool ok = EVP_Digest(der, static_cast<size_t>(len), digest, &digestLen, EVP_sha256(), nullptr) == 1;
  OPENSSL_free(der);
  if (!ok) return {};
  // The 32 digest bytes become 44 Base64 characters, so a pin is 52 characters long.
  return "sha256//" + Base64Encode(std::string_view(reinterpret_cast<char*>(digest), digestLen));
}

}  // namespace vistel
