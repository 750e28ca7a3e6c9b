#pragma once
// What the operator must be told of that the core finds before a window can
// show it (a configuration file set aside, passwords this machine cannot
// decrypt). Each notice is kept once per run, however often its cause is
// met; the main window shows them when it opens.
#include <QString>

#include <functional>
#include <string>
#include <vector>

namespace kavo {

// Keeps the notice unless one of the same `key` was kept before in this run.
// `text` makes its text when it is shown, in the language chosen by then.
void PostOperatorNotice(const std::string& key, std::function<QString()> text);

// The texts of the notices kept since the last call, oldest first.
std::vector<QString> TakeOperatorNotices();

// Forgets every notice and key (tests).
void ResetOperatorNotices();

}  // namespace kavo
