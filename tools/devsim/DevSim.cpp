/*
 * A single engine thread polls the sockets of all simulated devices and runs their timers, so
 * device and connection state needs no lock. Start binds the sockets, builds the devices and only
 * then launches that thread; Stop joins it before anything is destroyed. Public queries and
 * actions go through OnDevice and Call, which queue a closure, wake the poll and wait. Each round
 * of Run handles socket events first, then device moves, queued calls and timers, so the raw
 * pointers gathered for the poll stay valid while its handlers run.
 */
#include "tools/devsim/DevSim.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <future>

#include "sdk/findra/FindraProtocol.h"
#include "sdk/mirtel/MirtelProtocol.h"
#include "tools/devsim/SimDevice.h"

namespace {

// Returns -1 with the reason in error, or a non-blocking socket: the receive loops below read
// until recvfrom fails, and on a blocking socket they would hang the engine thread once the queue
// is empty.
int BindUdp(const char* address, int port, bool broadcast, std::string* error) {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, address, &sa.sin_addr);
  int on = 1;
  if (broadcast) setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    if (error)
      *error = std::string("cannot bind ") + address + ":" + std::to_string(port) + ": " + std::strerror(errno);
    if (fd >= 0) close(fd);
    return -1;
  }
  return fd;
}

int PortOf(int fd) {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
  return ntohs(sa.sin_port);
}

// The key of a device: its own in the key folder, else the run's one.
mirtel::TlsIdentity DeviceIdentity(const std::string& keyFolder, const std::string& device) {
  if (!keyFolder.empty()) return mirtel::LoadOrMakeIdentity(keyFolder, device);
  static const mirtel::TlsIdentity shared = mirtel::MakeSelfSignedIdentity("devsim");
  return shared;
}

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace

CDevSim::CDevSim(DevSimConfig config) : m_config(std::move(config)) {}

CDevSim::~CDevSim() { Stop(); }

// A false return leaves the sockets opened so far in their members for Stop or the destructor to
// close; no thread runs in that case.
bool CDevSim::Start(std::string* error) {
  m_wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  // Devices on loopback hear loopback's broadcasts only; a device on another
  // address hears the LAN's, as a real one does.
  const bool lan = std::any_of(m_config.devices.begin(), m_config.devices.end(),
                               [](const SimDeviceConfig& d) { return d.address.compare(0, 4, "127.") != 0; });
  m_broadcastFd = BindUdp(lan ? "0.0.0.0" : "127.255.255.255", m_config.searchPort, false, error);
  if (m_broadcastFd < 0) return false;
  // Read back because a configured port of 0 becomes a real one only at bind. The devices below
  // are given this value, so it must be known before their loop.
  m_searchPort = PortOf(m_broadcastFd);
  if (m_config.registryPort >= 0) {
    m_registryFd = BindUdp("127.0.0.1", m_config.registryPort, false, error);
    if (m_registryFd < 0) return false;
    m_registryPort = PortOf(m_registryFd);
  }
  for (const SimDeviceConfig& cfg : m_config.devices) {
    std::vector<std::string> protocols{mirtel::kControlProtocol};
    if (cfg.recorder) protocols.emplace_back(mirtel::kRecorderProtocol);
    m_tls.push_back(
        mirtel::NewServerContext(m_identity.certPem.empty() ? DeviceIdentity(m_config.keyFolder, cfg.name) : m_identity,
                                 protocols));
    if (!m_tls.back()) {
      if (error) *error = cfg.name + ": no TLS key";
      return false;
    }
    // The device gets raw pointers to the tap and to its TLS context, so both must outlive it. The
    // tap choice is made here, which is why SetWireTap does nothing for a device already built.
    m_devices.push_back(std::make_unique<CSimDevice>(cfg, m_journal, m_tapOn ? &m_tap : nullptr, m_tls.back().get()));
    if (!m_devices.back()->Bind(m_searchPort, error)) return false;
  }
  m_thread = std::thread([this] { Run(); });
  return true;
}

// Also works after a failed Start. The flag is set before the wake so that the woken loop sees it;
// the devices go after the join, since the loop uses them, and before m_tls, whose contexts they
// were given.
void CDevSim::Stop() {
  m_stop = true;
  Wake();
  if (m_thread.joinable()) m_thread.join();
  m_devices.clear();
  m_tls.clear();
  CloseFd(m_broadcastFd);
  CloseFd(m_registryFd);
  CloseFd(m_wakeFd);
}

