/*
 * Keeps each call in m_calls and answers it from values a test has set, with no network behind it.
 * Most methods go through Record, which stores the call and looks up its result by method name;
 * Login and GetUpgradeProgress take theirs from fields of their own. Callbacks are stored when
 * registered and run only when a test calls DeliverStatus or DeliverAnswer. m_mutex guards the
 * calls, results and callbacks and isn't recursive, so no method may hold it while calling Record
 * or a callback.
 */
#include "sdk/dravik/FakeDravik.h"

std::vector<FakeDravik::Call> FakeDravik::Calls() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_calls;
}

void FakeDravik::ClearCalls() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_calls.clear();
}

void FakeDravik::SetResult(const std::string& name, int result) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_results[name] = result;
}

// Stores the call before looking up the result, so a call set to fail is recorded too. A name
// without a set result gives 0.
int FakeDravik::Record(const char* name, int handle, int command, std::string text) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_calls.push_back(Call{name, handle, command, std::move(text)});
  auto it = m_results.find(name);
  return it == m_results.end() ? 0 : it->second;
}

bool FakeDravik::DeliverStatus(int handle, int type, const std::string& data) {
  DravikStatusCallBack cb;
  void* user;
  {
    // The callback and its user pointer are copied as a pair under the lock and called after it is
    // released. A callback that calls back into this object would otherwise deadlock in Record.
    std::lock_guard<std::mutex> lock(m_mutex);
    cb = m_status;
    user = m_statusUser;
  }
  if (!cb) return false;
  cb(handle, type, data.c_str(), user);
  return true;
}

bool FakeDravik::DeliverAnswer(int handle, int word, const std::string& text) {
  DravikAUXResponseCallBack cb;
  void* user;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    cb = m_answer;
    user = m_answerUser;
  }
  if (!cb) return false;
  cb(handle, word, text.c_str(), user);
  return true;
}

int FakeDravik::Init() { return Record("Init", 0); }

int FakeDravik::Login(const char* address, int port, const char*, const char*) {
  // Record's return value is dropped, so SetResult("Login", ...) has no effect here. With
  // m_loginResult 0, two logins give handles 1 and 2; a non-zero value is returned for each login
  // and uses up no handle.
  Record("Login", 0, port, address ? address : "");
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_loginResult != 0 ? m_loginResult : m_nextHandle++;
}

int FakeDravik::Logout(int handle) { return Record("Logout", handle); }
int FakeDravik::SetAutoReconnect(bool enable) { return Record("SetAutoReconnect", 0, enable ? 1 : 0); }

int FakeDravik::SetStatusEventCallBack(DravikStatusCallBack callback, void* user) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_status = callback;
    m_statusUser = user;
  }
  return Record("SetStatusEventCallBack", 0, callback ? 1 : 0);
}

int FakeDravik::SetAUXResponseCallBack(DravikAUXResponseCallBack callback, void* user) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answer = callback;
    m_answerUser = user;
  }
  return Record("SetAUXResponseCallBack", 0, callback ? 1 : 0);
}

int FakeDravik::GetConfig(int handle, int command) { return Record("GetConfig", handle, command); }
int FakeDravik::SetConfig(int handle, int command, const char* text, int length) {
  // Exactly length bytes are kept, embedded zeros included; a null text or a length of 0 or less
  // is recorded as empty.
  return Record("SetConfig", handle, command, text && length > 0 ? std::string(text, length) : std::string());
}
int FakeDravik::SystemControl(int handle, int command, const char* text) {
  return Record("SystemControl", handle, command, text ? text : "");
}
int FakeDravik::RestoreConfig(int handle) { return Record("RestoreConfig", handle); }
int FakeDravik::Reboot(int handle) { return Record("Reboot", handle); }
int FakeDravik::GetConfigFile(int handle, const char* path) {
  return Record("GetConfigFile", handle, 0, path ? path : "");
}
int FakeDravik::SetConfigFile(int handle, const char* path) {
  return Record("SetConfigFile", handle, 0, path ? path : "");
}
int FakeDravik::Upgrade(int handle, const char* path) { return Record("Upgrade", handle, 0, path ? path : ""); }
int FakeDravik::GetUpgradeProgress(int handle) {
  Record("GetUpgradeProgress", handle);
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_progress;
}
