#pragma once
// TLS under the device family's protocols (OpenSSL). A device holds a
// self-signed certificate of its own; the client does not check it against
// any authority but pins it at first use, as SSH does with host keys
// (PinStore), so an impostor that later takes the address is refused before
// any login proof leaves. Login proofs are bound to the TLS session by its
// exported keying material (ChannelBinding), so a proof relayed from another
// session does not verify.
#include <openssl/ssl.h>

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/PinStore.h"

namespace mirtel {

// A device's key and certificate, PEM.
struct TlsIdentity {
  std::string certPem, keyPem;
};

// A fresh EC P-256 key with a self-signed certificate for `commonName`;
// empty on failure.
TlsIdentity MakeSelfSignedIdentity(const std::string& commonName);
// The identity kept in `folder` under `name` (name.pem, mode 0600), made and
// stored there at first use, so a device keeps its certificate across runs.
TlsIdentity LoadOrMakeIdentity(const std::string& folder, const std::string& name);

struct SslCtxFree {
  void operator()(SSL_CTX* ctx) const { SSL_CTX_free(ctx); }
};
using SslCtxPtr = std::unique_ptr<SSL_CTX, SslCtxFree>;

// The protocols the family speaks inside TLS, named in the handshake (ALPN):
// a recorder answers device control and the recorder SDK on one port and
// tells the two apart by the name its client offers.
inline constexpr const char* kControlProtocol = "mrtl";
inline constexpr const char* kRecorderProtocol = "drvk";

// TLS 1.2 or later. The client context accepts any certificate: the caller
// pins it; it offers `protocol` when one is given. The server context takes
// the first of `protocols` a client offers (a client that offers none, or
// none of these, goes on without one). Null on failure.
// With kPlaintextWiped the sessions wipe what they decrypted once it is
// read, and their buffers when freed: for a peer whose answers carry
// secrets (a recorder's account list). It costs a pass over every byte
// read, so media streams keep kPlaintextKept.
enum PlaintextAfterRead { kPlaintextKept, kPlaintextWiped };
SslCtxPtr NewClientContext(const std::string& protocol = {}, PlaintextAfterRead plaintext = kPlaintextKept);
SslCtxPtr NewServerContext(const TlsIdentity& identity, std::vector<std::string> protocols = {});

// A TLS session over a connected socket, blocking or not. Read and Write
// move at most n bytes; kWant means "poll and call again" (WantsWrite tells
// which way), kClosed a clean close by the peer.
class TlsStream {
 public:
  enum Io { kOk, kWant, kClosed, kError };

  TlsStream(SSL_CTX* ctx, int fd, bool server);
  // Over memory instead of a socket, for TLS carried in datagrams: Feed
  // gives it what the peer sent, TakeOutput what goes to the peer.
  TlsStream(SSL_CTX* ctx, bool server);
  void Feed(const std::string& bytes);
  std::string TakeOutput();
  ~TlsStream();
  TlsStream(const TlsStream&) = delete;
  TlsStream& operator=(const TlsStream&) = delete;

  Io Handshake();
  Io Read(char* buf, size_t n, size_t& got);
  Io Write(const char* data, size_t n, size_t& put);
  // Bytes already decrypted and waiting to be read.
  bool Pending() const;
  bool WantsWrite() const { return m_wantWrite; }
  // Hex SHA-256 of the peer's certificate (DER); empty without one.
  std::string PeerFingerprint() const;
  // Hex of 32 bytes of keying material exported from this session.
  std::string ChannelBinding() const;
  // The protocol the handshake agreed (ALPN); empty when none was.
  std::string Protocol() const;
  const std::string& Error() const { return m_error; }

 private:
  Io Result(int ret);
  SSL* m_ssl = nullptr;
  BIO* m_in = nullptr;  // memory streams, owned by m_ssl
  BIO* m_out = nullptr;
  bool m_wantWrite = false;
  std::string m_error;
};

// Certificates of devices as first seen (the program's one pin store).
using PinStore = kavo::PinStore;

// The process's store: Config/DevicePins.txt in the data folder.
PinStore& DevicePins();

// Whether a peer's certificate may be talked to: the one pinned under `key`,
// or none pinned there yet (a first contact, or a line the operator removed),
// which the login proofs then decide. Another certificate is an impostor
// until the operator removes the pin. Nothing is pinned here. `who` names the
// caller in the log.
bool PeerCertificateTrusted(PinStore& pins, const std::string& key, const std::string& fingerprint, const char* who);

// Pins the certificate of a peer that has just proved it knows the password,
// when none is pinned under `key`. False when another certificate was pinned
// there meanwhile (the peer is then refused); a store that cannot be written
// leaves the proof to decide.
bool PinProvenCertificate(PinStore& pins, const std::string& key, const std::string& fingerprint, const char* who);

}  // namespace mirtel
