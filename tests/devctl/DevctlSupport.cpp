/*
 * Records what a component reports to its event sink and starts simulated devices for the
 * device-control tests. Each callback packs its arguments into one SinkEvent and hands it to Add,
 * which appends it under the mutex and wakes waiting tests; the wait methods check their condition
 * on that same list under the same lock. The remaining helpers build on each other: a config text
 * is made from device descriptions, StartDevSim parses it and starts an engine, and FastSearch
 * takes its port from that engine.
 */
#include "tests/devctl/DevctlSupport.h"

#include <gtest/gtest.h>

#include <chrono>

namespace devctl_test {

std::vector<SinkEvent> RecordingSink::Events() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_events;
}

std::vector<SinkEvent> RecordingSink::Of(const std::string& kind, long id) const {
  std::vector<SinkEvent> out;
  // Events() returns a copy made under the lock, so the filtering runs on a snapshot while new
  // events may still arrive.
  for (const SinkEvent& ev : Events())
    if (ev.kind == kind && ev.id == id) out.push_back(ev);
  return out;
}

std::vector<long> RecordingSink::Statuses(long id) const {
  std::vector<long> out;
  for (const SinkEvent& ev : Of("status", id)) out.push_back(ev.a);
  return out;
}

bool RecordingSink::WaitFor(const std::function<bool(const std::vector<SinkEvent>&)>& pred, int timeoutMs) const {
  std::unique_lock<std::mutex> lock(m_mutex);
  // The condition is tested before the first wait, so events that came earlier count. pred runs
  // with m_mutex held and must not call the sink's own methods, which would lock it again. On
  // timeout the result is pred's last value.
  return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return pred(m_events); });
}

bool RecordingSink::WaitForStatus(long id, long type, int count, int timeoutMs) const {
  return WaitFor(
      [&](const std::vector<SinkEvent>& events) {
        int n = 0;
        // Counts over everything recorded since the last Clear: a count of 2 means the second such
        // status so far, not two more from now.
        for (const SinkEvent& ev : events) n += ev.kind == "status" && ev.id == id && ev.a == type;
        return n >= count;
      },
      timeoutMs);
}

bool RecordingSink::WaitForKind(const std::string& kind, long id, size_t count, int timeoutMs) const {
  return WaitFor(
      [&](const std::vector<SinkEvent>& events) {
        size_t n = 0;
        for (const SinkEvent& ev : events) n += ev.kind == kind && ev.id == id;
        return n >= count;
      },
      timeoutMs);
}

void RecordingSink::Clear() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_events.clear();
}

long RecordingSink::Add(SinkEvent ev) {
  // Runs before the lock is taken, so the hook may call the sink's methods, but Events() does not
  // hold this event yet.
  if (onEvent) onEvent(ev);
  std::lock_guard<std::mutex> lock(m_mutex);
  m_events.push_back(std::move(ev));
  m_changed.notify_all();
  return 0;
}

long RecordingSink::StatusNotify(long id, long type, const char* text) {
  return Add({"status", id, type, 0, text, ""});
}
long RecordingSink::PTZResponse(long id, long codeWord, const char* text) {
  return Add({"ptz", id, codeWord, 0, text, ""});
}
long RecordingSink::AUXResponse(long id, long codeWord, const char* text) {
  return Add({"aux", id, codeWord, 0, text, ""});
}
long RecordingSink::AlarmInfoRecv(long id, const unsigned char* data, long length) {
  return Add(
      {"alarm", id, length, 0, std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(length)), ""});
}
long RecordingSink::MediaDataRecv(long id, const unsigned char* data, long length, const unsigned char* frameInfo,
                                  long type) {
  // The data may contain zero bytes, hence the explicit length. Exactly 16 bytes are read from
  // frameInfo whatever the type.
  return Add({"media_data", id, type, 0, std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(length)),
              std::string(reinterpret_cast<const char*>(frameInfo), 16)});
}
long RecordingSink::MediaParamRecv(long id, const char* text, long type) {
  return Add({"media_param", id, type, 0, text, ""});
}
long RecordingSink::ReplayStatusNotify(long id, long status, long value) {
  return Add({"replay", id, status, value, "", ""});
}
long RecordingSink::DownloadProgress(long id, long value) { return Add({"download", id, value, 0, "", ""}); }

MirtelOptions FastOptions() {
  MirtelOptions options;
  options.reconnectMs = 50;
  options.loginTimeoutMs = 5000;
  return options;
}

std::string DevSimConfigText(const std::vector<SimDevice>& devices, const std::string& sections) {
  std::string text = "[search]\nport = 0\n" + sections;
  for (const SimDevice& d : devices) {
    text += "[device " + d.name + "]\nkind = " + d.kind + "\naddress = " + d.address + "\nport = 0\n";
    if (!d.more.empty()) text += d.more + "\n";
  }
  return text;
}

std::unique_ptr<CDevSim> StartDevSim(const std::string& config, bool tap) {
  DevSimConfig parsed;
  std::string error;
  if (!ParseDevSimConfig(config, parsed, &error)) {
    // ADD_FAILURE does not end the test, so callers check the returned pointer before using it.
    ADD_FAILURE() << "devsim config: " << error;
    return nullptr;
  }
  auto sim = std::make_unique<CDevSim>(parsed);
  sim->SetWireTap(tap);
  if (!sim->Start(&error)) {
    ADD_FAILURE() << "devsim: " << error;
    return nullptr;
  }
  return sim;
}

std::unique_ptr<CFindraCtrl> FastSearch(const CDevSim& sim) {
  FindraOptions options;
  options.port = sim.SearchPort();
  options.searchIntervalMs = 100;
  return std::make_unique<CFindraCtrl>(options);
}

}  // namespace devctl_test
