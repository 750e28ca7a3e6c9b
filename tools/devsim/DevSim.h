#pragma once
// devsim's engine: one thread serves every simulated device of a
// configuration over real loopback sockets (device control on TCP, the LAN
// search responder and the serial registry on UDP). Tests run it in their
// own process; the devsim program wraps it for demos and scripts.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sdk/mirtel/MirtelTls.h"
#include "tools/devsim/DevSimConfig.h"
#include "tools/devsim/SimDecoder.h"
#include "tools/devsim/SimJournal.h"

class CSimDevice;

class CDevSim {
 public:
  explicit CDevSim(DevSimConfig config);
  ~CDevSim();
  CDevSim(const CDevSim&) = delete;
  CDevSim& operator=(const CDevSim&) = delete;

  // Binds every socket and starts serving; false with a reason when a socket
  // cannot be opened.
  bool Start(std::string* error);
  void Stop();

  CSimJournal& Journal() { return m_journal; }
  // Every byte of the control connections, both ways, when tapping is on
  // (the test for secrets on the wire); switch on before Start.
  void SetWireTap(bool on) { m_tapOn = on; }
  // The TLS identity every device of this engine shows (before Start);
  // without one, a device takes its own from the config's key folder, or
  // all share one made once for the process.
  void SetIdentity(mirtel::TlsIdentity identity) { m_identity = std::move(identity); }
  std::string WireTap();

  int SearchPort() const { return m_searchPort; }
  int RegistryPort() const { return m_registryPort; }

  // Device queries and actions by device name; they run on the engine's
  // thread and return once done.
  int ControlPort(const std::string& device);
  // Live stream port and the talk audio received (live devices).
  int VideoPort(const std::string& device);
  std::string TalkAudio(const std::string& device);
  std::string Address(const std::string& device);
  int LoginAttempts(const std::string& device);
  bool RaiseAlarm(const std::string& device, int type, int channel, const std::string& text = "");
  bool SetChannelState(const std::string& device, int channel, bool online);
  bool SetPowered(const std::string& device, bool on);
  bool DropConnections(const std::string& device);
  bool SendStatus(const std::string& device, int type, const std::string& text);
  // What a decoder device was last told to play.
  std::vector<SimPlayScheme> DecoderPlayList(const std::string& device);

 private:
  void Run();
  void Wake();
  // Runs fn on the engine thread and waits for it.
  void Call(const std::function<void()>& fn);
  template <class R>
  R OnDevice(const std::string& device, R missing, const std::function<R(CSimDevice&)>& fn);
  // Reads the datagrams waiting on fd; `only` limits them to one device.
  void ServeSearch(int fd, CSimDevice* only);
  void ServeRegistry();
  int PollTimeoutMs() const;

  DevSimConfig m_config;
  CSimJournal m_journal;
  bool m_tapOn = false;
  mirtel::TlsIdentity m_identity;
  std::vector<mirtel::SslCtxPtr> m_tls;  // one per device
  std::string m_tap;                     // engine thread
  std::vector<std::unique_ptr<CSimDevice>> m_devices;
  int m_searchPort = 0;
  int m_registryPort = 0;
  int m_broadcastFd = -1;  // LAN search requests to the loopback broadcast address
  int m_registryFd = -1;
  int m_wakeFd = -1;
  std::mutex m_callMutex;
  std::vector<std::function<void()>> m_calls;
  std::vector<CSimDevice*> m_rebind;  // devices that move once their answer left
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};
