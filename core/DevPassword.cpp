#include "core/DevPassword.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <mutex>

#include "core/AppUtils.h"
#include "core/CBase64.h"
#include "core/SafeFile.h"

namespace {

const char kPrefix[] = "ENC1:";
constexpr size_t kKeySize = 32, kNonceSize = 12, kTagSize = 16;

std::mutex g_keyMutex;

std::string ReadKeyFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  char buf[kKeySize + 1];
  ssize_t n = read(fd, buf, sizeof buf);
  struct stat st;
  // The key is for this account only, whatever mode it was left with.
  if (fstat(fd, &st) == 0 && (st.st_mode & 077)) fchmod(fd, 0600);
  close(fd);
  return n == static_cast<ssize_t>(kKeySize) ? std::string(buf, kKeySize) : std::string();
}

// A new random key, published only when complete and only when no other
// writer got there first.
std::string CreateKeyFile(const std::string& path) {
  unsigned char key[kKeySize];
  if (RAND_bytes(key, sizeof key) != 1) return {};
  CreateDirectoryTree(path.substr(0, path.rfind('/') + 1));
  std::string temp = path + ".new-XXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) return {};
  bool ok = fchmod(fd, 0600) == 0 && write(fd, key, sizeof key) == static_cast<ssize_t>(sizeof key) && fsync(fd) == 0;
  close(fd);
  if (ok && !kavo::RenameNoReplace(temp, path)) ok = false;
  unlink(temp.c_str());
  return ok ? std::string(reinterpret_cast<char*>(key), sizeof key) : ReadKeyFile(path);
}

// The key file as last read, so a list of devices costs one read.
struct CachedKey {
  std::string path, key;
  dev_t dev = 0;
  ino_t ino = 0;
  timespec mtime{};
};
CachedKey g_cached;

bool SameFile(const CachedKey& c, const std::string& path, const struct stat& st) {
  return c.path == path && c.dev == st.st_dev && c.ino == st.st_ino && c.mtime.tv_sec == st.st_mtim.tv_sec &&
         c.mtime.tv_nsec == st.st_mtim.tv_nsec;
}

std::string Key(bool create) {
  std::lock_guard<std::mutex> lock(g_keyMutex);
  const std::string path = DevPasswordKeyPath();
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && !g_cached.key.empty() && SameFile(g_cached, path, st)) return g_cached.key;
  std::string key = ReadKeyFile(path);
  if (key.empty() && create) {
    struct stat st;
    // A damaged key cannot decrypt anything: keep it for inspection, start anew.
    if (stat(path.c_str(), &st) == 0) kavo::MoveAside(path);
    key = CreateKeyFile(path);
  }
  g_cached = CachedKey{};
  if (!key.empty() && stat(path.c_str(), &st) == 0) g_cached = CachedKey{path, key, st.st_dev, st.st_ino, st.st_mtim};
  return key;
}

std::string Hmac(const std::string& key, const std::string& data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
       data.size(), out, &len);
  return std::string(reinterpret_cast<char*>(out), len);
}

// Separate keys for encryption and nonce derivation, both from the file key.
std::string EncryptionKey(const std::string& key) { return Hmac(key, "Kavo LoginPsw encryption"); }
std::string NonceKey(const std::string& key) { return Hmac(key, "Kavo LoginPsw nonce"); }

bool Gcm(bool encrypt, const std::string& key, const unsigned char* nonce, const std::string& in, std::string& out,
         unsigned char* tag) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  if (!ctx) return false;
  out.assign(in.size(), '\0');
  int len = 0, fin = 0;
  auto* key8 = reinterpret_cast<const unsigned char*>(key.data());
  auto* in8 = reinterpret_cast<const unsigned char*>(in.data());
  auto* out8 = reinterpret_cast<unsigned char*>(out.data());
  bool ok;
  if (encrypt) {
    ok = EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key8, nonce) == 1 &&
         EVP_EncryptUpdate(ctx, out8, &len, in8, static_cast<int>(in.size())) == 1 &&
         EVP_EncryptFinal_ex(ctx, out8 + len, &fin) == 1 &&
         EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, kTagSize, tag) == 1;
  } else {
    ok = EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key8, nonce) == 1 &&
         EVP_DecryptUpdate(ctx, out8, &len, in8, static_cast<int>(in.size())) == 1 &&
         EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, kTagSize, tag) == 1 &&
         EVP_DecryptFinal_ex(ctx, out8 + len, &fin) == 1;
  }
  EVP_CIPHER_CTX_free(ctx);
  return ok;
}

}  // namespace

std::string DevPasswordKeyPath() { return GetAppPath() + "Config/.devkey"; }

bool IsProtectedDevPassword(const std::string& stored) { return stored.rfind(kPrefix, 0) == 0; }

bool ProtectDevPassword(const std::string& plain, const std::string& context, std::string& stored) {
  if (plain.empty()) {
    stored.clear();
    return true;
  }
  std::string key = Key(true);
  if (key.empty()) return false;
  std::string nonce = Hmac(NonceKey(key), context + '\0' + plain).substr(0, kNonceSize);
  std::string cipher;
  unsigned char tag[kTagSize];
  if (!Gcm(true, EncryptionKey(key), reinterpret_cast<const unsigned char*>(nonce.data()), plain, cipher, tag))
    return false;
  stored = kPrefix + CBase64::Encode(nonce + cipher + std::string(reinterpret_cast<char*>(tag), kTagSize));
  return true;
}

bool UnprotectDevPassword(const std::string& stored, std::string& plain) {
  if (!IsProtectedDevPassword(stored)) {
    plain = stored;
    return true;
  }
  const std::string encoded = stored.substr(std::strlen(kPrefix));  // stored may be plain itself
  plain.clear();
  std::string bytes;
  if (!CBase64::Decode(encoded, bytes) || bytes.size() < kNonceSize + kTagSize) return false;
  std::string key = Key(false);
  if (key.empty()) return false;
  std::string cipher = bytes.substr(kNonceSize, bytes.size() - kNonceSize - kTagSize);
  unsigned char tag[kTagSize];
  std::memcpy(tag, bytes.data() + bytes.size() - kTagSize, kTagSize);
  std::string out;
  if (!Gcm(false, EncryptionKey(key), reinterpret_cast<const unsigned char*>(bytes.data()), cipher, out, tag))
    return false;
  plain = out;
  return true;
}
