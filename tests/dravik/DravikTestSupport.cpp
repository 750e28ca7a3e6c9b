/*
 * Lets tests run the SDK against a simulated recorder, or against a scripted TLS peer, on loopback
 * and look at what it calls back. The static callbacks get their log from the user pointer, and
 * Add stores the call under the mutex, wakes the waiting test and then runs the test's hook. Bench
 * starts the recorder first, registers the callbacks before any login and takes the SDK down
 * before the log goes. RawPeer serves one connection on a thread of its own and holds it open
 * after its script until it is destroyed.
 */
#include "tests/dravik/DravikTestSupport.h"

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "tests/support/TestSupport.h"

namespace dravik_test {

// Runs on the SDK's thread, whose id is taken here. The user pointer must be a CallbackLog that
// lives as long as it is registered; null data is logged as empty text.
int CallbackLog::OnStatus(int handle, int type, const char* data, void* user) {
  static_cast<CallbackLog*>(user)->Add(Callback{true, handle, type, data ? data : "", std::this_thread::get_id()});
  return 0;
}

int CallbackLog::OnAnswer(int handle, int word, const char* text, void* user) {
  static_cast<CallbackLog*>(user)->Add(Callback{false, handle, word, text ? text : "", std::this_thread::get_id()});
  return 0;
}

// The hook is copied under the lock but called without it, so it may itself use All, Clear or
// OnEach. Since logging comes first, a waiting test can go on while the hook still runs.
void CallbackLog::Add(Callback cb) {
  std::function<void(const Callback&)> onEach;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.push_back(cb);
    onEach = m_onEach;
  }
  m_changed.notify_all();
  if (onEach) onEach(cb);
}

void CallbackLog::OnEach(std::function<void(const Callback&)> fn) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_onEach = std::move(fn);
}

std::vector<Callback> CallbackLog::All() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_calls;
}

std::vector<int> CallbackLog::StatusTypes(int handle) const {
  std::vector<int> out;
  for (const Callback& c : All())
    if (c.status && c.handle == handle) out.push_back(c.value);
  return out;
}

std::vector<Callback> CallbackLog::Answers() const {
  std::vector<Callback> out;
  for (const Callback& c : All())
    if (!c.status) out.push_back(c);
  return out;
}

// pred runs with the mutex held, so it must use the vector it is given and not call All or
// Answers. It is tested before the first sleep, so callbacks that are already logged count.
bool CallbackLog::WaitFor(const std::function<bool(const std::vector<Callback>&)>& pred, int timeoutMs) const {
  std::unique_lock<std::mutex> lock(m_mutex);
  return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return pred(m_calls); });
}

// Counts from the last Clear, not from this call: a second login is awaited with a count of 2.
bool CallbackLog::WaitForStatus(int handle, int type, int count, int timeoutMs) const {
  return WaitFor(
      [&](const std::vector<Callback>& calls) {
        int n = 0;
        for (const Callback& c : calls) n += c.status && c.handle == handle && c.value == type;
        return n >= count;
      },
      timeoutMs);
}

bool CallbackLog::WaitForAnswer(int command, int count, int timeoutMs) const {
  return WaitFor(
      [&](const std::vector<Callback>& calls) {
        int n = 0;
        // The mask drops the refusal flag: 16779736 & 0xFFFFFF is 2520.
        for (const Callback& c : calls) n += !c.status && (c.value & 0xFFFFFF) == command;
        return n >= count;
      },
      timeoutMs);
}

void CallbackLog::Clear() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_calls.clear();
}

DravikOptions FastOptions() {
  DravikOptions o;
  // Pins of their own: a port another test's recorder used is free of its pin.
  static int made = 0;
  o.pinFile = kavo::test::MakeTempDir("dravik-pins-" + std::to_string(++made)) + "pins.txt";
  o.loginTimeoutMs = 1500;
  o.reconnectMs = 150;
  o.restoreTimeoutMs = 2000;
  return o;
}

