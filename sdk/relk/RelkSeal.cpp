/*
 * Encrypts a short secret to the holder of an X25519 private key and decrypts it again. SealSecret
 * makes a key pair for that one call, turns the shared secret into an AES key, encrypts, and
 * writes its public key, the IV, the tag and the ciphertext in that order. ServerKey::Open cuts
 * the same layout apart and derives the same key from the other side. Layout and derivation must
 * therefore change on both sides together.
 */
#include "sdk/relk/RelkSeal.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <vector>

namespace kavo::relk {
namespace {

// These add up to kSealedOverhead (60): Open checks sizes against that constant but cuts the
// message by these.
constexpr size_t kKeySize = 32, kIvSize = 12, kTagSize = 16;

std::string RawPublic(EVP_PKEY* key) {
  std::string out(kKeySize, '\0');
  size_t len = out.size();
  if (EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char*>(out.data()), &len) != 1 || len != kKeySize)
    return {};
  return out;
}

EVP_PKEY* NewKey() {
  EVP_PKEY* key = nullptr;
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_X25519, nullptr);
  // A failed step leaves key null, which is how callers see the failure; a key returned is theirs
  // to free.
  if (ctx && EVP_PKEY_keygen_init(ctx) == 1) EVP_PKEY_keygen(ctx, &key);
  EVP_PKEY_CTX_free(ctx);
  return key;
}

// SHA-256 over the shared secret and both public keys: the AES key.
bool DeriveKey(EVP_PKEY* own, const std::string& peerPublic, const std::string& serverPub, const std::string& clientPub,
               unsigned char out[kKeySize]) {
  if (peerPublic.size() != kKeySize) return false;
  EVP_PKEY* peer = EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr,
                                               reinterpret_cast<const unsigned char*>(peerPublic.data()), kKeySize);
  if (!peer) return false;
  bool ok = false;
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(own, nullptr);
  unsigned char shared[kKeySize];
  size_t len = sizeof shared;
  if (ctx && EVP_PKEY_derive_init(ctx) == 1 && EVP_PKEY_derive_set_peer(ctx, peer) == 1 &&
      EVP_PKEY_derive(ctx, shared, &len) == 1 && len == kKeySize) {
    std::string material(reinterpret_cast<char*>(shared), len);
    // The server's key comes first whichever side runs this; an own-then-peer order would give the
    // two sides different AES keys.
    material += serverPub;
    material += clientPub;
    SHA256(reinterpret_cast<const unsigned char*>(material.data()), material.size(), out);
    ok = true;
  }
  EVP_PKEY_CTX_free(ctx);
  EVP_PKEY_free(peer);
  return ok;
}

bool Gcm(bool encrypt, const unsigned char* key, const unsigned char* iv, const unsigned char* in, size_t length,
         unsigned char* out, unsigned char* tag) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  if (!ctx) return false;
  int n = 0, final = 0;
  bool ok = (encrypt ? EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key, iv)
                     : EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key, iv)) == 1;
  if (ok && encrypt) {
    ok = EVP_EncryptUpdate(ctx, out, &n, in, static_cast<int>(length)) == 1 &&
         EVP_EncryptFinal_ex(ctx, out + n, &final) == 1 &&
         EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, kTagSize, tag) == 1;
  } else if (ok) {
    // The tag must be in place before the final call, which does the comparison. Until that
    // succeeds, what stands in out is unverified plaintext.
    ok = EVP_DecryptUpdate(ctx, out, &n, in, static_cast<int>(length)) == 1 &&
         EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, kTagSize, tag) == 1 &&
         EVP_DecryptFinal_ex(ctx, out + n, &final) == 1;
  }
  EVP_CIPHER_CTX_free(ctx);
  return ok;
}

}  // namespace

ServerKey::ServerKey() {
  m_key = NewKey();
  if (m_key) m_public = RawPublic(m_key);
  if (m_public.empty()) {
    EVP_PKEY_free(m_key);
    m_key = nullptr;
  }
}

ServerKey::~ServerKey() { EVP_PKEY_free(m_key); }

bool ServerKey::Open(const std::string& sealed, std::string& secret) const {
  // Accepts 60 bytes (an empty secret) to 316. The lower bound also keeps the cuts below inside
  // the string and the subtraction for length from wrapping.
  if (!m_key || sealed.size() < kSealedOverhead || sealed.size() > kSealedOverhead + kMaxSealedSecret) return false;
  const std::string clientPub = sealed.substr(0, kKeySize);
  unsigned char key[kKeySize];
  if (!DeriveKey(m_key, clientPub, m_public, clientPub, key)) return false;
  const auto* iv = reinterpret_cast<const unsigned char*>(sealed.data() + kKeySize);
  std::string tag = sealed.substr(kKeySize + kIvSize, kTagSize);
  const size_t length = sealed.size() - kSealedOverhead;
  // The spare 16 bytes give data() real storage even when the secret is empty.
  std::vector<unsigned char> plain(length + 16);
  if (!Gcm(false, key, iv, reinterpret_cast<const unsigned char*>(sealed.data() + kSealedOverhead), length,
           plain.data(), reinterpret_cast<unsigned char*>(tag.data())))
    return false;
  secret.assign(reinterpret_cast<char*>(plain.data()), length);
  return true;
}

bool SealSecret(const std::string& serverPublic, const std::string& secret, std::string& sealed) {
  if (secret.size() > kMaxSealedSecret) return false;
  EVP_PKEY* own = NewKey();
  if (!own) return false;
  const std::string clientPub = RawPublic(own);
  unsigned char key[kKeySize], iv[kIvSize], tag[kTagSize];
  std::vector<unsigned char> cipher(secret.size() + 16);
  // serverPublic goes in twice, as the peer to agree with and as the server's part of the hash;
  // one that is not 32 bytes fails here.
  bool ok = !clientPub.empty() && DeriveKey(own, serverPublic, serverPublic, clientPub, key) &&
            RAND_bytes(iv, kIvSize) == 1 &&
            Gcm(true, key, iv, reinterpret_cast<const unsigned char*>(secret.data()), secret.size(), cipher.data(),
                tag);
  EVP_PKEY_free(own);
  if (!ok) return false;
  sealed = clientPub;
  sealed.append(reinterpret_cast<char*>(iv), kIvSize);
  sealed.append(reinterpret_cast<char*>(tag), kTagSize);
  sealed.append(reinterpret_cast<char*>(cipher.data()), secret.size());
  return true;
}

}  // namespace kavo::relk
