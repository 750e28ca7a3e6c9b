#include "sdk/mirtel/MirtelTls.h"

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include <sys/socket.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "core/AppUtils.h"
#include "core/SafeFile.h"
#include "sdk/mirtel/MirtelWire.h"
#include "sys/SysLog.h"

namespace mirtel {
namespace {

constexpr char kExporterLabel[] = "EXPORTER-kavo-device-login";

std::string LastError() {
  unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return "TLS error";
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return text;
}

struct BioFree {
  void operator()(BIO* b) const { BIO_free(b); }
};
using BioPtr = std::unique_ptr<BIO, BioFree>;

std::string BioText(BIO* bio) {
  char* data = nullptr;
  long n = BIO_get_mem_data(bio, &data);
  return n > 0 ? std::string(data, static_cast<size_t>(n)) : std::string();
}

std::string ReadSmallFile(const std::string& path, size_t limit) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::string out(limit + 1, '\0');
  in.read(out.data(), static_cast<std::streamsize>(out.size()));
  out.resize(static_cast<size_t>(in.gcount()));
  return out.size() > limit ? std::string() : out;
}

// A socket BIO that sends with MSG_NOSIGNAL: a peer that closed must give
// an error, never a SIGPIPE that ends the process.
int NoSignalWrite(BIO* bio, const char* data, int n) {
  int fd = static_cast<int>(reinterpret_cast<intptr_t>(BIO_get_data(bio)));
  BIO_clear_retry_flags(bio);
  ssize_t sent = ::send(fd, data, static_cast<size_t>(n), MSG_NOSIGNAL);
  if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) BIO_set_retry_write(bio);
  return static_cast<int>(sent);
}

int NoSignalRead(BIO* bio, char* data, int n) {
  int fd = static_cast<int>(reinterpret_cast<intptr_t>(BIO_get_data(bio)));
  BIO_clear_retry_flags(bio);
  ssize_t got = ::recv(fd, data, static_cast<size_t>(n), 0);
  if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) BIO_set_retry_read(bio);
  return static_cast<int>(got);
}

long NoSignalCtrl(BIO*, int cmd, long, void*) { return cmd == BIO_CTRL_FLUSH ? 1 : 0; }

int NoSignalCreate(BIO* bio) {
  BIO_set_init(bio, 1);
  return 1;
}

BIO_METHOD* NoSignalMethod() {
  static BIO_METHOD* method = [] {
    BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "socket without SIGPIPE");
    BIO_meth_set_write(m, NoSignalWrite);
    BIO_meth_set_read(m, NoSignalRead);
    BIO_meth_set_ctrl(m, NoSignalCtrl);
    BIO_meth_set_create(m, NoSignalCreate);
    return m;
  }();
  return method;
}

// Protocol names as the handshake carries them: each after its length
// byte. Empty when a name is empty or longer than 255 bytes.
std::string WireProtocols(const std::vector<std::string>& names) {
  std::string wire;
  for (const std::string& name : names) {
    if (name.empty() || name.size() > 255) return {};
    wire += static_cast<char>(name.size());
    wire += name;
  }
  return wire;
}

void FreeServerProtocols(void*, void* data, CRYPTO_EX_DATA*, int, long, void*) {
  delete static_cast<std::string*>(data);
}

int ServerProtocolsIndex() {
  static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, FreeServerProtocols);
  return index;
}

// The server's choice: the first protocol of its list that the client
// offers (OpenSSL checks the client's list is well formed).
int SelectProtocol(SSL* ssl, const unsigned char** out, unsigned char* outLen, const unsigned char* in,
                   unsigned int inLen, void*) {
  const auto* wire = static_cast<const std::string*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), ServerProtocolsIndex()));
  if (!wire) return SSL_TLSEXT_ERR_NOACK;
  unsigned char* chosen = nullptr;
  const int found = SSL_select_next_proto(&chosen, outLen, reinterpret_cast<const unsigned char*>(wire->data()),
                                          static_cast<unsigned>(wire->size()), in, inLen);
  if (found != OPENSSL_NPN_NEGOTIATED) return SSL_TLSEXT_ERR_NOACK;
  *out = chosen;
  return SSL_TLSEXT_ERR_OK;
}

}  // namespace

TlsIdentity MakeSelfSignedIdentity(const std::string& commonName) {
  TlsIdentity id;
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  bool ok = key && cert;
  if (ok) {
    X509_set_version(cert, 2);
    unsigned char serial[8];
    RAND_bytes(serial, sizeof serial);
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert));
    BN_free(bn);
    X509_gmtime_adj(X509_getm_notBefore(cert), -24 * 3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 20L * 365 * 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(commonName.c_str()),
                               -1, -1, 0);
    X509_set_issuer_name(cert, name);
    ok = X509_sign(cert, key, EVP_sha256()) > 0;
  }
  if (ok) {
    BioPtr certBio(BIO_new(BIO_s_mem())), keyBio(BIO_new(BIO_s_mem()));
    ok = PEM_write_bio_X509(certBio.get(), cert) == 1 &&
         PEM_write_bio_PrivateKey(keyBio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    if (ok) id = TlsIdentity{BioText(certBio.get()), BioText(keyBio.get())};
  }
  X509_free(cert);
  EVP_PKEY_free(key);
  return id;
}

