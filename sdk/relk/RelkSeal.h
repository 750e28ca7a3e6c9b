#pragma once
// The password digest never crosses the link readable: the server sends a
// one-time X25519 key in its hello, the client seals the digest with
// AES-256-GCM under the shared secret of that key and a one-time key of its
// own. A recorded login is useless on the next link, whose server key differs.
#include <memory>
#include <string>

struct evp_pkey_st;

namespace kavo::relk {

class ServerKey {
 public:
  ServerKey();  // a fresh key pair; Valid() false when the system has none
  ~ServerKey();
  ServerKey(const ServerKey&) = delete;
  ServerKey& operator=(const ServerKey&) = delete;
  bool Valid() const { return m_key != nullptr; }
  const std::string& PublicKey() const { return m_public; }  // 32 raw bytes
  // Opens what SealSecret made for this key; false when it was not.
  bool Open(const std::string& sealed, std::string& secret) const;

 private:
  ::evp_pkey_st* m_key = nullptr;
  std::string m_public;
};

// Seals `secret` (at most 256 bytes) for the holder of `serverPublic`.
bool SealSecret(const std::string& serverPublic, const std::string& secret, std::string& sealed);

constexpr size_t kSealedOverhead = 32 + 12 + 16;
constexpr size_t kMaxSealedSecret = 256;

}  // namespace kavo::relk
