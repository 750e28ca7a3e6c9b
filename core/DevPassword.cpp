/*
 * Turns a device password into its stored text and back. Both directions fetch the file key
 * through Key, derive an encryption key from it and run AES-256-GCM in Gcm; protecting also
 * computes the nonce, which is then stored in front of the ciphertext for decryption to use. Only
 * protecting may create a key file. One mutex covers the cached key and the reading, replacing and
 * creating of its file.
 */
#include "core/DevPassword.h"

#include <fcntl.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <initializer_list>
#include <mutex>
#include <vector>

#include "core/AppUtils.h"
#include "core/CBase64.h"
#include "core/SafeFile.h"

namespace {

const char kPrefix[] = "ENC1:";
constexpr size_t kKeySize = 32, kNonceSize = 12, kTagSize = 16;

std::mutex g_keyMutex;

using kavo::SecretString;

SecretString ReadKeyFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  // One byte more than a key: a longer file gives n = 33 and is refused instead of being cut to
  // its first 32 bytes.
  char buf[kKeySize + 1];
  ssize_t n = read(fd, buf, sizeof buf);
  struct stat st;
  // The key is for this account only, whatever mode it was left with.
  if (fstat(fd, &st) == 0 && (st.st_mode & 077)) fchmod(fd, 0600);
  close(fd);
  SecretString key = n == static_cast<ssize_t>(kKeySize) ? SecretString(std::string_view(buf, kKeySize))
                                                         : SecretString();
  kavo::WipeBytes(buf, sizeof buf);
  return key;
}

// A new random key, published only when complete and only when no other
// writer got there first.
SecretString CreateKeyFile(const std::string& path) {
  unsigned char key[kKeySize];
  if (RAND_bytes(key, sizeof key) != 1) return {};
  CreateDirectoryTree(path.substr(0, path.rfind('/') + 1));
  // The temporary file sits beside the final one, so the rename stays within one directory.
  std::string temp = path + ".new-XXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) return {};
  // The bytes are flushed before the rename, so a crash does not leave the final name on a
  // half-written key.
  bool ok = fchmod(fd, 0600) == 0 && write(fd, key, sizeof key) == static_cast<ssize_t>(sizeof key) && fsync(fd) == 0;
  close(fd);
  if (ok && !kavo::RenameNoReplace(temp, path)) ok = false;
  // Runs whether or not the key was published, so no temporary key file stays behind.
  unlink(temp.c_str());
  // When another process published its key first, that key is read and used, so both encrypt under
  // the same one. An empty result means no key could be had.
  SecretString made = ok ? SecretString(std::string_view(reinterpret_cast<char*>(key), sizeof key)) : ReadKeyFile(path);
  kavo::WipeBytes(key, sizeof key);
  return made;
}

// The key file as last read, so a list of devices costs one read.
struct CachedKey {
  std::string path;
  SecretString key;
  dev_t dev = 0;
  ino_t ino = 0;
  timespec mtime{};
};
CachedKey g_cached;

// A replaced file shows another inode and a rewritten one another modification time; either makes
// Key read it again.
bool SameFile(const CachedKey& c, const std::string& path, const struct stat& st) {
  return c.path == path && c.dev == st.st_dev && c.ino == st.st_ino && c.mtime.tv_sec == st.st_mtim.tv_sec &&
         c.mtime.tv_nsec == st.st_mtim.tv_nsec;
}

SecretString Key(bool create) {
  std::lock_guard<std::mutex> lock(g_keyMutex);
  const std::string path = DevPasswordKeyPath();
  struct stat st;
  // The file must still exist for the cached key to count, so deleting it takes effect at the next
  // call.
  if (stat(path.c_str(), &st) == 0 && !g_cached.key.empty() && SameFile(g_cached, path, st)) return g_cached.key;
  SecretString key = ReadKeyFile(path);
  if (key.empty() && create) {
    struct stat st;
    // A damaged key cannot decrypt anything: keep it for inspection, start anew.
    if (stat(path.c_str(), &st) == 0) kavo::MoveAside(path);
    key = CreateKeyFile(path);
  }
  // Emptied first: if the read or the stat fails, no old key stays cached and the next call tries
  // again.
  g_cached = CachedKey{};
  if (!key.empty() && stat(path.c_str(), &st) == 0) g_cached = CachedKey{path, key, st.st_dev, st.st_ino, st.st_mtim};
  return key;
}

// HMAC-SHA256 of the parts, fed one after the other (no joined copy of a
// password is made).
void Hmac(std::string_view key, std::initializer_list<std::string_view> parts, unsigned char (&out)[32]) {
  EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  EVP_MAC_CTX* ctx = mac ? EVP_MAC_CTX_new(mac) : nullptr;
  char digest[] = "SHA256";
  // Length 0 lets OpenSSL measure the digest name itself.
  const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                               OSSL_PARAM_construct_end()};
  size_t len = 0;
  bool ok = ctx && EVP_MAC_init(ctx, reinterpret_cast<const unsigned char*>(key.data()), key.size(), params) == 1;
  for (std::string_view part : parts)
    ok = ok && EVP_MAC_update(ctx, reinterpret_cast<const unsigned char*>(part.data()), part.size()) == 1;
  if (!(ok && EVP_MAC_final(ctx, out, &len, sizeof out) == 1)) std::memset(out, 0, sizeof out);
  EVP_MAC_CTX_free(ctx);
  EVP_MAC_free(mac);
}

