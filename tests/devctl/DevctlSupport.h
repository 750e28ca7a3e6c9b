#pragma once
// Helpers of the device-control tests: a sink that records every event and
// lets a test wait for one, a devsim engine started from a config text on
// free ports, and the LAN search of that engine.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sdk/findra/FindraCtrl.h"
#include "sdk/mirtel/IMirtelCtrl.h"
#include "sdk/mirtel/MirtelSession.h"
#include "tools/devsim/DevSim.h"

namespace devctl_test {

struct SinkEvent {
  std::string kind;  // status ptz aux alarm media_data media_param replay download
  long id = 0;
  long a = 0;  // status type, code word, media type, replay status, progress
  long b = 0;
  std::string text;  // text or data bytes
  std::string info;
};

class RecordingSink : public _IMirtelCtrlEvents {
 public:
  std::vector<SinkEvent> Events() const;
  std::vector<SinkEvent> Of(const std::string& kind, long id) const;
  // Status types of one id, in order.
  std::vector<long> Statuses(long id) const;
  // Waits until pred holds for the events so far (10 s at most).
  bool WaitFor(const std::function<bool(const std::vector<SinkEvent>&)>& pred, int timeoutMs = 10000) const;
  bool WaitForStatus(long id, long type, int count = 1, int timeoutMs = 10000) const;
  bool WaitForKind(const std::string& kind, long id, size_t count = 1, int timeoutMs = 10000) const;
  void Clear();
  // Called inside every event, on the component's thread.
  std::function<void(const SinkEvent&)> onEvent;

  long StatusNotify(long id, long type, const char* text) override;
  long PTZResponse(long id, long codeWord, const char* text) override;
  long AUXResponse(long id, long codeWord, const char* text) override;
  long AlarmInfoRecv(long id, const unsigned char* data, long length) override;
  long MediaDataRecv(long id, const unsigned char* data, long length, const unsigned char* frameInfo,
                     long type) override;
  long MediaParamRecv(long id, const char* text, long type) override;
  long ReplayStatusNotify(long id, long status, long value) override;
  long DownloadProgress(long id, long value) override;

 private:
  long Add(SinkEvent ev);
  mutable std::mutex m_mutex;
  mutable std::condition_variable m_changed;
  std::vector<SinkEvent> m_events;
};

// Options that reconnect fast, so tests that restart a device finish quickly.
MirtelOptions FastOptions();

// One device of a devsim config, on a free control port.
struct SimDevice {
  std::string name;
  std::string kind;     // ipc nvr dvs decoder
  std::string address;  // a loopback address
  std::string more;     // further "key = value" lines, one a line
};

// The config text of these devices with the LAN search on a free port;
// `sections` adds whole sections ahead of the devices.
std::string DevSimConfigText(const std::vector<SimDevice>& devices, const std::string& sections = "");

// A devsim engine serving `config` (ports 0 where the text leaves them
// open); the test fails when it cannot start.
std::unique_ptr<CDevSim> StartDevSim(const std::string& config, bool tap = false);

// The LAN search of that engine, searching every 100 ms.
std::unique_ptr<CFindraCtrl> FastSearch(const CDevSim& sim);

}  // namespace devctl_test
