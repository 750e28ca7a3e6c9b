/*
 * Tries a list of logins on a private device control and returns the first result of each in
 * target order. CheckDevLogins attaches a LoginAnswers sink before the first AddDevice, ties each
 * returned id to its target index, then blocks until nothing is pending, the deadline passes or
 * exchanges are stopped. Status calls and the waiting code meet in the sink's maps and counter,
 * all under one mutex. The other functions build a target from a found device, turn an answer into
 * a string id and ask the user for a login.
 */
#include "devices/DevLoginCheck.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

#include "core/SecretMemory.h"
#include "devices/FoundDevRecords.h"
#include "sdk/mirtel/MirtelCtrl.h"
#include "sys/NetScope.h"
#include "sys/PeerStop.h"
#include "sys/StringTable.h"
#include "sys/TextCodec.h"
#include "ui/CInputPasswordDlg.h"
#include "ui/WinStyles.h"

namespace {

constexpr unsigned kRefusedText = 1904;   // "用户名或密码错误"
constexpr unsigned kNoAnswerText = 9740;  // "设备无应答"
// PeerExchangesStopped does not signal m_changed, so the wait wakes at least this often to ask it.
constexpr int kStopPollMs = 100;

// Keeps the first login result of each id.
class LoginAnswers : public MirtelStatusSink {
 public:
  // Starting from kNoAnswer means a target that is still pending at the deadline already holds its
  // final result.
  explicit LoginAnswers(size_t count) : m_answers(count, DevLoginAnswer::kNoAnswer), m_heard(count, false) {}

  // A login may answer before its id is known here: that answer waits.
  void Expect(long id, size_t index) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_index[id] = index;
    auto early = m_early.find(id);
    if (early != m_early.end()) Heard(index, early->second);
  }
  // For targets that get no id. Counting them down here keeps WaitUntil from sitting out the whole
  // deadline for them.
  void Settle(size_t index, DevLoginAnswer answer) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Heard(index, answer);
  }
  // False when the deadline came first.
  bool WaitUntil(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(m_mutex);
    while (m_pending > 0) {
      if (kavo::PeerExchangesStopped() || std::chrono::steady_clock::now() >= deadline) return false;
      m_changed.wait_for(lock, std::chrono::milliseconds(kStopPollMs));
    }
    return true;
  }
  std::vector<DevLoginAnswer> Answers() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_answers;
  }

  // Other status types return early and leave the target pending.
  long StatusNotify(long id, long type, const char*) override {
    DevLoginAnswer answer;
    if (type == MIRTEL_STATUS_LOGIN_OK) answer = DevLoginAnswer::kAccepted;
    else if (type == MIRTEL_STATUS_LOGIN_ERROR) answer = DevLoginAnswer::kRefused;
    else if (type == MIRTEL_STATUS_CONNECT_FAILED) answer = DevLoginAnswer::kNoAnswer;
    else return 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_index.find(id);
    if (it != m_index.end()) Heard(it->second, answer);
    else m_early.emplace(id, answer);
    return 0;
  }

 private:
  // The caller must hold m_mutex. The first answer wins: a kAccepted followed by a connection
  // failure stays kAccepted, and m_pending drops only once per target.
  void Heard(size_t index, DevLoginAnswer answer) {
    if (m_heard[index]) return;
    m_heard[index] = true;
    m_answers[index] = answer;
    --m_pending;
    m_changed.notify_all();
  }

  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::map<long, size_t> m_index;
  std::map<long, DevLoginAnswer> m_early;
  std::vector<DevLoginAnswer> m_answers;
  std::vector<bool> m_heard;
  // Reads m_answers, so it must stay declared below it: members are initialised in declaration
  // order.
  long m_pending = static_cast<long>(m_answers.size());
};

}  // namespace

std::vector<DevLoginAnswer> CheckDevLogins(const std::vector<DevLoginTarget>& targets, int waitMs) {
  LoginAnswers answers(targets.size());
  if (targets.empty()) return {};
  MirtelOptions options;
  options.loginTimeoutMs = waitMs;
  CMirtelCtrl control(options);
  control.Advise(&answers);
  for (size_t i = 0; i < targets.size(); ++i) {
    const DevLoginTarget& t = targets[i];
    // A device joins only once it took the login: without a port to log in
    // on, it took none.
    if (t.port <= 0 || t.port > 65535) {
      answers.Settle(i, DevLoginAnswer::kNoAnswer);
      continue;
    }
    // A found device names its own address: one outside the network scope
    // is never a target.
    if (!kavo::NetScopeAllows(t.address)) {
      answers.Settle(i, DevLoginAnswer::kNoAnswer);
      continue;
    }
    const long id = control.AddDevice(t.address.c_str(), t.port, t.user.c_str(), t.password.c_str());
    if (id > 0) answers.Expect(id, i);
    else answers.Settle(i, DevLoginAnswer::kNoAnswer);
  }
  // One second longer than the control's own login timeout, 11000 ms for a waitMs of 10000, so
  // that a failure reported right at that timeout can still arrive. The time runs from after the
  // last AddDevice.
  answers.WaitUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs + 1000));
  // The control was given a pointer to the local `answers`, so it is detached and closed before
  // that object goes out of scope.
  control.Unadvise();
  control.Close();
  return answers.Answers();
}

DevLoginTarget FoundDevLoginTarget(const DevInfo& base) {
  const std::vector<DevInfo> records = BuildFoundDevRecords(base);
  DevLoginTarget target;
  target.address = base.IPAddr;
  // Port 0 makes CheckDevLogins settle the target as kNoAnswer without trying it.
  target.port = records.empty() ? 0 : records.front().PtzPort;
  target.user = base.LoginName;
  target.password = base.LoginPsw;
  return target;
}

unsigned DevLoginAnswerText(DevLoginAnswer answer, unsigned acceptedText) {
  switch (answer) {
    case DevLoginAnswer::kAccepted: return acceptedText;
    case DevLoginAnswer::kRefused: return kRefusedText;
    case DevLoginAnswer::kNoAnswer: break;
  }
  return kNoAnswerText;
}

bool AskDevLogin(const QString& prompt, std::string& user, std::string& password, QWidget* parent) {
  char typedUser[256] = {}, typedPassword[256] = {};
  CInputPasswordDlg ask(prompt, typedUser, sizeof typedUser, typedPassword, sizeof typedPassword, parent);
  const bool ok = ask.DoModal() == kavo::ui::IDOK;
  // On cancel the caller's user and password keep their old values.
  if (ok) {
    user = typedUser;
    password = typedPassword;
  }
  // Runs after OK and cancel alike, since the typed password would otherwise stay in the stack
  // buffer.
  kavo::WipeBytes(typedPassword, sizeof typedPassword);
  return ok;
}

QString RefusedLoginPrompt(const std::string& address) {
  return kavo::FromGbk(address) + "  " + LoadString(kRefusedText);
}
