/*
 * Drives all device sessions from one network thread, which polls their sockets and an eventfd
 * that callers use to wake it. A command looks its session up under m_mutex, hands it a packed
 * message and wakes the thread. The thread collects events under m_mutex, releases it, and
 * delivers them under m_deliverMutex. Where both locks are needed, m_deliverMutex is taken first;
 * the reverse order could deadlock against Deliver.
 */
#include "sdk/mirtel/MirtelCtrl.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>

#include "sys/SysLog.h"
#include "sys/ThreadAltStack.h"

using namespace mirtel;

namespace {

// Keeps the interface's promise that a null text counts as empty; a std::string built from null is
// undefined.
std::string Str(const char* s) { return s ? s : ""; }

}  // namespace

CMirtelCtrl::CMirtelCtrl(MirtelOptions options)
    : m_options(std::move(options)), m_tls(NewClientContext(kControlProtocol)) {
  if (!m_tls) kavo::SysLog(3, "Mirtel: no TLS client context; no device can log in");
  if (!m_options.pinFile.empty()) m_ownPins = std::make_unique<PinStore>(m_options.pinFile);
  m_pins = m_ownPins ? m_ownPins.get() : &DevicePins();
  // Non-blocking, so that the loop in Run that drains the counter ends once it is empty instead of
  // hanging there.
  m_wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  // Started last, because Run uses the wake descriptor at once.
  m_thread = std::thread([this] { Run(); });
}

CMirtelCtrl::~CMirtelCtrl() {
  Close();
  // Close returns early if it was called before, and a Close made by a sink on the network thread
  // could not join. The join is then made up for here.
  if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
  if (m_thread.joinable()) m_thread.detach();
  if (m_wakeFd >= 0) close(m_wakeFd);
}

void CMirtelCtrl::Advise(_IMirtelCtrlEvents* sink) {
  // Waits for an event being delivered on another thread. The mutex is recursive so that a sink
  // can detach itself from inside its own callback; Deliver reads m_sink anew for each event, so
  // the change holds from the next one.
  std::lock_guard<std::recursive_mutex> lock(m_deliverMutex);
  m_sink = sink;
}

void CMirtelCtrl::Unadvise() { Advise(nullptr); }

// Makes the eventfd readable, which ends the poll in Run. Several wakes before the thread gets
// there merge into one.
void CMirtelCtrl::Wake() {
  uint64_t one = 1;
  if (write(m_wakeFd, &one, sizeof one) < 0) {
    // The counter is full, so the thread is awake anyway.
  }
}

long CMirtelCtrl::Register(const char* address, long port, const char* user, const char* password, bool byRegistry) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_closed) return MIRTEL_E_CLOSED;
  // Ids only count up, so a late event of a deleted device cannot pass Deliver's check as one of a
  // newer device.
  long id = ++m_nextId;
  m_sessions[id] = std::make_unique<CMirtelSession>(id, Str(address), port, Str(user), kavo::SecretString(password),
                                                    byRegistry, m_options, m_tls.get(), m_pins);
  kavo::SysLog(6, "Mirtel: add device, MirtelId=%ld, ip=%s, port=%ld, user=%s", id, Str(address).c_str(), port,
               Str(user).c_str());
  // Without this the new session could wait up to a second, the longest poll timeout, for its
  // first OnTimer.
  Wake();
  return id;
}

long CMirtelCtrl::AddDevice(const char* address, long port, const char* user, const char* password) {
  return Register(address, port, user, password, false);
}

long CMirtelCtrl::AddDeviceNat(const char* address, unsigned short port, const char* user, const char* password) {
  return Register(address, port, user, password, true);
}

