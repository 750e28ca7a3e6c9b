#pragma once
// Helpers of the recorder SDK tests: a log of every callback with its thread,
// a simulated recorder on a free loopback port, and short time-outs.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sdk/dravik/DravikSdk.h"
#include "sdk/mirtel/MirtelTls.h"
#include "tools/nvrsim/NvrSim.h"

namespace dravik_test {

constexpr char kPassword[] = "s3cret-pw";

struct Callback {
  bool status = false;  // status event, else answer
  int handle = 0;
  int value = 0;  // event type or answer word
  std::string text;
  std::thread::id thread;
};

class CallbackLog {
 public:
  static int OnStatus(int handle, int type, const char* data, void* user);
  static int OnAnswer(int handle, int word, const char* text, void* user);

  std::vector<Callback> All() const;
  std::vector<int> StatusTypes(int handle) const;
  std::vector<Callback> Answers() const;
  // Waits (10 s at most) until pred holds for the callbacks so far.
  bool WaitFor(const std::function<bool(const std::vector<Callback>&)>& pred, int timeoutMs = 10000) const;
  bool WaitForStatus(int handle, int type, int count = 1, int timeoutMs = 10000) const;
  bool WaitForAnswer(int command, int count = 1, int timeoutMs = 10000) const;
  void Clear();
  // Runs inside every later callback, after it was logged.
  void OnEach(std::function<void(const Callback&)> fn);

 private:
  void Add(Callback cb);
  mutable std::mutex m_mutex;
  mutable std::condition_variable m_changed;
  std::vector<Callback> m_calls;
  std::function<void(const Callback&)> m_onEach;
};

DravikOptions FastOptions();
NvrSimOptions SimOptions(int channels = 4);

// A started recorder plus an SDK instance of the test's own with its
// callbacks going to `log`.
struct Bench {
  explicit Bench(NvrSimOptions options = SimOptions(), DravikOptions sdkOptions = FastOptions());
  ~Bench();
  int Login(const std::string& password = kPassword);
  std::unique_ptr<CNvrSim> sim;
  std::unique_ptr<CDravikSdk> sdk;
  CallbackLog log;
};

// A peer on loopback with a certificate of its own that accepts one
// connection and then runs `script` (before TLS: the script does the handshake).
class RawPeer {
 public:
  struct Link {
    int fd;
    mirtel::TlsStream tls;
    bool Handshake();
    void Send(const std::string& bytes);
    // Reads until one whole frame arrived (or the peer closed).
    bool ReadFrame(mirtel::Frame& frame);
    // Greets and accepts any login, proving `password` to the client.
    void AcceptLogin(const std::string& password);
  };

  explicit RawPeer(std::function<void(Link&)> script);
  ~RawPeer();
  int Port() const { return m_port; }

 private:
  mirtel::SslCtxPtr m_tls;
  int m_listen = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

}  // namespace dravik_test
