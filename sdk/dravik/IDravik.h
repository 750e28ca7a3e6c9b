#pragma once
// The recorder SDK's calls as a C++ interface, so that a caller's tests can
// put the recording fake (FakeDravik.h) behind the C calls of Dravik.h.
#include "sdk/dravik/Dravik.h"

class IDravik {
 public:
  virtual ~IDravik() = default;
  virtual int Init() = 0;
  virtual int Login(const char* address, int port, const char* user, const char* password) = 0;
  virtual int Logout(int handle) = 0;
  virtual int SetAutoReconnect(bool enable) = 0;
  virtual int SetStatusEventCallBack(DravikStatusCallBack callback, void* user) = 0;
  virtual int SetAUXResponseCallBack(DravikAUXResponseCallBack callback, void* user) = 0;
  virtual int GetConfig(int handle, int command) = 0;
  virtual int SetConfig(int handle, int command, const char* text, int length) = 0;
  virtual int SystemControl(int handle, int command, const char* text) = 0;
  virtual int RestoreConfig(int handle) = 0;
  virtual int Reboot(int handle) = 0;
  virtual int GetConfigFile(int handle, const char* path) = 0;
  virtual int SetConfigFile(int handle, const char* path) = 0;
  virtual int Upgrade(int handle, const char* path) = 0;
  virtual int GetUpgradeProgress(int handle) = 0;
};

namespace dravik {

// The implementation behind the C calls: the real SDK unless a test put
// another in place. SetImplementation(nullptr) restores the real one.
IDravik& Implementation();
void SetImplementation(IDravik* impl);

}  // namespace dravik
