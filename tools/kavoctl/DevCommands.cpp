// "kavoctl dev" and "kavoctl lan": the device-control connection and the
// LAN device search against real devices (or devsim), for people and for
// end-to-end tests. Passwords are taken as arguments (or, for "-", from the
// environment or standard input) and never printed.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "core/DeviceBlocks.h"
#include "sdk/findra/FindraCtrl.h"
#include "sdk/mirtel/MirtelCtrl.h"
#include "sys/TextCodec.h"
#include "tools/kavoctl/CommandArgs.h"
#include "tools/kavoctl/CommandRegistry.h"

namespace kavoctl {
namespace {

constexpr int kLoginWaitMs = 15000;
constexpr int kReplyWaitMs = 10000;
// Zero cannot mean "no limit" in Wait, because a zero timeout is used for reading shared state
// under the lock without waiting.
constexpr long kForever = -1;

// Callbacks may hand over a null text pointer, which a std::string must not be built from; it
// becomes an empty string.
std::string Text(const char* gbk) { return gbk ? gbk : ""; }

std::string AlarmLine(const _DEV_ALARM_INFO& a) {
  char line[256];
  std::snprintf(line, sizeof line,
                "alarm bytes=176 type=%d state=%d channel_flag=%d channel=%d time=%04d-%02d-%02d %02d:%02d:%02d text=",
                a.nAlarmType, a.nState, a.nChannelFlag, a.nChannel, a.nYear, a.nMonth, a.nDay, a.nHour, a.nMinute,
                a.nSecond);
  // The text field may fill its array without a terminator, so its length is bounded by the field
  // size.
  return line + std::string(a.szText, strnlen(a.szText, sizeof a.szText));
}

// Only these statuses settle a login; others are printed but do not end the wait in Login.
bool IsLoginResult(long status) {
  return status == MIRTEL_STATUS_LOGIN_OK || status == MIRTEL_STATUS_LOGIN_ERROR ||
         status == MIRTEL_STATUS_CONNECT_FAILED;
}

// Prints statuses and alarms as they arrive and lets the command wait for them.
class DevEvents : public _IMirtelCtrlEvents {
 public:
  // The line is printed before the waiting command is woken, so a status always appears ahead of
  // whatever the command prints in response to it.
  long StatusNotify(long, long type, const char* text) override {
    PrintLine("status " + std::to_string(type) + " " + Text(text));
    return Record([&] {
      if (IsLoginResult(type)) m_loginResult = type;
    });
  }
  // Replies are stored in arrival order and not printed; Request finds its own by position.
  long AUXResponse(long, long word, const char* text) override {
    return Record([&] { m_aux.push_back({word, Text(text)}); });
  }
  long PTZResponse(long, long, const char*) override { return 0; }
  long AlarmInfoRecv(long, const unsigned char* data, long length) override {
    // The length is checked before the copy, so a short block is never read past its end. It still
    // counts as an alarm below. A longer block is accepted, and only its leading part is used.
    if (length < static_cast<long>(sizeof(_DEV_ALARM_INFO))) {
      PrintLine("alarm bytes=" + std::to_string(length) + " (too short for an alarm block)");
    } else {
      _DEV_ALARM_INFO block;
      std::memcpy(&block, data, sizeof block);
      PrintLine(AlarmLine(block));
    }
    return Record([&] { ++m_alarms; });
  }
  long MediaDataRecv(long, const unsigned char*, long, const unsigned char*, long) override { return 0; }
  long MediaParamRecv(long, const char*, long) override { return 0; }
  long ReplayStatusNotify(long, long, long) override { return 0; }
  long DownloadProgress(long, long) override { return 0; }

  // Waits until pred holds (under the lock); timeoutMs kForever waits without end.
  bool Wait(const std::function<bool()>& pred, long timeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // pred runs with the mutex held, so it may read the recorded fields directly but must not call
    // Wait, which would lock the same mutex again. False means the time ran out.
    if (timeoutMs == kForever) {
      m_changed.wait(lock, pred);
      return true;
    }
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), pred);
  }

  // Stays 0 until a login result arrives, which is how Login tells that there is none yet.
  long m_loginResult = 0;  // the latest of 2, 4 and 5
  // Entries are only ever appended, so an index noted earlier stays valid for the whole session.
  std::vector<std::pair<long, std::string>> m_aux;
  long m_alarms = 0;

