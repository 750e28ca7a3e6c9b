#pragma once
// A recording stand-in for the ONVIF library in callers' unit tests: every
// call is logged with its arguments, results and out blocks are scripted,
// and RaiseAlarm plays a device alarm through a stored callback.
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "IVistel.h"
#include "core/DeviceBlocks.h"

class FakeVistel : public IVistel {
 public:
  struct Call {
    std::string name;                       // "GetDevInfo", "PtzContinuousMove", ...
    std::string url, user, password, text;  // text: preset name or number, IP, settings
    int direction = -1, handle = 0;
    float pan = 0, tilt = 0;
    std::string profileToken;  // PTZ calls: the block's profile token
  };

  // Scripted answers.
  std::map<std::string, int> results;  // by call name; 0 when absent
  std::vector<std::string> searchUrls;
  std::map<std::string, std::string> addrByIp;
  OnvifCapabilitiesBlock caps{};
  OnvifDevInfoBlock devInfo{};
  std::vector<std::string> presets;
  std::string networkError;

  std::vector<Call> Calls() const;
  std::vector<std::string> CallNames() const;
  void ClearCalls();
  // Calls the callback of a live subscription; false when there is none.
  bool RaiseAlarm(int handle, const OVF_ALARM_INFO& info);
  bool HasSubscription(int handle) const;

  void StartSearch() override;
  void StopSearch() override;
  int GetSearchCount() override;
  int GetSearchInfo(char* url, int index) override;
  int GetAddrByIP(const char* ip, char* url) override;
  int GetCapabilities(const char* url, const char* user, const char* password, void* caps) override;
  int GetDevInfo(const char* url, const char* user, const char* password, void* info) override;
  int SetNetworkInterface(const char* url, const char* user, const char* password, const OVF_NET_SETTINGS* settings,
                          char* error, int errorSize) override;
  int SetCallBackAlarmInfo(const char* eventUrl, const char* user, const char* password, OVF_ALARM_CALLBACK callback,
                           void* context) override;
  int UnSetCallBackAlarmInfo(int handle) override;
  int PtzContinuousMove(const void* info, int direction, float pan, float tilt, const char* user,
                        const char* password) override;
  int PtzStopMove(const void* info, const char* user, const char* password) override;
  int PtzZoom(const void* info, int direction, float speed, const char* user, const char* password) override;
  int PtzStopZoom(const void* info, const char* user, const char* password) override;
  int PtzGetPresets(const void* info, const char* user, const char* password, char (*names)[64], int* count) override;
  int PtzGotoPreset(const void* info, const char* user, const char* password, const char* name) override;
  int PtzAddPreset(const void* info, const char* user, const char* password, const char* number) override;
  int PtzRemovePreset(const void* info, const char* user, const char* password, const char* name) override;

 private:
  int Record(Call call);
  int PtzRecord(const char* name, const void* info, const char* user, const char* password, const char* text,
                int direction = -1, float pan = 0, float tilt = 0);

  struct Subscription {
    OVF_ALARM_CALLBACK callback;
    void* context;
  };
  mutable std::mutex mutex_;
  std::vector<Call> calls_;
  std::map<int, Subscription> subscriptions_;
  int lastHandle_ = 0;
};
