#pragma once
// A recording stand-in for the recorder SDK, for callers' unit tests: it
// keeps every call, returns the results a test sets, and delivers status
// events and answers to the registered callbacks on the test's own thread.
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "sdk/dravik/IDravik.h"

class FakeDravik : public IDravik {
 public:
  struct Call {
    std::string name;
    int handle = 0;
    int command = 0;
    std::string text;  // the text, path, address or user of the call
  };

  // Every call made so far, oldest first.
  std::vector<Call> Calls() const;
  void ClearCalls();
  // Result of the next logins (a handle or a failure); default: handles from 1.
  void SetLoginResult(int result) { m_loginResult = result; }
  // Result of every other call by its name ("GetConfig", "Upgrade", ...); default 0.
  void SetResult(const std::string& name, int result);
  void SetUpgradeProgress(int progress) { m_progress = progress; }

  // Runs the registered callbacks now; false when none is registered.
  bool DeliverStatus(int handle, int type, const std::string& data);
  bool DeliverAnswer(int handle, int word, const std::string& text);

  int Init() override;
  int Login(const char* address, int port, const char* user, const char* password) override;
  int Logout(int handle) override;
  int SetAutoReconnect(bool enable) override;
  int SetStatusEventCallBack(DravikStatusCallBack callback, void* user) override;
  int SetAUXResponseCallBack(DravikAUXResponseCallBack callback, void* user) override;
  int GetConfig(int handle, int command) override;
  int SetConfig(int handle, int command, const char* text, int length) override;
  int SystemControl(int handle, int command, const char* text) override;
  int RestoreConfig(int handle) override;
  int Reboot(int handle) override;
  int GetConfigFile(int handle, const char* path) override;
  int SetConfigFile(int handle, const char* path) override;
  int Upgrade(int handle, const char* path) override;
  int GetUpgradeProgress(int handle) override;

 private:
  int Record(const char* name, int handle, int command = 0, std::string text = {});

  mutable std::mutex m_mutex;
  std::vector<Call> m_calls;
  std::map<std::string, int> m_results;
  int m_loginResult = 0;  // 0: the next handle
  int m_nextHandle = 1;
  int m_progress = -1;
  DravikStatusCallBack m_status = nullptr;
  void* m_statusUser = nullptr;
  DravikAUXResponseCallBack m_answer = nullptr;
  void* m_answerUser = nullptr;
};
