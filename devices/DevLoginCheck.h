#pragma once
// Whether the maker's devices take a login on their device-control port,
// asked before the login is stored: a found device whose login is refused
// would otherwise become a record that never goes online. The check logs in
// on a device control of its own (the process's control reports to the
// main window's records) and blocks until every device has answered, so
// callers run it off the user-interface thread (kavo::AwaitPeer).
#include <QString>

#include <string>
#include <vector>

#include "core/Records.h"

class QWidget;

enum class DevLoginAnswer { kAccepted, kRefused, kNoAnswer };

struct DevLoginTarget {
  std::string address;
  long port = 0;
  std::string user, password;
};

constexpr int kDevLoginWaitMs = 10000;

// The answers in the order of `targets`, the logins tried side by side. A
// device not heard from within `waitMs`, or while the program's close stops
// every exchange, is kNoAnswer.
std::vector<DevLoginAnswer> CheckDevLogins(const std::vector<DevLoginTarget>& targets, int waitMs = kDevLoginWaitMs);

// The login target of a found device's records (FoundDevBase plus login):
// the device-control port its first record logs in on, 0 when it has none.
DevLoginTarget FoundDevLoginTarget(const DevInfo& base);

// The text that names an answer in a closing message: 1904 refused, 9740
// no answer, `acceptedText` accepted.
unsigned DevLoginAnswerText(DevLoginAnswer answer, unsigned acceptedText);

// The login question for one device (CInputPasswordDlg): `prompt` names it,
// and the reason after a refusal. True with the typed login on OK.
bool AskDevLogin(const QString& prompt, std::string& user, std::string& password, QWidget* parent);
// The prompt after a refusal: the address and string 1904.
QString RefusedLoginPrompt(const std::string& address);
