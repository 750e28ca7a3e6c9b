/*
 * Prints registered notes beside a failing test. The listener is told of each test part's result,
 * and m_told, reset at every test start, limits the notes to the first failure of a test.
 */
#include "tests/support/FailureNotes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>
#include <vector>

namespace kavo::test {
namespace {

std::mutex g_mutex;

// A function-local static is built on first use, so registration works even during static
// initialization.
std::vector<std::function<std::string()>>& Notes() {
  static std::vector<std::function<std::string()>> notes;
  return notes;
}

class FailureNotesListener : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { m_told = false; }
  void OnTestPartResult(const ::testing::TestPartResult& result) override {
    if (!result.failed() || m_told) return;
    m_told = true;
    std::vector<std::function<std::string()>> notes;
    {
      // The notes are copied under the lock and called without it, so a note that takes long or
      // registers another cannot block on g_mutex.
      std::lock_guard<std::mutex> lock(g_mutex);
      notes = Notes();
    }
    for (const auto& note : notes) {
      std::string text = note();
      // A failure that already says it (the fixture's own check) is not repeated.
      if (!text.empty() && std::string(result.message()).find(text) == std::string::npos)
        fprintf(stdout, "[   NOTE   ] %s\n", text.c_str());
    }
    fflush(stdout);
  }
  bool m_told = false;
};

}  // namespace

void AddFailureNote(std::function<std::string()> note) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Notes().push_back(std::move(note));
}

void InstallFailureNotes() { ::testing::UnitTest::GetInstance()->listeners().Append(new FailureNotesListener); }

}  // namespace kavo::test