 private:
  // Every recorded change goes through here: fn runs under the lock and all waiters then recheck
  // their conditions. Changing a field outside it could race with a waiter or leave it asleep. The
  // 0 is the callback's return value.
  template <class Fn>
  long Record(Fn fn) {
    std::lock_guard<std::mutex> lock(m_mutex);
    fn();
    m_changed.notify_all();
    return 0;
  }
  std::mutex m_mutex;
  std::condition_variable m_changed;
};

// One device connection for the length of a command. The events outlive
// the control, which stops delivering before it goes.
struct DevSession {
  // Members are destroyed in reverse order, so events must stay declared before ctrl to outlive
  // it.
  DevEvents events;
  CMirtelCtrl ctrl;
  long id = 0;
  ~DevSession() { ctrl.Unadvise(); }
};

// ADDR PORT USER PASS at the front of args; registers the device.
bool Connect(const std::vector<std::string>& args, DevSession& s) {
  // args needs at least four entries, which Dev makes sure of. The scope and the port are checked
  // before anything is sent.
  long port = 0;
  if (!AddressInScope(args[0]) || !ParseNumber(args[1], 1, 65535, "port", port)) return false;
  // The event sink is attached before the device is added, so that no early status is missed.
  s.ctrl.Advise(&s.events);
  s.id = s.ctrl.AddDevice(args[0].c_str(), port, ArgToGbk(args[2]).c_str(), ArgToGbk(PasswordArg(args[3])).c_str());
  return s.id > 0;
}

// Sends a command and waits for its reply; false when none came.
bool Request(DevSession& s, long code, const std::string& body, const std::string& msgType,
             std::pair<long, std::string>* reply) {
  // The number of replies is noted before sending, because an answer could arrive before the send
  // call returns. With two replies already stored, before is 2, the wait ends once a third is in,
  // and m_aux[2] is the answer. Replies are matched by order alone, so only one request may be
  // under way at a time.
  size_t before;
  s.events.Wait(
      [&] {
        before = s.events.m_aux.size();
        return true;
      },
      0);
  if (s.ctrl.SendSystemMsg(s.id, msgType.c_str(), code, 0, body.c_str()) != MIRTEL_OK) return false;
  if (!s.events.Wait([&] { return s.events.m_aux.size() > before; }, kReplyWaitMs)) return false;
  // The reply is copied under the lock, since a callback appending to m_aux may move its entries.
  if (reply)
    s.events.Wait(
        [&] {
          *reply = s.events.m_aux[before];
          return true;
        },
        0);
  return true;
}

// Logs in; 0 once the device accepted the login. The device sends what it
// reports on login (a recorder's channel count and states) before it answers
// any command, so a system-information request marks the end of it.
int Login(const std::vector<std::string>& args, DevSession& s) {
  // The results double as exit codes: 2 for bad arguments or a device that could not be added, 3
  // for no login result in time, 1 for a failed login.
  if (!Connect(args, s)) return 2;
  long status = 0;
  // The condition also copies the result into status, so the value is read under the lock.
  if (!s.events.Wait([&] { return (status = s.events.m_loginResult) != 0; }, kLoginWaitMs)) {
    std::fprintf(stderr, "kavoctl: no login result\n");
    return 3;
  }
  if (status != MIRTEL_STATUS_LOGIN_OK) return 1;
  // The outcome is ignored: a device that leaves this unanswered delays the command by up to
  // kReplyWaitMs but does not fail the login.
  Request(s, 1012, "", "SYSTEM_CONTROL_MESSAGE", nullptr);
  return 0;
}

// Typed values start at 1, so a fallback of 0 cannot be confused with one; the dev commands use it
// to mean "no time limit".
long SecondsArg(const std::vector<std::string>& args, size_t index, long fallback, bool& ok) {
  long seconds = fallback;
  ok = args.size() <= index || ParseNumber(args[index], 1, 86400, "seconds", seconds);
  return seconds;
}

int DevLogin(const std::vector<std::string>& args) {
  if (args.size() != 4) return Usage("dev");
  DevSession s;
  return Login(args, s);
}

// Prints every status change until the time is up (or without end).
int DevStatus(const std::vector<std::string>& args) {
  if (args.size() > 5) return Usage("dev");
  bool ok = true;
  long seconds = SecondsArg(args, 4, 0, ok);
  DevSession s;
  if (!ok || !Connect(args, s)) return 2;
  // The condition never holds, so this simply sleeps while the callbacks print. Connect is used
  // instead of Login so that a failed login is shown as a status and does not end the command.
  s.events.Wait([] { return false; }, seconds ? seconds * 1000 : kForever);
  return 0;
}

