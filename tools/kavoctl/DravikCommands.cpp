// "kavoctl dravik": a session with a recorder through the recorder SDK, for
// people and for end-to-end tests. It logs in (inside TLS, the recorder's
// certificate pinned at first use in the data folder's Config/DevicePins.txt),
// runs the steps given in order, and prints every status event and answer as
// it arrives. Password values in answers are masked; the login password is
// never printed.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "sdk/dravik/Dravik.h"
#include "sdk/mirtel/MirtelTls.h"
#include "sys/TextCodec.h"
#include "tools/kavoctl/CommandArgs.h"
#include "tools/kavoctl/CommandRegistry.h"

namespace kavoctl {
namespace {

// A missing answer is given up after 10 seconds. Transfers and each half of a restart, going down
// and coming back, get up to 120 seconds.
constexpr int kAnswerWaitMs = 10000;
constexpr int kRebootWaitMs = 120000;

// Collects what the SDK's callbacks deliver, so steps can wait for it.
class Events {
 public:
  // The SDK takes plain function pointers, so this is static and finds its object through `user`,
  // which must be the Events pointer given at registration.
  static int OnStatus(int handle, int type, const char* data, void* user) {
    auto* self = static_cast<Events*>(user);
    PrintLine("status " + std::to_string(type) + (data && *data ? " " + std::string(data) : ""));
    std::lock_guard<std::mutex> lock(self->m_mutex);
    self->m_status.push_back(type);
    self->m_changed.notify_all();
    (void)handle;
    return 0;
  }
  static int OnAnswer(int, int word, const char* text, void* user) {
    auto* self = static_cast<Events*>(user);
    // Everything between the quotes is replaced and the quotes stay: Password="abc" prints as
    // Password="***". The pattern is not anchored, so an attribute whose name merely ends in
    // Password is masked too.
    static const std::regex password("(Password=\")[^\"]*\"");
    // The low 24 bits of `word` are the command number, and a nonzero top byte means refused:
    // 0x010003F2 prints as "answer 1010 refused".
    PrintLine("answer " + std::to_string(word & 0xFFFFFF) + (word >> 24 ? " refused" : " ok"));
    if (text && *text) PrintLine(std::regex_replace(std::string(text), password, "$1***\""));
    std::lock_guard<std::mutex> lock(self->m_mutex);
    // Only the command number is stored, so WaitAnswer matches on arrival; whether it was ok or
    // refused shows in the printed line.
    self->m_answers.push_back(word & 0xFFFFFF);
    self->m_changed.notify_all();
    return 0;
  }
  // Waits for a status type (or an answer) that arrives after position `from`.
  bool WaitStatus(int type, size_t from, int timeoutMs, size_t* at = nullptr) {
    size_t found = 0;
    // `found` is written by the predicate, which runs with m_mutex held, and is passed on only
    // when the wait succeeded; on a timeout `*at` keeps its old value.
    bool ok = Wait([&] { return Find(m_status, type, from, found); }, timeoutMs);
    if (ok && at) *at = found;
    return ok;
  }
  bool WaitAnswer(int command, size_t from, int timeoutMs) {
    size_t found = 0;
    return Wait([&] { return Find(m_answers, command, from, found); }, timeoutMs);
  }
  // Take the mark before the call that triggers the event. With 3 events stored the mark is 3, so
  // anything arriving from then on counts, even before the wait begins, and older events of the
  // same type do not.
  size_t StatusMark() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_status.size();
  }
  size_t AnswerMark() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_answers.size();
  }

 private:
  // The caller must hold m_mutex, since the callbacks append to these vectors. `at` is left alone
  // when nothing matches.
  static bool Find(const std::vector<int>& v, int value, size_t from, size_t& at) {
    for (size_t i = from; i < v.size(); ++i) {
      if (v[i] == value) {
        at = i;
        return true;
      }
    }
    return false;
  }
  template <class Pred>
  bool Wait(Pred pred, int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // wait_for tests the predicate before it sleeps, so an event that has already arrived returns
    // at once. At the timeout it tests once more and returns that result.
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), pred);
  }
  std::mutex m_mutex;
  std::condition_variable m_changed;
  // Entries are only ever appended, which keeps marks and found positions valid for the whole
  // session. Both vectors are guarded by m_mutex.
  std::vector<int> m_status, m_answers;
};

