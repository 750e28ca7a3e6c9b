#include "tools/devsim/SimJournal.h"

#include <chrono>
#include <regex>

CSimJournal::~CSimJournal() {
  if (m_file && m_file != stdout) std::fclose(m_file);
}

bool CSimJournal::Open(const std::string& path) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_file = path == "-" ? stdout : std::fopen(path.c_str(), "a");
  return m_file != nullptr;
}

std::string CSimJournal::Redact(const std::string& text) {
  static const std::regex password(R"((Password\s*=\s*")[^"]*("))", std::regex::icase);
  return std::regex_replace(text, password, "$1***$2");
}

void CSimJournal::Add(const std::string& line) {
  std::string clean = Redact(line);
  for (char& c : clean)
    if (c == '\n' || c == '\r') c = ' ';
  std::lock_guard<std::mutex> lock(m_mutex);
  m_lines.push_back(clean);
  if (m_file) {
    std::fprintf(m_file, "%s\n", clean.c_str());
    std::fflush(m_file);
  }
  m_added.notify_all();
}

std::vector<std::string> CSimJournal::Lines() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_lines;
}

size_t CSimJournal::CountLocked(const std::string& part) const {
  size_t n = 0;
  for (const std::string& line : m_lines) n += line.find(part) != std::string::npos;
  return n;
}

size_t CSimJournal::Count(const std::string& part) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return CountLocked(part);
}

bool CSimJournal::WaitFor(const std::string& part, int timeoutMs, size_t count) const {
  std::unique_lock<std::mutex> lock(m_mutex);
  return m_added.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return CountLocked(part) >= count; });
}
