/*
 * Plays the device end of a control connection: one thread accepts a client, wraps the socket in a
 * PeerLink and runs the script to its end before it accepts the next. PeerLink moves frames
 * through TLS when it holds a stream, otherwise over the bare socket. The destructor shuts the
 * sockets down to wake that thread, then joins it.
 */
#include "tests/devctl/ScriptedDevice.h"

#include <sys/socket.h>
#include <unistd.h>

#include "tests/support/TestSupport.h"

using namespace mirtel;

namespace devctl_test {

PeerLink::PeerLink(int fd, SSL_CTX* tls) : m_fd(fd) {
  if (!tls) return;
  auto stream = std::make_unique<TlsStream>(tls, fd, true);
  if (stream->Handshake() != TlsStream::kOk) return;
  // Accept mixes the binding into its proof. After a failed handshake m_tls stays null, which is
  // what Secured reports.
  m_binding = stream->ChannelBinding();
  m_tls = std::move(stream);
}

bool PeerLink::Send(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    size_t put = 0;
    if (m_tls) {
      if (m_tls->Write(bytes.data() + done, bytes.size() - done, put) != TlsStream::kOk) return false;
    } else {
      ssize_t n = ::send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return false;
      put = static_cast<size_t>(n);
    }
    done += put;
  }
  return true;
}

bool PeerLink::Receive(Frame& frame) {
  char buf[4096];
  for (;;) {
    // One read can bring several frames, so those already buffered go out before the socket is
    // read again.
    if (m_parser.Next(frame) == FrameParser::kFrame) return true;
    size_t got = 0;
    if (m_tls) {
      if (m_tls->Read(buf, sizeof buf, got) != TlsStream::kOk) return false;
    } else {
      ssize_t n = recv(m_fd, buf, sizeof buf, 0);
      if (n <= 0) return false;
      got = static_cast<size_t>(n);
    }
    m_parser.Feed(buf, got);
  }
}

bool PeerLink::Accept(const std::string& password, const std::string& user) {
  if (!Send(Pack(Hello{"nonce"}))) return false;
  Frame frame;
  Login login;
  if (!Receive(frame) || !Unpack(frame, login)) return false;
  return Send(
      Pack(LoginResult{kLoginOk, "X", 0, 0, DeviceProof(login.clientNonce, m_binding, user, password)}, frame.seq));
}

void PeerLink::Drain() {
  Frame frame;
  while (Receive(frame)) {
  }
}

ScriptedDevice::ScriptedDevice(Script script, bool raw, const std::string& address) : m_script(std::move(script)) {
  if (!raw) {
    static const TlsIdentity identity = MakeSelfSignedIdentity("scripted device");
    m_tls = NewServerContext(identity);
  }
  m_listen = kavo::test::BindLoopback(SOCK_STREAM, &m_port, 0, address.c_str());
  m_thread = std::thread([this] {
    // n counts accepted connections from 0, including those whose handshake fails.
    for (int n = 0;; ++n) {
      int fd = accept(m_listen, nullptr, nullptr);
      if (fd < 0) return;
      m_current = fd;
      {
        // The inner scope destroys the link and its TLS stream before the descriptor is closed.
        PeerLink link(fd, m_tls.get());
        if (!m_tls || link.Secured()) m_script(link, n);  // a failed handshake ends the connection
      }
      m_current = -1;
      close(fd);
    }
  });
}

ScriptedDevice::~ScriptedDevice() {
  shutdown(m_listen, SHUT_RDWR);
  int current = m_current;
  if (current >= 0) shutdown(current, SHUT_RDWR);  // ends a script waiting in Drain
  close(m_listen);
  m_thread.join();
}

}  // namespace devctl_test