NvrSimOptions SimOptions(int channels) {
  NvrSimOptions o;
  o.channels = channels;
  o.user = "admin";
  o.password = kPassword;
  // Longer than the 150 ms between reconnects in FastOptions, so a client can meet the recorder
  // while it is still down.
  o.rebootDownMs = 300;
  return o;
}

Bench::Bench(NvrSimOptions options, DravikOptions sdkOptions) {
  sim = std::make_unique<CNvrSim>(options);
  std::string error;
  if (!sim->Start(&error)) throw std::runtime_error(error);
  sdk = std::make_unique<CDravikSdk>();
  sdk->SetOptions(sdkOptions);
  // Registered before Login, so the events of the login itself are logged.
  sdk->SetStatusEventCallBack(&CallbackLog::OnStatus, &log);
  sdk->SetAUXResponseCallBack(&CallbackLog::OnAnswer, &log);
}

Bench::~Bench() {
  // Members are destroyed in reverse order, which would take the log first. Ending the SDK here
  // keeps its callbacks from reaching a log that is gone.
  sdk.reset();
  sim.reset();
}

int Bench::Login(const std::string& password) {
  return sdk->Login("127.0.0.1", sim->Port(), "admin", password.c_str());
}

bool RawPeer::Link::Handshake() { return tls.Handshake() == mirtel::TlsStream::kOk; }

void RawPeer::Link::Send(const std::string& bytes) {
  size_t put = 0;
  // A write may take only part of the bytes; the loop goes on from there and gives up quietly once
  // the stream fails.
  for (size_t at = 0; at < bytes.size(); at += put)
    if (tls.Write(bytes.data() + at, bytes.size() - at, put) != mirtel::TlsStream::kOk) return;
}

// The parser lives for one call, so this suits exchanges in which the client sends its next frame
// only after an answer.
bool RawPeer::Link::ReadFrame(mirtel::Frame& frame) {
  mirtel::FrameParser parser(dravik::kMagic);
  char buf[4096];
  for (;;) {
    if (parser.Next(frame) == mirtel::FrameParser::kFrame) return true;
    size_t got = 0;
    if (tls.Read(buf, sizeof buf, got) != mirtel::TlsStream::kOk) return false;
    parser.Feed(buf, got);
  }
}

void RawPeer::Link::AcceptLogin(const std::string& password) {
  if (!Handshake()) return;
  Send(dravik::Pack(dravik::Hello{"nonce"}));
  mirtel::Frame frame;
  dravik::Login login;
  if (!ReadFrame(frame) || !dravik::Unpack(frame, login)) return;
  // The proof covers the client's nonce and this TLS channel besides the password, so it holds for
  // this login only.
  std::string proof = mirtel::DeviceProof(login.clientNonce, tls.ChannelBinding(), login.user, password);
  // Carries the login frame's seq, which marks it as the answer to that request.
  Send(dravik::Pack(dravik::LoginResult{0, 2, "10", proof}, frame.seq));
}

RawPeer::RawPeer(std::function<void(Link&)> script) {
  static const mirtel::TlsIdentity identity = mirtel::MakeSelfSignedIdentity("raw-peer");
  m_tls = mirtel::NewServerContext(identity);
  // Bound before the thread starts, so Port is valid as soon as the constructor returns.
  m_listen = kavo::test::BindLoopback(SOCK_STREAM, &m_port);
  m_thread = std::thread([this, script] {
    int fd = accept(m_listen, nullptr, nullptr);
    if (fd < 0) return;
    {
      // The inner block ends the TLS stream before its socket is closed.
      Link link{fd, mirtel::TlsStream(m_tls.get(), fd, true)};
      script(link);
      while (!m_stop) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::close(fd);
  });
}

// The shutdown wakes an accept that no client ever reached. The listening socket is closed only
// after the join, as the thread may use it until then.
RawPeer::~RawPeer() {
  m_stop = true;
  ::shutdown(m_listen, SHUT_RDWR);
  m_thread.join();
  ::close(m_listen);
}

}  // namespace dravik_test