TlsIdentity LoadOrMakeIdentity(const std::string& folder, const std::string& name) {
  std::string path = folder + (folder.empty() || folder.back() == '/' ? "" : "/") + name + ".pem";
  std::string text = ReadSmallFile(path, 64 * 1024);
  size_t split = text.find("-----BEGIN PRIVATE KEY-----");
  if (split != std::string::npos && split > 0) return TlsIdentity{text.substr(0, split), text.substr(split)};
  TlsIdentity id = MakeSelfSignedIdentity(name);
  CreateDirectoryTree(folder);
  if (!id.certPem.empty()) kavo::WriteFileAtomically(path, id.certPem + id.keyPem, 0600, false);
  return id;
}

SslCtxPtr NewClientContext(const std::string& protocol, PlaintextAfterRead plaintext) {
  SslCtxPtr ctx(SSL_CTX_new(TLS_client_method()));
  if (!ctx) return nullptr;
  // The record buffer keeps the last record decrypted in place otherwise.
  if (plaintext == kPlaintextWiped) SSL_CTX_set_options(ctx.get(), SSL_OP_CLEANSE_PLAINTEXT);
  SSL_CTX_set_min_proto_version(ctx.get(), TLS1_2_VERSION);
  SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_NONE, nullptr);  // pinned by the caller instead
  SSL_CTX_set_mode(ctx.get(), SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  if (!protocol.empty()) {
    const std::string wire = WireProtocols({protocol});
    // SSL_CTX_set_alpn_protos returns 0 on success.
    if (wire.empty() || SSL_CTX_set_alpn_protos(ctx.get(), reinterpret_cast<const unsigned char*>(wire.data()),
                                                static_cast<unsigned>(wire.size())) != 0)
      return nullptr;
  }
  return ctx;
}

SslCtxPtr NewServerContext(const TlsIdentity& identity, std::vector<std::string> protocols) {
  SslCtxPtr ctx(SSL_CTX_new(TLS_server_method()));
  if (!ctx) return nullptr;
  if (!protocols.empty()) {
    auto* wire = new std::string(WireProtocols(protocols));
    // The list lives as long as the context: freed with it.
    SSL_CTX_set_ex_data(ctx.get(), ServerProtocolsIndex(), wire);
    SSL_CTX_set_alpn_select_cb(ctx.get(), SelectProtocol, nullptr);
  }
  SSL_CTX_set_min_proto_version(ctx.get(), TLS1_2_VERSION);
  SSL_CTX_set_mode(ctx.get(), SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  SSL_CTX_set_num_tickets(ctx.get(), 0);  // no resumption: every login is a full handshake
  BioPtr certBio(BIO_new_mem_buf(identity.certPem.data(), static_cast<int>(identity.certPem.size())));
  BioPtr keyBio(BIO_new_mem_buf(identity.keyPem.data(), static_cast<int>(identity.keyPem.size())));
  X509* cert = PEM_read_bio_X509(certBio.get(), nullptr, nullptr, nullptr);
  EVP_PKEY* key = PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr);
  bool ok = cert && key && SSL_CTX_use_certificate(ctx.get(), cert) == 1 &&
            SSL_CTX_use_PrivateKey(ctx.get(), key) == 1 && SSL_CTX_check_private_key(ctx.get()) == 1;
  X509_free(cert);
  EVP_PKEY_free(key);
  return ok ? std::move(ctx) : nullptr;
}

TlsStream::TlsStream(SSL_CTX* ctx, int fd, bool server) {
  m_ssl = ctx ? SSL_new(ctx) : nullptr;
  BIO* bio = m_ssl ? BIO_new(NoSignalMethod()) : nullptr;
  if (!bio) {
    m_error = "no TLS session";
    return;
  }
  BIO_set_data(bio, reinterpret_cast<void*>(static_cast<intptr_t>(fd)));
  SSL_set_bio(m_ssl, bio, bio);
  if (server) SSL_set_accept_state(m_ssl);
  else SSL_set_connect_state(m_ssl);
}

TlsStream::TlsStream(SSL_CTX* ctx, bool server) {
  m_ssl = ctx ? SSL_new(ctx) : nullptr;
  m_in = m_ssl ? BIO_new(BIO_s_mem()) : nullptr;
  m_out = m_ssl ? BIO_new(BIO_s_mem()) : nullptr;
  if (!m_in || !m_out) {
    BIO_free(m_in);
    BIO_free(m_out);
    m_in = m_out = nullptr;
    m_error = "no TLS session";
    return;
  }
  BIO_set_mem_eof_return(m_in, -1);  // no more input yet, not the end
  SSL_set_bio(m_ssl, m_in, m_out);
  if (server) SSL_set_accept_state(m_ssl);
  else SSL_set_connect_state(m_ssl);
}

