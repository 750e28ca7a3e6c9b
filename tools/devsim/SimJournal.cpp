/*
 * Keeps a bounded log of text lines that several threads can share. Adding a line cuts and masks
 * it first, then stores it, echoes it to the opened file and wakes any waiters under one mutex.
 * Readers take the same mutex to copy the lines or count those holding a text, and the waiting
 * call uses that count as its condition, so lines added before the wait began count too.
 */
#include "tools/devsim/SimJournal.h"

#include <cctype>
#include <chrono>

CSimJournal::~CSimJournal() {
  // stdout belongs to the process, so it is left open.
  if (m_file && m_file != stdout) std::fclose(m_file);
}

bool CSimJournal::Open(const std::string& path) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_file = path == "-" ? stdout : std::fopen(path.c_str(), "a");
  return m_file != nullptr;
}

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

bool AtWordPassword(const std::string& text, size_t at) {
  static const char kWord[] = "password";
  // The terminator is not counted, so this asks for 8 bytes. The caller keeps `at` below
  // text.size(), otherwise the unsigned subtraction would wrap.
  if (text.size() - at < sizeof kWord - 1) return false;
  for (size_t i = 0; i + 1 < sizeof kWord; ++i)
    if (std::tolower(static_cast<unsigned char>(text[at + i])) != kWord[i]) return false;
  return true;
}

}  // namespace

// One linear pass: Password, blanks, '=', blanks, then a quoted value.
std::string CSimJournal::Redact(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (!AtWordPassword(text, i)) {
      out.push_back(text[i++]);
      continue;
    }
    size_t j = i + 8;
    while (j < text.size() && IsBlank(text[j])) ++j;
    if (j >= text.size() || text[j] != '=') {
      out.append(text, i, j - i);
      i = j;
      continue;
    }
    ++j;
    while (j < text.size() && IsBlank(text[j])) ++j;
    size_t close = j < text.size() && text[j] == '"' ? text.find('"', j + 1) : std::string::npos;
    if (close == std::string::npos) {
      out.append(text, i, j - i);
      i = j;
      continue;
    }
    // Copies up to and including the opening quote, so the case and spacing survive: Password =
    // "abc" becomes Password = "***".
    out.append(text, i, j + 1 - i);
    out += "***\"";
    i = close + 1;
  }
  return out;
}

void CSimJournal::Add(const std::string& line) {
  std::string clean = Redact(line.size() > kMaxLine ? line.substr(0, kMaxLine) : line);
  // A 5000-byte line keeps its first 4096 bytes and ends in " ...(5000 bytes)".
  if (line.size() > kMaxLine) clean += " ...(" + std::to_string(line.size()) + " bytes)";
  for (char& c : clean)
    if (c == '\n' || c == '\r') c = ' ';
  std::lock_guard<std::mutex> lock(m_mutex);
  // Drops 10000 lines at once, so the costly shift of the vector happens once in 10000 adds and
  // not on each one when full.
  if (m_lines.size() >= kMaxLines) m_lines.erase(m_lines.begin(), m_lines.begin() + kMaxLines / 10);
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

// The caller must hold m_mutex, which is not recursive. A line counts once however often it holds
// the part.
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
  // The mutex is released while waiting, so Add can get in; on timeout the result is one last
  // check of the condition.
  return m_added.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return CountLocked(part) >= count; });
}
