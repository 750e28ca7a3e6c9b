#pragma once
// Notes that explain a failure far from its cause: a simulated peer that
// died makes a test fail with "connection refused" or a timeout somewhere
// else. A helper that owns such a peer registers a note; at the first
// failure of a test every non-empty note is printed beside it.
#include <functional>
#include <string>

namespace kavo::test {

// note() returns what to tell, or "" when all is well. Registered for the
// life of the process.
void AddFailureNote(std::function<std::string()> note);

// Installs the listener that prints the notes; TestMain calls it.
void InstallFailureNotes();

}  // namespace kavo::test
