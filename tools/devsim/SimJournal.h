#pragma once
// What the simulated devices were sent and did, one line per event
// ("cam1 aux SYSTEM_CONTROL_MESSAGE 1012 flag=0 body="), kept in memory for
// tests and echoed to a file or stream for people. Password attributes in
// command bodies are masked; logins, proofs and nonces never appear. Lines
// are cut at kMaxLine bytes and the journal keeps at most kMaxLines of them
// (the oldest go), so a peer's huge or endless requests cannot grow it.
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

class CSimJournal {
 public:
  ~CSimJournal();
  // Appends every line to this file (UTF-8 path); "-" writes to stdout.
  bool Open(const std::string& path);
  void Add(const std::string& line);
  std::vector<std::string> Lines() const;
  size_t Count(const std::string& part) const;
  // Waits until `count` lines contain `part`; false after timeoutMs.
  bool WaitFor(const std::string& part, int timeoutMs, size_t count = 1) const;

  static constexpr size_t kMaxLine = 4096;
  static constexpr size_t kMaxLines = 100000;

  // Masks Password="..." values (any case, blanks around '=').
  static std::string Redact(const std::string& text);

 private:
  size_t CountLocked(const std::string& part) const;

  mutable std::mutex m_mutex;
  mutable std::condition_variable m_added;
  std::vector<std::string> m_lines;
  FILE* m_file = nullptr;
};