long CMirtelCtrl::DeleteDevice(long id) {
  // Holding the delivery lock: once this returns, no event of the id is
  // being delivered and none will be.
  std::lock_guard<std::recursive_mutex> deliver(m_deliverMutex);
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_sessions.find(id);
  if (it == m_sessions.end()) return MIRTEL_E_UNKNOWN_ID;
  // Run touches sessions only under m_mutex, so none is in use while it is destroyed. Run may
  // still hold the id from its last poll and therefore looks it up again.
  m_sessions.erase(it);
  m_broadcastIds.erase(id);
  kavo::SysLog(6, "Mirtel: delete device, MirtelId=%ld", id);
  return MIRTEL_OK;
}

long CMirtelCtrl::Close() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_closed) return MIRTEL_OK;
    // Set under the lock, so no Register can add a session from here on. The lock must be released
    // before the join below, since Run needs it to finish its pass.
    m_closed = true;
  }
  m_stop = true;
  Wake();
  // On the network thread itself a join would wait for its own end; there the loop stops at m_stop
  // once the delivery returns.
  if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
  // Taken only after the join: holding it earlier would block a Deliver under way, and the join
  // would never return.
  std::lock_guard<std::recursive_mutex> deliver(m_deliverMutex);
  std::lock_guard<std::mutex> lock(m_mutex);
  m_sessions.clear();
  m_broadcastIds.clear();
  m_broadcasting = false;
  m_voice.reset();
  return MIRTEL_OK;
}

// Runs fn under m_mutex, so the session can be neither deleted nor polled meanwhile. The mutex is
// not recursive: fn must not call a method that locks it. The wake makes Run rebuild its poll set
// and timeout from the session's new state. An unknown id yields `missing` without calling fn.
template <class Fn>
long CMirtelCtrl::WithSession(long id, Fn fn, long missing) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_sessions.find(id);
  if (it == m_sessions.end()) return missing;
  long result = fn(*it->second);
  Wake();
  return result;
}

long CMirtelCtrl::SendSystemMsg(long id, const char* msgType, long code, long flag, const char* body) {
  // The body is not logged: decoder play lists carry camera passwords.
  return WithSession(id, [&](CMirtelSession& s) {
    AuxRequest req{Str(msgType), static_cast<int32_t>(code), static_cast<int32_t>(flag), Str(body)};
    return s.Send(Pack(req, s.NextSeq()));
  });
}

long CMirtelCtrl::SendPtzCmd(long id, const char* command) {
  return WithSession(id, [&](CMirtelSession& s) { return s.Send(Pack(PtzRequest{Str(command)}, s.NextSeq())); });
}

long CMirtelCtrl::SetTimeSync(long id, long enable, long maxDiff, long interval) {
  return WithSession(id, [&](CMirtelSession& s) {
    s.SetTimeSync(enable != 0, maxDiff, interval, CMirtelSession::Clock::now());
    return MIRTEL_OK;
  });
}

long CMirtelCtrl::RequestIFrame(long id, long stream) {
  return WithSession(id, [&](CMirtelSession& s) {
    return s.Send(Pack(IFrame{static_cast<int32_t>(stream)}, s.NextSeq()));
  });
}

long CMirtelCtrl::SetTalk(long id, long on) {
  // The device is told 0 or 1, whatever nonzero value the caller passes.
  return WithSession(id, [&](CMirtelSession& s) { return s.Send(Pack(Talk{on ? 1 : 0}, s.NextSeq())); });
}

long CMirtelCtrl::StartBroadcast(long codec, long sampleRate, long bitsPerSample, long channels) {
  const kavo::TalkFormat format{codec, static_cast<int>(sampleRate), static_cast<int>(channels)};
  bool keepVoice;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A microphone already open in the same format is kept, so starting again does not interrupt
    // it.
    keepVoice = m_voice && m_voiceFormat == format;
  }
  // The microphone is opened here, on the caller's (UI) thread, never on the
  // network thread, in the format the devices are told.
  std::unique_ptr<kavo::ITalkSource> voice = !keepVoice && m_options.voiceSource ? m_options.voiceSource(format)
                                                                                 : nullptr;
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!keepVoice) {
    // The old microphone moves into the local, which is declared before the lock and so destroyed
    // after it is released. If the new one failed to open, m_voice becomes null and the broadcast
    // runs without voice.
    std::swap(m_voice, voice);
    m_voiceFormat = format;
  }
  m_broadcasting = true;
  m_bcCodec = codec;
  m_bcRate = sampleRate;
  m_bcBits = bitsPerSample;
  m_bcChannels = channels;
  if (!m_voice) kavo::SysLog(4, "Mirtel: the broadcast (codec %ld, %ld Hz) carries no voice", codec, sampleRate);
  // Without a configured voice source a silent broadcast is expected and answers MIRTEL_OK; the
  // error is kept for a source that gave no microphone.
  return m_voice || !m_options.voiceSource ? MIRTEL_OK : MIRTEL_E_NO_VOICE;
}