int DevCmd(const std::vector<std::string>& args) {
  long code = 0;
  if (args.size() < 5 || args.size() > 7 || !ParseNumber(args[4], 0, 0xFFFFFF, "code", code)) return Usage("dev");
  std::string body = args.size() > 5 ? ArgToGbk(args[5]) : "";
  std::string msgType = args.size() > 6 ? ArgToGbk(args[6]) : "SYSTEM_CONTROL_MESSAGE";
  DevSession s;
  // A nonzero login result is passed on as the exit code and no command is sent.
  if (int rc = Login(args, s)) return rc;
  std::pair<long, std::string> reply;
  if (!Request(s, code, body, msgType, &reply)) {
    std::fprintf(stderr, "kavoctl: no reply\n");
    return 3;
  }
  // The reply word carries both the result and the command code. The exit code is 0 only for
  // result 0; a missing reply gave 3 above.
  long result = MirtelWordResult(reply.first);
  PrintLine("aux result=" + std::to_string(result) + " code=" + std::to_string(MirtelWordCode(reply.first)));
  if (!reply.second.empty()) PrintLine(reply.second);
  return result == 0 ? 0 : 1;
}

// Waits for COUNT alarm blocks (1 when not given), at most SECONDS.
int DevAlarm(const std::vector<std::string>& args) {
  long count = 1;
  bool ok = args.size() <= 4 || ParseNumber(args[4], 1, 1000000, "count", count);
  long seconds = SecondsArg(args, 5, 0, ok);
  if (args.size() < 4 || args.size() > 6 || !ok) return Usage("dev");
  DevSession s;
  if (int rc = Login(args, s)) return rc;
  PrintLine("waiting for alarms");
  // The count runs from the start of the session, so alarms that arrived during the login are
  // included. With COUNT 3 and one already in, two more end the wait.
  bool got = s.events.Wait([&] { return s.events.m_alarms >= count; }, seconds ? seconds * 1000 : kForever);
  return got ? 0 : 1;
}

int Dev(const std::vector<std::string>& args) {
  // The operation plus ADDR PORT USER PASS makes five; the handlers get the rest without the
  // operation, so their indices start at ADDR.
  if (args.size() < 5) return Usage("dev");
  const std::string& op = args[0];
  std::vector<std::string> rest(args.begin() + 1, args.end());
  if (op == "login") return DevLogin(rest);
  if (op == "status") return DevStatus(rest);
  if (op == "cmd") return DevCmd(rest);
  if (op == "alarm") return DevAlarm(rest);
  return Usage("dev");
}

// --- LAN search ---

void PrintField(const char* name, const std::string& gbk) { PrintLine(std::string("  ") + name + ": " + gbk); }
void PrintField(const char* name, long value) { PrintField(name, std::to_string(value)); }

void PrintFindraBlock(long index, const _FINDRA_DEV_INFO& b) {
  PrintLine("device " + std::to_string(index));
  PrintField("serial", FieldText(b.szSerial));
  PrintField("model", FieldText(b.szModel));
  PrintField("status", FieldText(b.szStatus));
  PrintField("ip", FieldText(b.szIP));
  PrintField("netmask", FieldText(b.szNetMask));
  PrintField("gateway", FieldText(b.szGateway));
  PrintField("dns1", FieldText(b.szDNS1));
  PrintField("dns2", FieldText(b.szDNS2));
  PrintField("mac", FieldText(b.szMac));
  PrintField("dhcp", b.nDhcp);
  PrintField("video_port", b.nVideoPort);
  PrintField("second_port", b.nSecondPort);
  PrintField("web_port", b.nWebPort);
  PrintField("auth", b.nAuth);
  // The factory login is filled in locally; whether it is, is all we show.
  PrintField("login", b.szLoginName[0] ? FieldText(b.szLoginName) + " (factory login)" : std::string("(own login)"));
}

// Searches for `seconds` and returns the results.
std::vector<_FINDRA_DEV_INFO> Search(CFindraCtrl& search, long seconds) {
  std::vector<_FINDRA_DEV_INFO> found;
  // A search that cannot start gives the same empty list as one that found nothing; only the
  // message tells them apart.
  if (search.StartSearch() != FINDRA_OK) {
    std::fprintf(stderr, "kavoctl: the search cannot start\n");
    return found;
  }
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  // The calling thread sleeps while answers are collected, and the results are copied out only
  // after the search has stopped.
  search.StopSearch();
  for (long i = 0, n = search.GetDevCount(); i < n; ++i) {
    _FINDRA_DEV_INFO block{};
    if (search.GetDevInfo(i, &block, sizeof block) == FINDRA_OK) found.push_back(block);
  }
  return found;
}

