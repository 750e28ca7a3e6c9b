/*
 * Turns calls that name a session by number into calls on session objects, refusing bad arguments
 * before a session sees them. Login opens a session with the table unlocked and enters it only
 * once it is logged in; Logout takes it out again. The calls in between copy the shared_ptr out
 * under m_mutex and use it after unlocking, so a Logout on another thread cannot destroy a session
 * in use. Requests return once queued and their answers come later through the dispatcher, whereas
 * RestoreConfig waits for its result.
 */
#include "sdk/dravik/DravikSdk.h"

#include <cstring>
#include <vector>

#include "sdk/dravik/DravikProtocol.h"

namespace {

// The commands whose answer the recorder gives to a system control request:
// GetConfig of them asks the same, so a re-sent request is answered alike.
const char* SystemControlText(int command) {
  // Null means the command is no such request and GetConfig sends a plain get; the " " of 3500 is
  // real text, sent with length 1.
  switch (command) {
    case 3000:
    case 3020: return "RESPONSE_PARAM";
    case 3500: return " ";
  }
  return nullptr;
}

bool ValidCommand(int command) { return command > 0 && command <= dravik::kCommandMask; }

}  // namespace

CDravikSdk& CDravikSdk::Instance() {
  static CDravikSdk sdk;
  return sdk;
}

CDravikSdk::~CDravikSdk() {
  std::map<int, std::shared_ptr<CDravikSession>> sessions;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    sessions.swap(m_sessions);
  }
  // Close joins the session's thread, which may be waiting for the dispatcher's lock while that
  // lock's holder waits for m_mutex. Closing with the table locked could therefore deadlock.
  for (auto& [handle, session] : sessions) session->Close();
}

void CDravikSdk::SetOptions(const DravikOptions& options) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_options = options;
  // The next Login builds a store for the new options; sessions already open keep the one they
  // were given.
  m_pins.reset();
}

// The program's pin store unless the options name another file.
std::shared_ptr<mirtel::PinStore> CDravikSdk::Pins() {
  // The deleter does nothing because this store is only borrowed, not owned by the pointer.
  if (!m_pins && m_options.pinFile.empty())
    m_pins = std::shared_ptr<mirtel::PinStore>(&mirtel::DevicePins(), [](mirtel::PinStore*) {});
  if (!m_pins) m_pins = std::make_shared<mirtel::PinStore>(m_options.pinFile);
  return m_pins;
}

std::shared_ptr<CDravikSession> CDravikSdk::Find(int handle) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_sessions.find(handle);
  return it == m_sessions.end() ? nullptr : it->second;
}

int CDravikSdk::Login(const char* address, int port, const char* user, const char* password) {
  if (!address || !user || !password) return DRAVIK_E_ARGS;
  // Taken before the attempt, so a failed login also uses up its number.
  const int handle = m_nextHandle.fetch_add(1);
  DravikOptions options;
  std::shared_ptr<mirtel::PinStore> pins;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    options = m_options;
    pins = Pins();
  }
  if (!m_tls) return DRAVIK_E_OFFLINE;
  auto session = std::make_shared<CDravikSession>(handle, address, port, user, kavo::SecretString(password), options,
                                                  m_tls.get(), std::move(pins), m_dispatcher, m_autoReconnect);
  int rc = session->Open();
  // A positive code would look like a handle to the caller, so it becomes an error.
  if (rc != DRAVIK_OK) return rc < 0 ? rc : DRAVIK_E_ARGS;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sessions[handle] = session;
  }
  // Sent after the table entry exists, so a callback that uses the handle at once finds its
  // session.
  session->Replay([this](int h, int type, std::string data) { m_dispatcher.PostStatus(h, type, std::move(data)); });
  return handle;
}

int CDravikSdk::Logout(int handle) {
  std::shared_ptr<CDravikSession> session;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_sessions.find(handle);
    if (it == m_sessions.end()) return DRAVIK_E_ARGS;
    session = std::move(it->second);
    // Erased before the slow Close, so a second Logout of the same handle gets DRAVIK_E_ARGS.
    m_sessions.erase(it);
  }
  session->Close();
  return DRAVIK_OK;
}

int CDravikSdk::SetAutoReconnect(bool enable) {
  // Sessions refer to this very flag, so the change also reaches those already logged in.
  m_autoReconnect = enable;
  return DRAVIK_OK;
}

int CDravikSdk::SetStatusEventCallBack(DravikStatusCallBack callback, void* user) {
  // A callback set after a login still learns the current state: each online session repeats its
  // login, channel count and map.
  m_dispatcher.SetStatusCallBack(callback, user, [this](const CDravikSession::Post& post) {
    std::vector<std::shared_ptr<CDravikSession>> sessions;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      for (auto& [handle, session] : m_sessions) sessions.push_back(session);
    }
    for (auto& session : sessions) session->Replay(post);
  });
  return DRAVIK_OK;
}

int CDravikSdk::SetAUXResponseCallBack(DravikAUXResponseCallBack callback, void* user) {
  m_dispatcher.SetAnswerCallBack(callback, user);
  return DRAVIK_OK;
}

int CDravikSdk::GetConfig(int handle, int command) {
  if (const char* text = SystemControlText(command)) return SystemControl(handle, command, text);
  auto session = Find(handle);
  if (!session || !ValidCommand(command)) return DRAVIK_E_ARGS;
  return session->SendRequest(dravik::kGet, command, {});
}

int CDravikSdk::SetConfig(int handle, int command, const char* text, int length) {
  auto session = Find(handle);
  if (!session || !ValidCommand(command) || !text || length < 0) return DRAVIK_E_ARGS;
  if (static_cast<uint32_t>(length) > dravik::kMaxText) return DRAVIK_E_TOO_LONG;
  // The text is taken by length, so zero bytes inside it are kept.
  return session->SendRequest(dravik::kSet, command, std::string(text, static_cast<size_t>(length)));
}

int CDravikSdk::SystemControl(int handle, int command, const char* text) {
  auto session = Find(handle);
  if (!session || !ValidCommand(command)) return DRAVIK_E_ARGS;
  // The scan stops one past the limit, enough to tell too long from just fitting; null text goes
  // out as empty.
  size_t length = text ? strnlen(text, dravik::kMaxText + 1) : 0;
  if (length > dravik::kMaxText) return DRAVIK_E_TOO_LONG;
  return session->SendRequest(dravik::kSysCtl, command, std::string(text ? text : "", length));
}

int CDravikSdk::RestoreConfig(int handle) {
  auto session = Find(handle);
  return session ? session->Restore() : DRAVIK_E_ARGS;
}

int CDravikSdk::Reboot(int handle) {
  auto session = Find(handle);
  return session ? session->Reboot() : DRAVIK_E_ARGS;
}

int CDravikSdk::GetConfigFile(int handle, const char* path) {
  auto session = Find(handle);
  if (!session || !path || !*path) return DRAVIK_E_ARGS;
  return session->StartDownload(path);
}

int CDravikSdk::SetConfigFile(int handle, const char* path) {
  auto session = Find(handle);
  if (!session || !path || !*path) return DRAVIK_E_ARGS;
  return session->StartUpload(dravik::kConfigFile, path);
}

int CDravikSdk::Upgrade(int handle, const char* path) {
  auto session = Find(handle);
  if (!session || !path || !*path) return DRAVIK_E_ARGS;
  return session->StartUpload(dravik::kFirmware, path);
}

int CDravikSdk::GetUpgradeProgress(int handle) {
  auto session = Find(handle);
  // An unknown handle reads as -1, the same as a failed firmware upload.
  return session ? session->UpgradeProgress() : -1;
}