long CMirtelCtrl::AddBroadcastDevice(long id) {
  {
    // Checked in a scope of its own, because WithSession locks the same mutex again.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_broadcasting) return MIRTEL_E_BAD_ARGUMENT;
  }
  return WithSession(id, [&](CMirtelSession& s) {
    Broadcast msg{1, static_cast<int32_t>(m_bcCodec), static_cast<int32_t>(m_bcRate), static_cast<int32_t>(m_bcBits),
                  static_cast<int32_t>(m_bcChannels)};
    long result = s.Send(Pack(msg, s.NextSeq()));
    // Only a device whose message was accepted gets voice frames and, later, the message of
    // StopBroadcast.
    if (result == MIRTEL_OK) m_broadcastIds.insert(s.Id());
    return result;
  });
}

long CMirtelCtrl::StopBroadcast() {
  std::unique_ptr<kavo::ITalkSource> voice;  // the microphone closes once the lock is left
  std::lock_guard<std::mutex> lock(m_mutex);
  std::swap(m_voice, voice);
  for (long id : m_broadcastIds) {
    auto it = m_sessions.find(id);
    if (it != m_sessions.end()) it->second->Send(Pack(Broadcast{}, it->second->NextSeq()));
  }
  m_broadcastIds.clear();
  m_broadcasting = false;
  Wake();
  return MIRTEL_OK;
}

// An unknown id answers 0 like a device that is not ready; a negative error code would pass a
// caller's test for nonzero.
long CMirtelCtrl::QueryReplayReady(long id) {
  return WithSession(
      id, [](CMirtelSession& s) { return s.Online() && !s.Downloading() ? 1L : 0L; }, 0);
}

long CMirtelCtrl::QueryPlayerMode(long id) {
  return WithSession(
      id, [](CMirtelSession& s) { return static_cast<long>(s.PlayerMode()); }, 0);
}

long CMirtelCtrl::ReplayFile(long id, const char* remotePath) {
  return WithSession(id, [&](CMirtelSession& s) {
    // The namespace is needed: inside the class the bare name finds this method, not the message.
    long result = s.Send(Pack(mirtel::ReplayFile{Str(remotePath)}, s.NextSeq()));
    if (result == MIRTEL_OK) s.SetReplaying(true);
    return result;
  });
}

long CMirtelCtrl::ReplayControl(long id, long code, long value) {
  // Channel -1 marks the playback of a file rather than of a recorder channel; the null time
  // becomes an empty text.
  return NvrReplayControl(id, -1, code, value, nullptr);
}

long CMirtelCtrl::NvrReplayStart(long id, long channel, const char* startTime) {
  return WithSession(id, [&](CMirtelSession& s) {
    // The cast gives both returns of the lambda the type long, without which its return type
    // cannot be deduced.
    if (s.Downloading()) return static_cast<long>(MIRTEL_E_DOWNLOADING);
    long result = s.Send(Pack(NvrReplay{static_cast<int32_t>(channel), Str(startTime)}, s.NextSeq()));
    if (result == MIRTEL_OK) s.SetReplaying(true);
    return result;
  });
}