void CDevSim::Wake() {
  uint64_t one = 1;
  if (m_wakeFd >= 0 && write(m_wakeFd, &one, sizeof one) < 0) {
    // The counter is full, so the thread is awake anyway.
  }
}

void CDevSim::Call(const std::function<void()>& fn) {
  // Before Start and after Stop no thread owns the devices, so fn runs right here; on the engine
  // thread it must, as waiting for itself would never end.
  if (!m_thread.joinable() || std::this_thread::get_id() == m_thread.get_id()) {
    fn();
    return;
  }
  std::promise<void> done;
  {
    std::lock_guard<std::mutex> lock(m_callMutex);
    m_calls.push_back([&] {
      fn();
      done.set_value();
    });
  }
  Wake();
  done.get_future().wait();
}

// Callers spell out R because the std::function parameter cannot deduce it from a lambda. Without
// a device of that name `missing` comes back; if two share the name, fn runs on both and the later
// result wins.
template <class R>
R CDevSim::OnDevice(const std::string& device, R missing, const std::function<R(CSimDevice&)>& fn) {
  R result = missing;
  Call([&] {
    for (auto& d : m_devices)
      if (d->Name() == device) result = fn(*d);
  });
  return result;
}

std::string CDevSim::WireTap() {
  std::string copy;
  Call([&] { copy = m_tap; });
  return copy;
}

int CDevSim::ControlPort(const std::string& device) {
  return OnDevice<int>(device, 0, [](CSimDevice& d) { return d.ControlPort(); });
}

int CDevSim::VideoPort(const std::string& device) {
  return OnDevice<int>(device, 0, [](CSimDevice& d) { return d.VideoPort(); });
}

std::string CDevSim::TalkAudio(const std::string& device) {
  return OnDevice<std::string>(device, std::string(), [](CSimDevice& d) { return d.TalkAudio(); });
}

std::string CDevSim::Address(const std::string& device) {
  return OnDevice<std::string>(device, "", [](CSimDevice& d) { return d.Config().address; });
}

// -1 marks an unknown device, as 0 is a real count.
int CDevSim::LoginAttempts(const std::string& device) {
  return OnDevice<int>(device, -1, [](CSimDevice& d) { return d.LoginAttempts(); });
}

// True says that the device exists, not that a client received the alarm.
bool CDevSim::RaiseAlarm(const std::string& device, int type, int channel, const std::string& text) {
  return OnDevice<bool>(device, false, [&](CSimDevice& d) {
    d.RaiseAlarm(type, channel, text);
    return true;
  });
}

std::vector<SimPlayScheme> CDevSim::DecoderPlayList(const std::string& device) {
  return OnDevice<std::vector<SimPlayScheme>>(device, {}, [](CSimDevice& d) { return d.DecoderPlayList(); });
}

bool CDevSim::SetChannelState(const std::string& device, int channel, bool online) {
  return OnDevice<bool>(device, false, [&](CSimDevice& d) {
    d.SetChannelState(channel, online);
    return true;
  });
}

bool CDevSim::SetPowered(const std::string& device, bool on) {
  return OnDevice<bool>(device, false, [&](CSimDevice& d) {
    d.SetPowered(on, m_searchPort);
    return true;
  });
}

bool CDevSim::DropConnections(const std::string& device) {
  return OnDevice<bool>(device, false, [](CSimDevice& d) {
    d.DropConnections();
    return true;
  });
}

bool CDevSim::SendStatus(const std::string& device, int type, const std::string& text) {
  return OnDevice<bool>(device, false, [&](CSimDevice& d) {
    d.SendStatus(type, text);
    return true;
  });
}

