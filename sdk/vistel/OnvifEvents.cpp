/*
 * Keeps alarm subscriptions running on a thread each and turns device notifications into
 * callbacks. AddSubscription starts a CAlarmSubscription and files it under a handle; its Run loop
 * creates a pull point, renews it, pulls messages and passes them to Deliver, where CAlarmEdges
 * lets through only changes to active. An empty pullPoint_.address means there is no subscription,
 * and failures clear it to make the loop create a new one. Stop sets stop_, signals cancelFd_ to
 * wake the loop's waits, and joins the thread.
 */
#include "OnvifEvents.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <sys/time.h>
#include <chrono>
#include <cstring>

#include "Crypto.h"
#include "VistelErrors.h"
#include "WsSecurity.h"
#include "sys/SysLog.h"
#include "sys/TextCodec.h"
#include "sys/ThreadAltStack.h"

namespace vistel {
namespace {

struct TopicRule {
  const char* topic;  // a prefix of the normalized topic
  const char* state;  // the data item that carries the state
  int type;
};

// Motion 14, digital input rising 16, video block (tamper) 13, video lost 12.
const TopicRule kTopicRules[] = {
    {"VideoSource/MotionAlarm", "State", 14},
    {"RuleEngine/CellMotionDetector/Motion", "IsMotion", 14},
    {"RuleEngine/MotionRegionDetector/Motion", "State", 14},
    {"Device/Trigger/DigitalInput", "LogicalState", 16},
    {"RuleEngine/TamperDetector/Tamper", "IsTamper", 13},
    {"VideoSource/GlobalSceneChange", "State", 13},
    {"VideoSource/SignalLoss", "State", 12},
};

// The source items are part of the key, so two inputs that share a topic keep separate states, as
// in "Device/Trigger/DigitalInput|Token=1" and "...|Token=2".
std::string SourceKey(const Notification& n) {
  std::string key = NormalizeTopic(n.topic);
  for (const auto& s : n.source) key += "|" + s.first + "=" + s.second;
  return key;
}

}  // namespace

// Strips the namespace prefix from each segment: "tns1:VideoSource/tns1:MotionAlarm" becomes
// "VideoSource/MotionAlarm", the form used in kTopicRules.
std::string NormalizeTopic(const std::string& topic) {
  std::string out;
  size_t p = 0;
  while (p <= topic.size()) {
    size_t e = topic.find('/', p);
    std::string seg = topic.substr(p, e == std::string::npos ? std::string::npos : e - p);
    size_t colon = seg.find(':');
    if (colon != std::string::npos) seg.erase(0, colon + 1);
    if (!out.empty()) out += "/";
    out += seg;
    if (e == std::string::npos) break;
    p = e + 1;
  }
  return out;
}

// The first rule whose topic is a prefix of the normalized one decides, so longer topics below it
// match too. A matching message without the state item counts as inactive; with no match the
// result is 0 and active is left untouched.
int AlarmTypeOf(const Notification& n, bool& active) {
  std::string topic = NormalizeTopic(n.topic);
  for (const TopicRule& rule : kTopicRules) {
    if (topic.compare(0, std::strlen(rule.topic), rule.topic) != 0) continue;
    active = false;
    for (const auto& d : n.data)
      if (d.first == rule.state) ParseBool(d.second, active);
    return rule.type;
  }
  return 0;
}

// Writes local time as year, month, weekday (Sunday is 0), day, hour, minute, second and
// milliseconds. A time that cannot be parsed is replaced by the current one.
void FillAlarmTime(const std::string& utcTime, uint16_t out[8]) {
  time_t t = 0;
  int ms = 0;
  if (!ParseXsDateTime(utcTime, t, &ms)) {
    timeval now{};
    gettimeofday(&now, nullptr);
    t = now.tv_sec;
    ms = static_cast<int>(now.tv_usec / 1000);
  }
  tm lt{};
  localtime_r(&t, &lt);
  out[0] = static_cast<uint16_t>(lt.tm_year + 1900);
  out[1] = static_cast<uint16_t>(lt.tm_mon + 1);
  out[2] = static_cast<uint16_t>(lt.tm_wday);
  out[3] = static_cast<uint16_t>(lt.tm_mday);
  out[4] = static_cast<uint16_t>(lt.tm_hour);
  out[5] = static_cast<uint16_t>(lt.tm_min);
  out[6] = static_cast<uint16_t>(lt.tm_sec);
  out[7] = static_cast<uint16_t>(ms);
}

// Reports a type only when a source goes from inactive to active: true, true, false, true gives
// the type, 0, 0 and the type again. A source not seen before counts as inactive.
int CAlarmEdges::Report(const Notification& n) {
  bool active = false;
  int type = AlarmTypeOf(n, active);
  if (type == 0) return 0;
  std::string key = SourceKey(n);
  auto it = last_.find(key);
  bool wasActive = it != last_.end() && it->second;
  // Stored before the operation is looked at: an "Initialized" message that is already active
  // raises no alarm, and neither does a repeat of that state.
  last_[key] = active;
  if (n.operation == "Initialized" || n.operation == "Deleted") return 0;
  return active && !wasActive ? type : 0;
}

CAlarmSubscription::CAlarmSubscription(std::string eventUrl, Credentials credentials, OVF_ALARM_CALLBACK callback,
                                       void* context)
    : url_(std::move(eventUrl)),
      cred_(std::move(credentials)),
      callback_(callback),
      context_(context),
      options_(GetOptions()) {
  HttpUrl u;
  if (ParseHttpUrl(url_, u)) host_ = u.host;
}

CAlarmSubscription::~CAlarmSubscription() {
  // The thread holds a reference to this object, so the last release can happen on the thread
  // itself, which cannot join itself. Destroying a std::thread that is still joinable would end
  // the process.
  if (thread_.joinable()) thread_.detach();
  if (cancelFd_ >= 0) close(cancelFd_);
}

bool CAlarmSubscription::Start() {
  if (host_.empty() || !callback_) return false;
  cancelFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (cancelFd_ < 0) return false;
  // The object must be owned by a shared_ptr. The copy in the lambda keeps it, and cancelFd_,
  // alive until Run returns.
  std::shared_ptr<CAlarmSubscription> self = shared_from_this();
  thread_ = std::thread([self] { self->Run(); });
  return true;
}

void CAlarmSubscription::Stop() {
  // Set before the signal, so a woken thread already sees it. Sleep polls the eventfd without
  // reading it, so the signal stays up for later waits.
  stop_ = true;
  uint64_t one = 1;
  if (cancelFd_ >= 0 && write(cancelFd_, &one, sizeof one) < 0) {
  }
  if (!thread_.joinable()) return;
  // A callback may stop its own subscription; joining here would make the thread wait for itself.
  if (thread_.get_id() == std::this_thread::get_id()) {
    thread_.detach();  // the thread ends after the callback returns
    return;
  }
  thread_.join();
}

// Waits up to ms milliseconds but ends early on Stop; false means the thread should finish.
bool CAlarmSubscription::Sleep(int ms) {
  pollfd p{cancelFd_, POLLIN, 0};
  poll(&p, 1, ms);
  return !stop_;
}

std::string CAlarmSubscription::NextMessageId() { return RandomUuid(); }

int CAlarmSubscription::Create(CSoapClient& client) {
  std::string reply;
  int r = client.Call(CreatePullPointSubscriptionRequest(options_.subscriptionSeconds), reply);
  if (r == kOvfOk) r = ParseCreatePullPoint(reply, pullPoint_);
  if (r != kOvfOk) return r;
  pullPoint_.address = ReplaceUrlHost(pullPoint_.address, host_);
  time_t life = options_.subscriptionSeconds;
  // Both times come from the device, so a wrong device clock cancels out. With 60 seconds between
  // them, the renewal is due after 30 seconds of local time.
  if (pullPoint_.terminationTime > pullPoint_.currentTime && pullPoint_.currentTime > 0)
    life = pullPoint_.terminationTime - pullPoint_.currentTime;
  renewAt_ = time(nullptr) + (life > 2 ? life / 2 : 1);
  kavo::SysLog(6, "Vistel: alarm subscription at %s", pullPoint_.address.c_str());
  return kOvfOk;
}

int CAlarmSubscription::Pull() {
  auto started = std::chrono::steady_clock::now();
  HttpLimits limits = options_.http;
  // The device may hold the request open for the whole pull timeout, so that time is added to the
  // usual limit: 10 seconds add 10000 ms.
  limits.totalMs += options_.pullTimeoutSeconds * 1000;
  CSoapClient client(pullPoint_.address, cred_, clockOffset_, limits, cancelFd_);
  std::string reply;
  int r = client.Call(PullMessagesRequest(pullPoint_.address, pullPoint_.referenceParameters, NextMessageId(),
                                          options_.pullTimeoutSeconds, 10),
                      reply);
  std::vector<Notification> messages;
  if (r == kOvfOk) r = ParsePullMessages(reply, messages);
  if (r != kOvfOk) return r;
  for (const Notification& n : messages) {
    // Stop may be called between two callbacks; the rest of the batch is then dropped.
    if (stop_) break;
    Deliver(n);
  }
  // A device that ignores the long-poll timeout answers an empty pull at
  // once; without a pause the thread would flood it with requests.
  if (messages.empty() && std::chrono::steady_clock::now() - started < std::chrono::milliseconds(500)) Sleep(1000);
  return kOvfOk;
}

int CAlarmSubscription::Renew() {
  CSoapClient client(pullPoint_.address, cred_, clockOffset_, options_.http, cancelFd_);
  std::string reply;
  int r = client.Call(RenewRequest(pullPoint_.address, pullPoint_.referenceParameters, NextMessageId(),
                                   options_.subscriptionSeconds),
                      reply);
  if (r == kOvfOk) r = ParseEmptyResponse(reply, "RenewResponse");
  // Counts from the duration that was requested, not from a time in the reply.
  if (r == kOvfOk) renewAt_ = time(nullptr) + (options_.subscriptionSeconds > 2 ? options_.subscriptionSeconds / 2 : 1);
  return r;
}

// Runs after Stop has signalled cancelFd_, so this client is not given it; the request would
// otherwise be cancelled. Stop waits in join meanwhile, hence the limits of at most 1 second to
// connect and 2 in total. The result is ignored because the subscription is given up either way.
void CAlarmSubscription::Unsubscribe() {
  HttpLimits limits = options_.http;
  limits.connectMs = limits.connectMs < 1000 ? limits.connectMs : 1000;
  limits.totalMs = limits.totalMs < 2000 ? limits.totalMs : 2000;
  CSoapClient client(pullPoint_.address, cred_, clockOffset_, limits);
  std::string reply;
  client.Call(UnsubscribeRequest(pullPoint_.address, pullPoint_.referenceParameters, NextMessageId()), reply);
  pullPoint_ = PullPoint();
}

// Calls back on the pull thread, so a slow callback delays the next pull and renewal. info lives
// on the stack and is valid only during the call.
void CAlarmSubscription::Deliver(const Notification& n) {
  int type = edges_.Report(n);
  if (type <= 0) return;
  OVF_ALARM_INFO info{};
  kavo::CopyField(info.szAddr, host_);
  FillAlarmTime(n.utcTime, info.wTime);
  info.nAlarmType = type;
  kavo::CopyField(info.szText, kavo::Utf8ToGbk(NormalizeTopic(n.topic)));
  callback_(&info, context_);
}

void CAlarmSubscription::Run() {
  kavo::InstallThreadAltStack();
  while (!stop_) {
    if (pullPoint_.address.empty()) {
      CSoapClient client(url_, cred_, clockOffset_, options_.http, cancelFd_);
      int r = Create(client);
      // Tried only while the offset is 0; once one is learned, a refusal goes straight to the
      // retry delay.
      if (r == kOvfAuth && clockOffset_ == 0) {
        // The device may refuse our clock: learn its own from the device
        // service at the standard path and try again at once.
        HttpUrl u;
        ParseHttpUrl(url_, u);
        u.path = "/onvif/device_service";
        CSoapClient anonymous(FormatHttpUrl(u), {}, 0, options_.http, cancelFd_);
        std::string reply;
        time_t device = 0;
        if (anonymous.Call(GetSystemDateAndTimeRequest(), reply) == kOvfOk &&
            ParseSystemDateAndTime(reply, device) == kOvfOk && device != time(nullptr)) {
          clockOffset_ = static_cast<int>(device - time(nullptr));
          // The client was built with the old offset and has to be told before the second attempt.
          client.setClockOffset(clockOffset_);
          r = Create(client);
        }
      }
      if (r != kOvfOk) {
        if (r != kOvfCancelled) kavo::SysLog(3, "Vistel: alarm subscription to %s failed (%d)", url_.c_str(), r);
        Sleep(options_.retryMs);
        continue;
      }
    }
    // A failed renewal clears the pull point, and the next line then returns to the top of the
    // loop to create a new one.
    if (time(nullptr) >= renewAt_ && Renew() != kOvfOk && !stop_) pullPoint_ = PullPoint();
    if (stop_ || pullPoint_.address.empty()) continue;
    int r = Pull();
    if (r != kOvfOk && !stop_) {
      kavo::SysLog(3, "Vistel: pulling alarms from %s failed (%d)", pullPoint_.address.c_str(), r);
      pullPoint_ = PullPoint();
      Sleep(options_.retryMs);
    }
  }
  if (!pullPoint_.address.empty()) Unsubscribe();
}

namespace {

// Subscriptions still open when the process ends are stopped and joined
// here, so no pull thread outlives the program.
struct SubscriptionTable {
  std::mutex mutex;
  std::map<int, std::shared_ptr<CAlarmSubscription>> subs;
  int lastHandle = 0;
  ~SubscriptionTable() {
    for (auto& s : subs) s.second->Stop();
  }
};

// Built on first use and destroyed at program exit, which runs the destructor above.
SubscriptionTable& Table() {
  static SubscriptionTable table;
  return table;
}

}  // namespace

int AddSubscription(const std::string& eventUrl, const Credentials& credentials, OVF_ALARM_CALLBACK callback,
                    void* context) {
  SubscriptionTable& t = Table();
  auto sub = std::make_shared<CAlarmSubscription>(eventUrl, credentials, callback, context);
  std::lock_guard<std::mutex> lock(t.mutex);
  // Returns 0 for failure, so handles start at 1. They are not reused, and the check keeps the
  // counter from overflowing. A failed start uses up no handle.
  if (t.lastHandle == 0x7FFFFFFF || !sub->Start()) return 0;
  t.subs[++t.lastHandle] = sub;
  return t.lastHandle;
}

bool RemoveSubscription(int handle) {
  SubscriptionTable& t = Table();
  std::shared_ptr<CAlarmSubscription> sub;
  {
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.subs.find(handle);
    if (it == t.subs.end()) return false;
    sub = it->second;
    t.subs.erase(it);
  }
  // Called after the lock is released: Stop may wait for a running callback, and one that itself
  // adds or removes a subscription needs the same mutex. The local sub keeps the object alive
  // after the erase.
  sub->Stop();
  return true;
}

}  // namespace vistel