long CMirtelCtrl::NvrReplayControl(long id, long channel, long code, long value, const char* time) {
  return WithSession(id, [&](CMirtelSession& s) {
    mirtel::ReplayControl msg{static_cast<int32_t>(channel), static_cast<int32_t>(code), static_cast<int32_t>(value),
                              Str(time)};
    long result = s.Send(Pack(msg, s.NextSeq()));
    // Cleared even when the send failed, so that a device gone offline does not stay marked as
    // replaying.
    if (code == 7) s.SetReplaying(false);  // 7 stops the playback
    return result;
  });
}

long CMirtelCtrl::UploadFile(long id, long kind, const char* localPath) {
  return WithSession(id, [&](CMirtelSession& s) { return s.StartUpload(kind, Str(localPath)); });
}

long CMirtelCtrl::DownloadFile(long id, long kind, const char* remotePath, const char* localPath) {
  return WithSession(id, [&](CMirtelSession& s) {
    std::string request = Pack(mirtel::DownloadFile{static_cast<int32_t>(kind), Str(remotePath)}, s.NextSeq());
    // False marks a download by file, for which the channel is a mere 0; DownloadByTime passes
    // true and its channel. The two stop methods pass the same flag.
    return s.StartDownload(false, 0, request, Str(localPath));
  });
}

long CMirtelCtrl::DownloadByTime(long id, long channel, const char* start, const char* end, const char* localPath) {
  return WithSession(id, [&](CMirtelSession& s) {
    std::string request = Pack(DownloadTime{static_cast<int32_t>(channel), Str(start), Str(end)}, s.NextSeq());
    return s.StartDownload(true, channel, request, Str(localPath));
  });
}

// An unknown id answers MIRTEL_PROGRESS_NONE (-2), because MIRTEL_E_UNKNOWN_ID has the same value,
// -1, as MIRTEL_PROGRESS_FAILED.
long CMirtelCtrl::GetDownloadProgress(long id) {
  return WithSession(
      id, [](CMirtelSession& s) { return s.DownloadProgress(); }, MIRTEL_PROGRESS_NONE);
}

long CMirtelCtrl::GetUploadProgress(long id) {
  return WithSession(
      id, [](CMirtelSession& s) { return s.UploadProgress(); }, MIRTEL_PROGRESS_NONE);
}

long CMirtelCtrl::StopDownload(long id) {
  return WithSession(id, [](CMirtelSession& s) { return s.StopDownload(false); });
}

long CMirtelCtrl::StopDownloadByTime(long id, long channel) {
  (void)channel;  // one download per device at a time
  return WithSession(id, [](CMirtelSession& s) { return s.StopDownload(true); });
}

// Needs m_mutex held. Finds the earliest deadline, at most a second away.
int CMirtelCtrl::PollTimeoutMs(CMirtelSession::Clock::time_point now) const {
  auto next = now + std::chrono::seconds(1);
  for (auto& [id, s] : m_sessions) next = std::min(next, s->NextDeadline());
  if (m_voice && !m_broadcastIds.empty()) next = std::min(next, m_nextVoice);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count();
  // The cast cuts off fractions, so 1 is added to avoid waking just before the deadline: 12.7 ms
  // gives 12, then 13. A deadline 5 ms past gives -4, clamped to 0, and a full second gives 1001,
  // clamped to 1000.
  return static_cast<int>(std::clamp<long long>(ms + 1, 0, 1000));
}

