#include "TlsPins.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "Crypto.h"
#include "core/SafeFile.h"
#include "sys/AppPaths.h"

namespace vistel {
namespace {

std::mutex g_mutex;
std::map<std::string, std::string> g_pins;  // host:port -> pin, of this run and the file
std::string g_loadedFrom;                   // the file g_pins was read from

std::string PinFile() { return kavo::DataPath("Config/OnvifTlsPins.txt"); }

// Reads the file once per data folder (tests move the folder).
void LoadLocked() {
  const std::string path = PinFile();
  if (g_loadedFrom == path) return;
  g_loadedFrom = path;
  g_pins.clear();
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line) && g_pins.size() < 100000) {
    std::istringstream fields(line);
    std::string hostPort, pin;
    if (fields >> hostPort >> pin && pin.rfind("sha256//", 0) == 0) g_pins[hostPort] = pin;
  }
}

}  // namespace

std::string TlsPinOf(const std::string& hostPort) {
  std::lock_guard<std::mutex> lock(g_mutex);
  LoadLocked();
  auto it = g_pins.find(hostPort);
  return it == g_pins.end() ? std::string() : it->second;
}

bool RememberTlsPin(const std::string& hostPort, const std::string& pin) {
  std::lock_guard<std::mutex> lock(g_mutex);
  LoadLocked();
  g_pins[hostPort] = pin;
  std::string text;
  for (const auto& [key, value] : g_pins) text += key + " " + value + "\n";
  mkdir(kavo::DataPath("Config").c_str(), 0755);
  return kavo::WriteFileAtomically(PinFile(), text, 0600, false);
}

std::string TlsPinOfPem(const std::string& pem) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  if (!bio) return {};
  X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  if (!cert) return {};
  unsigned char* der = nullptr;
  const int len = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(cert), &der);
  X509_free(cert);
  if (len <= 0) return {};
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digestLen = 0;
  const bool ok = EVP_Digest(der, static_cast<size_t>(len), digest, &digestLen, EVP_sha256(), nullptr) == 1;
  OPENSSL_free(der);
  if (!ok) return {};
  return "sha256//" + Base64Encode(std::string_view(reinterpret_cast<char*>(digest), digestLen));
}

}  // namespace vistel
