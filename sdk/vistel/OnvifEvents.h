#pragma once
// Alarm subscriptions: a pull point per subscription, pulled on its own
// thread, renewed before it expires and made again when lost; events are
// mapped to the program's alarm codes and reported on their rising edge.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "OnvifReplies.h"
#include "SoapClient.h"
#include "Vistel.h"
#include "VistelOptions.h"

namespace vistel {

// The alarm code of an event topic (0: not an alarm) and whether the
// event's state item says the alarm is on.
int AlarmTypeOf(const Notification& n, bool& active);
// "tns1:RuleEngine/tnsx:CellMotionDetector/Motion" -> "RuleEngine/CellMotionDetector/Motion".
std::string NormalizeTopic(const std::string& topic);
// The eight time fields in local time from an xs:dateTime (now when unusable).
void FillAlarmTime(const std::string& utcTime, uint16_t out[8]);

// Remembers each alarm source's last state so that only a change to "on" is
// reported; initial states are learnt without a report.
class CAlarmEdges {
 public:
  // The alarm code to report for this event, or 0.
  int Report(const Notification& n);

 private:
  std::map<std::string, bool> last_;
};

class CAlarmSubscription : public std::enable_shared_from_this<CAlarmSubscription> {
 public:
  CAlarmSubscription(std::string eventUrl, Credentials credentials, OVF_ALARM_CALLBACK callback, void* context);
  ~CAlarmSubscription();

  bool Start();
  // Cancels any exchange in flight, unsubscribes and joins the thread.
  // From the subscription's own thread (inside the callback) it only asks
  // the thread to end.
  void Stop();

 private:
  void Run();
  int Create(CSoapClient& client);
  int Pull();
  int Renew();
  void Unsubscribe();
  void Deliver(const Notification& n);
  bool Sleep(int ms);  // false when stopped meanwhile
  std::string NextMessageId();

  std::string url_, host_;
  Credentials cred_;
  OVF_ALARM_CALLBACK callback_;
  void* context_;
  Options options_;
  int cancelFd_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  int clockOffset_ = 0;
  PullPoint pullPoint_;
  time_t renewAt_ = 0;
  CAlarmEdges edges_;
};

// The table of subscriptions by handle; handles are never reused.
int AddSubscription(const std::string& eventUrl, const Credentials& credentials, OVF_ALARM_CALLBACK callback,
                    void* context);
bool RemoveSubscription(int handle);

}  // namespace vistel