// Separate keys for encryption and nonce derivation, both from the file key.
SecretString DerivedKey(const SecretString& key, const char* purpose) {
  unsigned char out[32];
  Hmac(key, {purpose}, out);
  SecretString derived(std::string_view(reinterpret_cast<char*>(out), sizeof out));
  kavo::WipeBytes(out, sizeof out);
  return derived;
}
// This label is part of the stored format: with another one, passwords already saved could not be
// decrypted.
SecretString EncryptionKey(const SecretString& key) { return DerivedKey(key, "Kavo LoginPsw encryption"); }
// Used for protecting only; decryption takes the nonce from the stored bytes.
SecretString NonceKey(const SecretString& key) { return DerivedKey(key, "Kavo LoginPsw nonce"); }

// AES-256-GCM of in.size() bytes into out (as many bytes).
bool Gcm(bool encrypt, const SecretString& key, const unsigned char* nonce, std::string_view in, unsigned char* out,
         unsigned char* tag) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  if (!ctx) return false;
  int len = 0, fin = 0;
  auto* key8 = reinterpret_cast<const unsigned char*>(key.data());
  auto* in8 = reinterpret_cast<const unsigned char*>(in.data());
  bool ok;
  if (encrypt) {
    // GCM reads 12 nonce bytes by default, so only the start of the caller's 32-byte HMAC result
    // is used.
    ok = EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key8, nonce) == 1 &&
         EVP_EncryptUpdate(ctx, out, &len, in8, static_cast<int>(in.size())) == 1 &&
         EVP_EncryptFinal_ex(ctx, out + len, &fin) == 1 &&
         EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, kTagSize, tag) == 1;
  } else {
    // The tag has to be set before the final call, which compares it. A wrong key or a changed
    // byte fails there, when out has already been written, so callers must drop out on false.
    ok = EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key8, nonce) == 1 &&
         EVP_DecryptUpdate(ctx, out, &len, in8, static_cast<int>(in.size())) == 1 &&
         EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, kTagSize, tag) == 1 &&
         EVP_DecryptFinal_ex(ctx, out + len, &fin) == 1;
  }
  EVP_CIPHER_CTX_free(ctx);
  return ok;
}

}  // namespace

std::string DevPasswordKeyPath() { return GetAppPath() + "Config/.devkey"; }

bool IsProtectedDevPassword(const std::string& stored) { return stored.rfind(kPrefix, 0) == 0; }

bool ProtectDevPassword(std::string_view plain, const std::string& context, std::string& stored) {
  // Handled before Key, so saving a device without a password creates no key file.
  if (plain.empty()) {
    stored.clear();
    return true;
  }
  SecretString key = Key(true);
  if (key.empty()) return false;
  unsigned char nonce[32];
  // The zero byte marks where the device id ends: without it, id "ab" with password "c" and id "a"
  // with "bc" would give the same nonce.
  Hmac(NonceKey(key), {context, std::string_view("\0", 1), plain}, nonce);
  std::string cipher(plain.size(), '\0');
  unsigned char tag[kTagSize];
  if (!Gcm(true, EncryptionKey(key), nonce, plain, reinterpret_cast<unsigned char*>(cipher.data()), tag)) return false;
  // An 8-byte password makes 12 + 8 + 16 = 36 bytes before Base64.
  stored = kPrefix + CBase64::Encode(std::string(reinterpret_cast<char*>(nonce), kNonceSize) + cipher +
                                     std::string(reinterpret_cast<char*>(tag), kTagSize));
  return true;
}

bool UnprotectDevPassword(const std::string& stored, SecretString& plain) {
  if (!IsProtectedDevPassword(stored)) {
    plain.assign(stored);
    return true;
  }
  const std::string encoded = stored.substr(std::strlen(kPrefix));  // stored may be plain itself
  plain.clear();
  std::string bytes;
  // 28 bytes, nonce plus tag, is the least a protected value can hold; the check also keeps the
  // subtraction below from wrapping.
  if (!CBase64::Decode(encoded, bytes) || bytes.size() < kNonceSize + kTagSize) return false;
  // No key is created here, since a new one could not open an old value.
  SecretString key = Key(false);
  if (key.empty()) return false;
  // Of 36 decoded bytes this takes the 8 from offset 12, leaving the last 16 for the tag.
  const std::string_view cipher = std::string_view(bytes).substr(kNonceSize, bytes.size() - kNonceSize - kTagSize);
  unsigned char tag[kTagSize];
  std::memcpy(tag, bytes.data() + bytes.size() - kTagSize, kTagSize);
  std::vector<char, kavo::SecretAllocator<char>> out(cipher.size());
  if (!Gcm(false, EncryptionKey(key), reinterpret_cast<const unsigned char*>(bytes.data()), cipher,
           reinterpret_cast<unsigned char*>(out.data()), tag))
    return false;
  // Reached only after the tag matched; on failure plain stays empty and the decrypted bytes go no
  // further than out.
  plain.assign(std::string_view(out.data(), out.size()));
  return true;
}
