/*
 * Answers the ONVIF library's calls from scripted fields and keeps a log of them. Each library
 * call builds a Call and passes it to Record, directly or through PtzRecord, which logs it and
 * looks up the scripted result by the call's name; the method then fills its out parameters from
 * the scripted data. Alarm subscriptions live in a map by handle until they are removed, and
 * RaiseAlarm fires them on the caller's thread. One mutex guards the log and the subscriptions; it
 * is not recursive, so a method calls Record before it takes the lock itself.
 */
#include "FakeVistel.h"

#include <cstring>

#include "sys/TextCodec.h"

namespace {
// A null argument is logged as an empty string, so the log can't tell the two apart.
std::string Text(const char* s) { return s ? s : ""; }

FakeVistel::Call Named(const char* name, const char* url = nullptr, const char* user = nullptr,
                       const char* password = nullptr) {
  FakeVistel::Call c;
  c.name = name;
  c.url = Text(url);
  c.user = Text(user);
  c.password = Text(password);
  return c;
}
}  // namespace

std::vector<FakeVistel::Call> FakeVistel::Calls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

std::vector<std::string> FakeVistel::CallNames() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> names;
  for (const Call& c : calls_) names.push_back(c.name);
  return names;
}

void FakeVistel::ClearCalls() {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.clear();
}

// Takes the lock itself, so it must not be called with mutex_ held.
int FakeVistel::Record(Call call) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Looked up before the push: the move below may empty call.name.
  auto it = results.find(call.name);
  calls_.push_back(std::move(call));
  return it == results.end() ? 0 : it->second;
}

// Shared by the PTZ calls. A non-null info must point to an OnvifDevInfoBlock, as the profile
// token is read straight from it.
int FakeVistel::PtzRecord(const char* name, const void* info, const char* user, const char* password, const char* text,
                          int direction, float pan, float tilt) {
  Call c = Named(name, nullptr, user, password);
  c.text = Text(text);
  c.direction = direction;
  c.pan = pan;
  c.tilt = tilt;
  if (info) {
    const auto* block = static_cast<const OnvifDevInfoBlock*>(info);
    // strnlen bounds the read to the field, so a token that fills it without a terminating NUL is
    // still read correctly.
    c.profileToken = std::string(block->szProfileToken, strnlen(block->szProfileToken, sizeof block->szProfileToken));
  }
  return Record(std::move(c));
}

// The subscription is copied out and the lock dropped before the callback runs, so the callback
// may call back into this object, for example to unsubscribe, without a deadlock. The callback
// gets a local copy of info that lives only until it returns.
bool FakeVistel::RaiseAlarm(int handle, const OVF_ALARM_INFO& info) {
  Subscription s{};
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = subscriptions_.find(handle);
    if (it == subscriptions_.end()) return false;
    s = it->second;
  }
  OVF_ALARM_INFO copy = info;
  s.callback(&copy, s.context);
  return true;
}

bool FakeVistel::HasSubscription(int handle) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return subscriptions_.count(handle) != 0;
}

void FakeVistel::StartSearch() { Record(Named("StartSearch")); }
void FakeVistel::StopSearch() { Record(Named("StopSearch")); }

int FakeVistel::GetSearchCount() {
  Record(Named("GetSearchCount"));
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(searchUrls.size());
}

int FakeVistel::GetSearchInfo(char* url, int index) {
  Call c = Named("GetSearchInfo");
  c.handle = index;
  int r = Record(c);
  std::lock_guard<std::mutex> lock(mutex_);
  // The call is already logged by now; a bad index or null url gives -1 whatever result is
  // scripted.
  if (index < 0 || index >= static_cast<int>(searchUrls.size()) || !url) return -1;
  kavo::CopyText(url, 256, searchUrls[index]);
  return r;
}

int FakeVistel::GetAddrByIP(const char* ip, char* url) {
  Call c = Named("GetAddrByIP");
  c.text = Text(ip);
  int r = Record(c);
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = addrByIp.find(Text(ip));
  // An unknown IP fails even when no result is scripted: a scripted non-zero code wins, otherwise
  // -2.
  if (it == addrByIp.end()) return r ? r : -2;
  if (url) kavo::CopyText(url, 256, it->second);
  return r;
}

int FakeVistel::GetCapabilities(const char* url, const char* user, const char* password, void* out) {
  int r = Record(Named("GetCapabilities", url, user, password));
  std::lock_guard<std::mutex> lock(mutex_);
  // The block is filled even when the scripted result is an error, unlike in GetDevInfo, which
  // leaves out untouched then.
  if (out) std::memcpy(out, &caps, sizeof caps);
  return r;
}