void CMirtelCtrl::Run() {
  kavo::InstallThreadAltStack();
  std::vector<pollfd> fds;
  std::vector<long> ids;
  std::vector<MirtelEvent> events;
  while (!m_stop) {
    int timeout;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      // Entry 0 is the wake descriptor, so ids[i] belongs to fds[i + 1]. Sessions without a socket
      // are left out here but still get their OnTimer below.
      fds.assign(1, pollfd{m_wakeFd, POLLIN, 0});
      ids.clear();
      for (auto& [id, s] : m_sessions) {
        if (s->Fd() < 0) continue;
        fds.push_back(pollfd{s->Fd(), s->PollEvents(), 0});
        ids.push_back(id);
      }
      timeout = PollTimeoutMs(CMirtelSession::Clock::now());
    }
    // Waits without the lock, so callers can go on. The result needs no check: after a failed poll
    // revents are still the zeros set above, and the pass serves the timers.
    poll(fds.data(), fds.size(), timeout);
    if (fds[0].revents & POLLIN) {
      uint64_t count;
      while (read(m_wakeFd, &count, sizeof count) > 0) {
      }
    }
    if (m_stop) break;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      auto now = CMirtelSession::Clock::now();
      for (size_t i = 0; i < ids.size(); ++i) {
        auto it = m_sessions.find(ids[i]);
        // While the poll slept the device may have been deleted or its session given another
        // socket; the result is then stale and skipped.
        if (it != m_sessions.end() && it->second->Fd() == fds[i + 1].fd)
          it->second->OnPoll(fds[i + 1].revents, now, events);
      }
      for (auto& [id, s] : m_sessions) s->OnTimer(now, events);
      SendBroadcastVoice(now);
    }
    // Called with m_mutex released, because sinks may call commands, which lock it.
    Deliver(events);
    events.clear();
  }
}

// Every 20 ms what the microphone caught goes to each device of the
// broadcast, the same frames to all (under m_mutex): G.711 in 20 ms pieces,
// AAC one access unit per frame.
void CMirtelCtrl::SendBroadcastVoice(CMirtelSession::Clock::time_point now) {
  if (!m_voice || m_broadcastIds.empty() || now < m_nextVoice) return;
  // Counted from now and not from the missed slot, so a late pass shifts the rhythm instead of
  // sending a burst to catch up.
  m_nextVoice = now + std::chrono::milliseconds(20);
  const double stamp = std::chrono::duration<double, std::milli>(now.time_since_epoch()).count();
  const std::string frames = PackTalkVoice(m_voice->Take(), stamp, m_voiceFormat.codec);
  if (frames.empty()) return;
  for (long id : m_broadcastIds) {
    auto it = m_sessions.find(id);
    if (it != m_sessions.end()) it->second->Send(frames);
  }
}

void CMirtelCtrl::Deliver(std::vector<MirtelEvent>& events) {
  if (events.empty()) return;
  std::lock_guard<std::recursive_mutex> deliver(m_deliverMutex);
  for (const MirtelEvent& ev : events) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      // Checked for each event, as the sink may have deleted the device while handling the one
      // before. The lock is dropped before Dispatch, while m_deliverMutex stays held and makes a
      // DeleteDevice on another thread wait.
      if (m_sessions.count(ev.id) == 0) continue;  // deleted meanwhile
    }
    if (m_sink) Dispatch(m_sink, ev);
  }
}

void CMirtelCtrl::Dispatch(_IMirtelCtrlEvents* sink, const MirtelEvent& ev) {
  const char* text = ev.text.c_str();
  const auto* data = reinterpret_cast<const unsigned char*>(ev.text.data());
  long length = static_cast<long>(ev.text.size());
  switch (ev.kind) {
    case MirtelEvent::kStatus: sink->StatusNotify(ev.id, ev.a, text); break;
    case MirtelEvent::kPtz: sink->PTZResponse(ev.id, ev.a, text); break;
    case MirtelEvent::kAux: sink->AUXResponse(ev.id, ev.a, text); break;
    case MirtelEvent::kAlarm: sink->AlarmInfoRecv(ev.id, data, length); break;
    case MirtelEvent::kMediaData:
      sink->MediaDataRecv(ev.id, data, length, reinterpret_cast<const unsigned char*>(ev.info.data()), ev.a);
      break;
    case MirtelEvent::kMediaParam: sink->MediaParamRecv(ev.id, text, ev.a); break;
    case MirtelEvent::kReplayStatus: sink->ReplayStatusNotify(ev.id, ev.a, ev.b); break;
    case MirtelEvent::kDownloadProgress: sink->DownloadProgress(ev.id, ev.a); break;
  }
}