// A null `only`, used for the broadcast socket, offers each datagram to every device with an
// answer socket, so one request can bring several replies.
void CDevSim::ServeSearch(int fd, CSimDevice* only) {
  char buf[8192];
  for (;;) {
    sockaddr_in from{};
    socklen_t len = sizeof from;
    ssize_t n = recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
    if (n < 0) return;
    mirtel::Frame frame;
    if (!findra::ParseDatagram(buf, static_cast<size_t>(n), frame)) {
      m_journal.Add("search malformed datagram dropped");
      continue;
    }
    for (auto& d : m_devices) {
      if (only && d.get() != only) continue;
      if (d->AnswerFd() < 0) continue;
      std::string reply = d->OnSearchDatagram(frame);
      // Answers bigger than what asked for them are limited per sender.
      if (reply.empty() || !d->AnswerAllowed(from, frame.type)) continue;
      sendto(d->AnswerFd(), reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
      // Moving the device now could close sockets that this round's poll list still holds, so Run
      // does it after the handlers. A device that answered twice is listed twice.
      m_rebind.push_back(d.get());
    }
  }
}

void CDevSim::ServeRegistry() {
  char buf[2048];
  for (;;) {
    sockaddr_in from{};
    socklen_t len = sizeof from;
    ssize_t n = recvfrom(m_registryFd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
    if (n < 0) return;
    mirtel::FrameParser parser(mirtel::kControlMagic);
    parser.Feed(buf, static_cast<size_t>(n));
    mirtel::Frame frame;
    mirtel::Resolve request;
    if (parser.Next(frame) != mirtel::FrameParser::kFrame || !mirtel::Unpack(frame, request)) continue;
    // Starts as unknown (1). A powered device with the requested serial turns it into 0 with its
    // address and port, so one that is switched off is answered like one that does not exist.
    mirtel::Resolved answer{1, "", 0};
    for (auto& d : m_devices)
      if (d->Config().serial == request.text && d->Powered()) answer = {0, d->Config().address, d->ControlPort()};
    m_journal.Add("registry resolve " + request.text + (answer.result == 0 ? " found" : " unknown"));
    std::string reply = mirtel::Pack(answer, frame.seq);
    sendto(m_registryFd, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
  }
}

int CDevSim::PollTimeoutMs() const {
  auto now = CSimDevice::Clock::now();
  auto next = now + std::chrono::seconds(1);
  for (auto& d : m_devices) next = std::min(next, d->NextDeadline());
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count();
  // The cast cuts fractions, so 1 is added to avoid waking just before the deadline and spinning:
  // 10.6 ms left gives 10, then 11. A deadline 5 ms past gives -4, clamped to 0 for an immediate
  // return.
  return static_cast<int>(std::clamp<long long>(ms + 1, 0, 1000));
}

void CDevSim::Run() {
  std::vector<pollfd> fds;
  std::vector<std::function<void(short)>> handlers;
  while (!m_stop) {
    fds.clear();
    handlers.clear();
    // fds and handlers grow together, so index i means the same socket in both; a closed one (-1)
    // is left out of both.
    auto add = [&](int fd, short events, std::function<void(short)> handler) {
      if (fd < 0) return;
      fds.push_back(pollfd{fd, events, 0});
      handlers.push_back(std::move(handler));
    };
    add(m_wakeFd, POLLIN, [this](short) {
      uint64_t count;
      while (read(m_wakeFd, &count, sizeof count) > 0) {
      }
    });
    add(m_broadcastFd, POLLIN, [this](short) { ServeSearch(m_broadcastFd, nullptr); });
    add(m_registryFd, POLLIN, [this](short) { ServeRegistry(); });
    for (auto& d : m_devices) {
      CSimDevice* dev = d.get();
      add(dev->SearchFd(), POLLIN, [this, dev](short) { ServeSearch(dev->SearchFd(), dev); });
      add(dev->ListenFd(), POLLIN, [dev](short) { dev->Accept(CSimDevice::Clock::now()); });
      add(dev->VideoListenFd(), POLLIN, [dev](short) { dev->Accept(CSimDevice::Clock::now(), dev->VideoListenFd()); });
      for (auto& c : dev->Connections()) {
        CSimConnection* conn = c.get();
        add(conn->Fd(), conn->PollEvents(), [conn](short revents) { conn->OnPoll(revents, CSimDevice::Clock::now()); });
      }
    }
    poll(fds.data(), fds.size(), PollTimeoutMs());
    // Handlers never destroy connections or sockets; that waits for below.
    for (size_t i = 0; i < fds.size(); ++i)
      if (fds[i].revents) handlers[i](fds[i].revents);
    for (CSimDevice* d : m_rebind) d->AfterReply(m_searchPort);
    m_rebind.clear();
    std::vector<std::function<void()>> calls;
    {
      std::lock_guard<std::mutex> lock(m_callMutex);
      // Swapped out so that the calls run without the lock; one queued meanwhile has its own Wake,
      // which ends the next poll at once.
      calls.swap(m_calls);
    }
    for (auto& call : calls) call();
    auto now = CSimDevice::Clock::now();
    for (auto& d : m_devices) {
      d->OnTimer(now, m_searchPort);
      for (auto& c : d->Connections()) c->OnTimer(now);
      d->Reap();
    }
  }
}
