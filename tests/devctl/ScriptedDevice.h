#pragma once
// A scripted device for the device-control tests: a real TLS listener on a
// loopback address that runs a script on each connection in turn, for peers
// that break the protocol, lie or flood.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "sdk/mirtel/MirtelProtocol.h"
#include "sdk/mirtel/MirtelTls.h"

namespace devctl_test {

// One accepted connection, blocking, inside TLS unless the peer is raw.
class PeerLink {
 public:
  PeerLink(int fd, SSL_CTX* tls);
  int Fd() const { return m_fd; }
  bool Secured() const { return m_tls != nullptr; }
  // False once the client has gone.
  bool Send(const std::string& bytes);
  // The next frame from the client; false when it closed.
  bool Receive(mirtel::Frame& frame);
  // HELLO, then accepts whatever login comes; the device's own proof is
  // made with `password` (a wrong one plays an impostor).
  bool Accept(const std::string& password = "pw", const std::string& user = "admin");
  // Waits until the client closes.
  void Drain();
  const std::string& Binding() const { return m_binding; }

 private:
  int m_fd;
  std::unique_ptr<mirtel::TlsStream> m_tls;
  std::string m_binding;
  mirtel::FrameParser m_parser{mirtel::kControlMagic};
};

class ScriptedDevice {
 public:
  using Script = std::function<void(PeerLink&, int connection)>;
  // raw: no TLS, the script talks to the bare socket.
  explicit ScriptedDevice(Script script, bool raw = false, const std::string& address = "127.0.0.1");
  ~ScriptedDevice();
  int Port() const { return m_port; }

 private:
  Script m_script;
  mirtel::SslCtxPtr m_tls;
  int m_listen = -1;
  int m_port = 0;
  std::atomic<int> m_current{-1};
  std::thread m_thread;
};

}  // namespace devctl_test