int LanSearch(const std::vector<std::string>& args) {
  bool ok = args.size() <= 2;
  long seconds = SecondsArg(args, 1, 3, ok);
  if (!ok) return Usage("lan");
  CFindraCtrl search;
  std::vector<_FINDRA_DEV_INFO> found = Search(search, seconds);
  for (size_t i = 0; i < found.size(); ++i) PrintFindraBlock(static_cast<long>(i), found[i]);
  PrintLine(std::to_string(found.size()) + " devices");
  return 0;
}

const char* FindraError(long result) {
  switch (result) {
    case FINDRA_E_INDEX: return "the device is no longer in the results";
    case FINDRA_E_BUFFER: return "bad block";
    case FINDRA_E_REFUSED: return "the device refused the login";
    case FINDRA_E_SETTINGS: return "the device refused the settings";
    case FINDRA_E_TIMEOUT: return "the device did not answer";
    case FINDRA_E_NETWORK: return "network error or outside the network scope";
  }
  return "unknown error";
}

// lan setnet SERIAL IP MASK GATEWAY [DNS] [USER PASS]
int LanSetNet(const std::vector<std::string>& args) {
  if (args.size() < 5 || args.size() > 8) return Usage("lan");
  // The argument count settles which optional parts are present, with "setnet" itself counted: 5
  // has neither, 6 adds DNS, 7 adds USER PASS, 8 has both. The login is therefore read from the
  // end of the list, and DNS, when given, is at index 5.
  const bool withDns = args.size() == 6 || args.size() == 8;
  const bool withLogin = args.size() >= 7;
  // The device must stay where the scope lets us reach it.
  if (!AddressInScope(args[2])) return 2;
  CFindraCtrl search;
  const std::string serial = ArgToGbk(args[1]);
  std::vector<_FINDRA_DEV_INFO> found = Search(search, 2);
  for (size_t i = 0; i < found.size(); ++i) {
    _FINDRA_DEV_INFO& b = found[i];
    if (FieldText(b.szSerial) != serial) continue;
    // The block that the search returned is edited in place, so fields not named on the command
    // line, such as the ports, go back as they were reported.
    kavo::CopyField(b.szIP, args[2]);
    kavo::CopyField(b.szNetMask, args[3]);
    kavo::CopyField(b.szGateway, args[4]);
    if (withDns) kavo::CopyField(b.szDNS1, args[5]);
    // Without USER PASS, the login fields keep whatever the search put in them.
    if (withLogin) {
      kavo::CopyField(b.szLoginName, ArgToGbk(args[args.size() - 2]));
      kavo::CopyField(b.szLoginPsw, ArgToGbk(PasswordArg(args.back())));
    }
    long result = search.SetDevNetInfo(static_cast<long>(i), &b, sizeof b);
    if (result != FINDRA_OK) {
      std::fprintf(stderr, "kavoctl: %s (%ld)\n", FindraError(result), result);
      return 1;
    }
    PrintLine(args[1] + " now at " + args[2]);
    return 0;
  }
  std::fprintf(stderr, "kavoctl: no device with serial %s answered\n", args[1].c_str());
  return 1;
}

int Lan(const std::vector<std::string>& args) {
  // An empty list is allowed here and ends in the usage message. Unlike Dev, this passes the
  // operation along, so the handlers' own arguments start at index 1.
  const std::string op = args.empty() ? "" : args[0];
  if (op == "search") return LanSearch(args);
  if (op == "setnet") return LanSetNet(args);
  return Usage("lan");
}

CommandRegistration dev("dev",
                        "login|status|cmd|alarm ADDR PORT USER PASS ...\n"
                        "  dev login ADDR PORT USER PASS\n"
                        "  dev status ADDR PORT USER PASS [SECONDS]   (prints status changes)\n"
                        "  dev cmd ADDR PORT USER PASS CODE [BODY [MSGTYPE]]\n"
                        "  dev alarm ADDR PORT USER PASS [COUNT [SECONDS]]\n"
                        "  PASS \"-\": $KAVOCTL_PASSWORD, else a line of standard input",
                        Dev);
CommandRegistration lan("lan",
                        "search [SECONDS] | setnet SERIAL IP MASK GATEWAY [DNS] [USER PASS]\n"
                        "  (port: KAVO_FINDRA_PORT, else 9610)",
                        Lan);

}  // namespace
}  // namespace kavoctl