// "\r" and "\n" typed in a text argument stand for CR and LF.
std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A backslash at the end of the text, or before any letter other than r and n, is copied as it
    // stands. The `++i` below consumes the letter, so two typed characters become one.
    if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'r' || text[i + 1] == 'n')) {
      out.push_back(text[++i] == 'r' ? '\r' : '\n');
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// Returns false so that callers can report and fail in one expression, as in `ok || Fail(...)`.
bool Fail(const std::string& what) {
  std::fprintf(stderr, "kavoctl dravik: %s\n", what.c_str());
  return false;
}

bool Request(int h, Events& events, const std::string& kind, long command, const std::string& text) {
  // The mark comes first because the answer may be delivered before the SDK call has returned.
  size_t mark = events.AnswerMark();
  int rc = kind == "get"   ? Dravik_GetConfig(h, command, 0, 0, 0, 0)
           : kind == "set" ? Dravik_SetConfig(h, command, 0, text.c_str(), static_cast<int>(text.size()))
                           : Dravik_SystemControl(h, command, 0, text.c_str());
  if (rc != 0) return Fail(kind + " " + std::to_string(command) + " not accepted (" + std::to_string(rc) + ")");
  return events.WaitAnswer(static_cast<int>(command), mark, kAnswerWaitMs) ||
         Fail("no answer to " + std::to_string(command));
}

// Waits for the connection to go (5) and come back (4).
bool WaitForRelogin(Events& events, size_t mark) {
  size_t down = 0;
  if (!events.WaitStatus(DRAVIK_EVENT_LOGIN_FAILED, mark, kRebootWaitMs, &down))
    return Fail("the recorder did not go down");
  // The search starts behind the disconnect: if that was found at position 6, only a login from
  // position 7 on counts, so an earlier login cannot pass for the new one.
  if (!events.WaitStatus(DRAVIK_EVENT_LOGIN_OK, down + 1, kRebootWaitMs)) return Fail("the recorder did not come back");
  PrintLine("logged in again");
  return true;
}

bool Transfer(int h, Events& events, const std::string& kind, const std::string& path) {
  size_t mark = events.StatusMark();
  int rc = kind == "export"   ? Dravik_GetConfigFile(h, path.c_str())
           : kind == "import" ? Dravik_SetConfigFile(h, path.c_str())
                              : Dravik_Upgrade(h, path.c_str());
  if (rc != 0) return Fail(kind + " not started (" + std::to_string(rc) + ")");
  if (kind == "export") {
    bool done = events.WaitStatus(DRAVIK_EVENT_DOWNLOAD_DONE, mark, kRebootWaitMs);
    return done || Fail("export failed");
  }
  if (kind == "upgrade") {
    // Starts at a value outside the progress range, so that the first reading is printed even if
    // it is 0 or -1. After that only changes are printed.
    int last = -2;
    for (;;) {
      int p = Dravik_GetUpgradeProgress(h);
      if (p != last) PrintLine("progress " + std::to_string(p));
      last = p;
      // Any negative value or anything from 100 up ends the polling, but only exactly 100 goes on
      // to the upload event below.
      if (p >= 100 || p < 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    if (last != 100) return Fail("upgrade failed");
  }
  if (!events.WaitStatus(DRAVIK_EVENT_UPLOAD_DONE, mark, kRebootWaitMs)) return Fail(kind + " failed");
  // The same mark still serves here: a disconnect that came while progress was being polled lies
  // behind it and is found without waiting.
  return kind != "upgrade" || WaitForRelogin(events, mark);
}

bool RunStep(int h, Events& events, const std::string& step) {
  // Only the first colon splits, so a path may contain more: "export:C:\a.cfg" gives kind "export"
  // and rest "C:\a.cfg". Without a colon the whole step is the kind.
  size_t colon = step.find(':');
  std::string kind = step.substr(0, colon);
  std::string rest = colon == std::string::npos ? "" : step.substr(colon + 1);
  if (kind == "get" || kind == "set" || kind == "sysctl") {
    size_t sep = rest.find(':');
    long command = 0;
    // The upper limit matches the 24 bits OnAnswer keeps of a command number; a larger one could
    // never be matched with its answer.
    if (!ParseNumber(rest.substr(0, sep), 1, 0xFFFFFF, "command", command)) return false;
    // Escapes are resolved before the conversion because the second byte of a GBK character can be
    // 0x5C, the backslash, and could be taken for the start of an escape.
    std::string text = sep == std::string::npos ? "" : ArgToGbk(Unescape(rest.substr(sep + 1)));
    return Request(h, events, kind, command, text);
  }
  if (kind == "export" || kind == "import" || kind == "upgrade") return Transfer(h, events, kind, rest);
  if (kind == "reboot") {
    size_t mark = events.StatusMark();
    return (Dravik_Reboot(h) == 0 || Fail("reboot refused")) && WaitForRelogin(events, mark);
  }
  // Judged by the return code alone; unlike "reboot", this step does not wait for a new login.
  if (kind == "restore") {
    int rc = Dravik_RestoreConfig(h);
    PrintLine("restore " + std::to_string(rc));
    return rc == 0;
  }
  if (kind == "wait") {
    long ms = 0;
    if (!ParseNumber(rest, 0, 3600000, "milliseconds", ms)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return true;
  }
  return Fail("unknown step " + step);
}

int RunDravik(const std::vector<std::string>& args) {
  if (args.size() < 4) return Usage("dravik");
  const std::string& address = args[0];
  long port = 0;
  // rfind with position 0 is a prefix test. Only this address form may use port 0.
  bool cloud = address.rfind("p2p://", 0) == 0;
  if (!ParseNumber(args[1], cloud ? 0 : 1, 65535, "port", port)) return 2;
  if (!cloud && !AddressInScope(address)) return 2;
  std::string password = args[3];
  // "-" takes one line from standard input, which keeps the password off the command line. If
  // nothing can be read, the usage text is shown.
  if (password == "-" && !std::getline(std::cin, password)) return Usage("dravik");
  Events events;
  Dravik_Init();
  Dravik_SetAutoReconnect(0, 1);
  // Registered before the login so that events raised during it are printed and stored as well.
  Dravik_SetStatusEventCallBack(&Events::OnStatus, &events);
  Dravik_SetAUXResponseCallBack(&Events::OnAnswer, &events);
  int h = Dravik_Login(address.c_str(), static_cast<int>(port), ArgToGbk(args[2]).c_str(), ArgToGbk(password).c_str(),
                       0);
  if (h <= 0) {
    std::fprintf(stderr, "kavoctl dravik: login failed (%d)\n", h);
    if (h == DRAVIK_E_LOGIN) std::fprintf(stderr, "kavoctl dravik: a wrong user or password\n");
    if (h == DRAVIK_E_PROOF)
      std::fprintf(stderr, "kavoctl dravik: the recorder could not prove the password (nothing pinned in %s)\n",
                   mirtel::DevicePins().Path().c_str());
    if (h == DRAVIK_E_CERTIFICATE)
      std::fprintf(stderr,
                   "kavoctl dravik: a certificate other than the one pinned in %s (remove its line there if the "
                   "recorder was replaced)\n",
                   mirtel::DevicePins().Path().c_str());
    return 1;
  }
  PrintLine("logged in, handle " + std::to_string(h));
  int rc = 0;
  // Steps begin after the four login arguments, and the first one that fails ends the run with
  // exit code 1. With no steps this is a login test.
  for (size_t i = 4; i < args.size() && rc == 0; ++i) rc = RunStep(h, events, args[i]) ? 0 : 1;
  // `events` lives on this stack frame, so the SDK is told to drop its pointer to it before the
  // function returns.
  Dravik_SetStatusEventCallBack(nullptr, nullptr);
  Dravik_SetAUXResponseCallBack(nullptr, nullptr);
  Dravik_Logout(h);
  return rc;
}

CommandRegistration dravik("dravik",
                           "ADDRESS PORT USER PASSWORD|- [STEP...]\n"
                           "    steps: get:CMD  set:CMD:TEXT  sysctl:CMD:TEXT  export:PATH  import:PATH  upgrade:PATH\n"
                           "           reboot  restore  wait:MS   (\\r and \\n in TEXT stand for CR and LF;\n"
                           "           ADDRESS p2p://ID with PORT 0 is looked up in DRAVIK_P2P_DIRECTORY)",
                           RunDravik);

}  // namespace
}  // namespace kavoctl