int FakeVistel::GetDevInfo(const char* url, const char* user, const char* password, void* out) {
  int r = Record(Named("GetDevInfo", url, user, password));
  std::lock_guard<std::mutex> lock(mutex_);
  if (out && r == 0) std::memcpy(out, &devInfo, sizeof devInfo);
  return r;
}

int FakeVistel::SetNetworkInterface(const char* url, const char* user, const char* password,
                                    const OVF_NET_SETTINGS* settings, char* error, int errorSize) {
  Call c = Named("SetNetworkInterface", url, user, password);
  // The four settings are logged as one text in the order address, mask, gateway, DNS, joined by
  // commas.
  if (settings)
    c.text = std::string(settings->szIPAddr) + "," + settings->szNetMask + "," + settings->szGateway + "," +
             settings->szDNS;
  int r = Record(c);
  std::lock_guard<std::mutex> lock(mutex_);
  // On success the error buffer is overwritten with an empty text, so no older message stays in
  // it.
  if (error && errorSize > 0) kavo::CopyText(error, static_cast<size_t>(errorSize), r ? networkError : std::string());
  return r;
}

int FakeVistel::SetCallBackAlarmInfo(const char* eventUrl, const char* user, const char* password,
                                     OVF_ALARM_CALLBACK callback, void* context) {
  int r = Record(Named("SetCallBackAlarmInfo", eventUrl, user, password));
  // This call returns a handle, not an error code: 0 stands for failure, whichever non-zero result
  // was scripted.
  if (r != 0 || !callback) return 0;
  std::lock_guard<std::mutex> lock(mutex_);
  // Incremented first, so handles start at 1, never clash with the 0 of a failure, and are not
  // reused after an unsubscribe.
  subscriptions_[++lastHandle_] = {callback, context};
  calls_.back().handle = lastHandle_;
  return lastHandle_;
}

int FakeVistel::UnSetCallBackAlarmInfo(int handle) {
  Call c = Named("UnSetCallBackAlarmInfo");
  c.handle = handle;
  int r = Record(c);
  std::lock_guard<std::mutex> lock(mutex_);
  // A live subscription is removed even when an error is scripted; an unknown or already removed
  // handle gives -1.
  return subscriptions_.erase(handle) ? r : -1;
}

int FakeVistel::PtzContinuousMove(const void* info, int direction, float pan, float tilt, const char* user,
                                  const char* password) {
  return PtzRecord("PtzContinuousMove", info, user, password, nullptr, direction, pan, tilt);
}
int FakeVistel::PtzStopMove(const void* info, const char* user, const char* password) {
  return PtzRecord("PtzStopMove", info, user, password, nullptr);
}
int FakeVistel::PtzZoom(const void* info, int direction, float speed, const char* user, const char* password) {
  // The zoom speed is logged in the call's pan field; tilt stays 0.
  return PtzRecord("PtzZoom", info, user, password, nullptr, direction, speed);
}
int FakeVistel::PtzStopZoom(const void* info, const char* user, const char* password) {
  return PtzRecord("PtzStopZoom", info, user, password, nullptr);
}
int FakeVistel::PtzGetPresets(const void* info, const char* user, const char* password, char (*names)[64], int* count) {
  int r = PtzRecord("PtzGetPresets", info, user, password, nullptr);
  std::lock_guard<std::mutex> lock(mutex_);
  if (!count) return -1;
  int n = 0;
  // On entry *count is the room in names, on return the number filled: with 5 presets and *count =
  // 3, the first 3 are copied and *count stays 3. A null names gives 0, and so does a scripted
  // error.
  for (size_t i = 0; names && i < presets.size() && n < *count; ++i) kavo::CopyField(names[n++], presets[i]);
  *count = r == 0 ? n : 0;
  return r;
}
int FakeVistel::PtzGotoPreset(const void* info, const char* user, const char* password, const char* name) {
  return PtzRecord("PtzGotoPreset", info, user, password, name);
}
int FakeVistel::PtzAddPreset(const void* info, const char* user, const char* password, const char* number) {
  int r = PtzRecord("PtzAddPreset", info, user, password, number);
  std::lock_guard<std::mutex> lock(mutex_);
  // The number doubles as the preset's name, so PtzGetPresets lists it and PtzRemovePreset finds
  // it by the same text.
  if (r == 0 && number) presets.push_back(number);
  return r;
}
int FakeVistel::PtzRemovePreset(const void* info, const char* user, const char* password, const char* name) {
  int r = PtzRecord("PtzRemovePreset", info, user, password, name);
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = presets.begin(); r == 0 && name && it != presets.end(); ++it)
    if (*it == name) {
      // Only the first match goes, and the loop must end here because erase invalidates the
      // iterator. A name that isn't found still returns the scripted result.
      presets.erase(it);
      break;
    }
  return r;
}