void TlsStream::Feed(const std::string& bytes) {
  if (m_in && !bytes.empty()) BIO_write(m_in, bytes.data(), static_cast<int>(bytes.size()));
}

std::string TlsStream::TakeOutput() {
  if (!m_out) return {};
  std::string out = BioText(m_out);
  (void)BIO_reset(m_out);
  return out;
}

TlsStream::~TlsStream() {
  if (m_ssl) SSL_free(m_ssl);
}

TlsStream::Io TlsStream::Result(int ret) {
  m_wantWrite = false;
  if (ret > 0) return kOk;
  int err = SSL_get_error(m_ssl, ret);
  switch (err) {
    case SSL_ERROR_WANT_READ: return kWant;
    case SSL_ERROR_WANT_WRITE: m_wantWrite = true; return kWant;
    case SSL_ERROR_ZERO_RETURN: return kClosed;
    case SSL_ERROR_SYSCALL:
      m_error = errno ? std::strerror(errno) : "connection closed";
      ERR_clear_error();
      return errno ? kError : kClosed;
    default: m_error = LastError(); return kError;
  }
}

TlsStream::Io TlsStream::Handshake() {
  if (!m_ssl) return kError;
  errno = 0;
  return Result(SSL_do_handshake(m_ssl));
}

TlsStream::Io TlsStream::Read(char* buf, size_t n, size_t& got) {
  got = 0;
  if (!m_ssl) return kError;
  errno = 0;
  Io io = Result(SSL_read_ex(m_ssl, buf, n, &got) == 1 ? 1 : 0);
  return io;
}

TlsStream::Io TlsStream::Write(const char* data, size_t n, size_t& put) {
  put = 0;
  if (!m_ssl) return kError;
  errno = 0;
  return Result(SSL_write_ex(m_ssl, data, n, &put) == 1 ? 1 : 0);
}

bool TlsStream::Pending() const { return m_ssl && SSL_pending(m_ssl) > 0; }

std::string TlsStream::Protocol() const {
  if (!m_ssl) return {};
  const unsigned char* name = nullptr;
  unsigned int len = 0;
  SSL_get0_alpn_selected(m_ssl, &name, &len);
  return name ? std::string(reinterpret_cast<const char*>(name), len) : std::string();
}

std::string TlsStream::PeerFingerprint() const {
  if (!m_ssl) return {};
  X509* cert = SSL_get1_peer_certificate(m_ssl);
  if (!cert) return {};
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  bool ok = X509_digest(cert, EVP_sha256(), md, &len) == 1;
  X509_free(cert);
  return ok ? HexText(md, len) : std::string();
}

std::string TlsStream::ChannelBinding() const {
  unsigned char out[32];
  if (!m_ssl ||
      SSL_export_keying_material(m_ssl, out, sizeof out, kExporterLabel, sizeof kExporterLabel - 1, nullptr, 0, 0) != 1)
    return {};
  return HexText(out, sizeof out);
}

namespace {

void LogChanged(PinStore& pins, const std::string& key, const std::string& fingerprint, const char* who) {
  kavo::SysLog(3,
               "%s: %s failed the certificate check: it shows another certificate than the one pinned in %s "
               "(sha256=%s): refused; remove its line there if the peer was replaced",
               who, key.c_str(), pins.Path().c_str(), fingerprint.c_str());
}

}  // namespace

bool PeerCertificateTrusted(PinStore& pins, const std::string& key, const std::string& fingerprint, const char* who) {
  switch (pins.Compare(key, fingerprint)) {
    case PinStore::kMatches:
    case PinStore::kNotPinned:
    case PinStore::kPinned: return true;
    case PinStore::kChanged: LogChanged(pins, key, fingerprint, who); return false;
    case PinStore::kUnusable: break;
  }
  return !fingerprint.empty();
}

bool PinProvenCertificate(PinStore& pins, const std::string& key, const std::string& fingerprint, const char* who) {
  switch (pins.Check(key, fingerprint)) {
    case PinStore::kMatches:
    case PinStore::kNotPinned: return true;
    case PinStore::kPinned:
      kavo::SysLog(6, "%s: certificate of %s pinned after it proved the password, sha256=%s", who, key.c_str(),
                   fingerprint.c_str());
      return true;
    case PinStore::kChanged: LogChanged(pins, key, fingerprint, who); return false;
    case PinStore::kUnusable: break;
  }
  kavo::SysLog(3, "%s: certificate of %s cannot be pinned; the login proofs still decide", who, key.c_str());
  return !fingerprint.empty();
}

PinStore& DevicePins() { return kavo::DevicePins(); }

}  // namespace mirtel
