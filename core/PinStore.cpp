/*
 * Keeps one fingerprint per key in a text file that is read afresh on each lookup or comparison.
 * Only Check writes: it adds a line for an unknown key and replaces the file as a whole.
 */
#include "core/PinStore.h"

#include <fstream>
#include <sstream>

#include "core/AppUtils.h"
#include "core/SafeFile.h"
#include "sys/AppPaths.h"

namespace kavo {
namespace {
constexpr size_t kMaxPinFile = 4 * 1024 * 1024;

// A blank separates key from fingerprint and a line break ends the entry, so neither may occur
// inside them.
bool Usable(const std::string& s) { return !s.empty() && s.find_first_of(" \r\n") == std::string::npos; }

// The fingerprint on the key's line, or false.
bool FindPin(const std::string& text, const std::string& key, std::string& pin) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // The blank must sit exactly at the key's length, so "cam1" does not match the line "cam10
    // ab".
    const size_t blank = line.rfind(' ');
    if (blank == std::string::npos || blank != key.size() || line.compare(0, blank, key) != 0) continue;
    pin = line.substr(blank + 1);
    return true;
  }
  return false;
}
}  // namespace

std::string PinStore::ReadPins() const {
  std::ifstream in(m_path, std::ios::binary);
  if (!in) return {};
  std::string out(kMaxPinFile + 1, '\0');
  in.read(out.data(), static_cast<std::streamsize>(out.size()));
  out.resize(static_cast<size_t>(in.gcount()));
  return out.size() > kMaxPinFile ? std::string() : out;
}

std::string PinStore::Lookup(const std::string& key) {
  if (!Usable(key)) return {};
  std::lock_guard<std::mutex> lock(m_mutex);
  std::string pin;
  return FindPin(ReadPins(), key, pin) ? pin : std::string();
}

PinStore::Verdict PinStore::Compare(const std::string& key, const std::string& fingerprint) {
  if (!Usable(key) || !Usable(fingerprint)) return kUnusable;
  std::lock_guard<std::mutex> lock(m_mutex);
  std::string pinned;
  if (!FindPin(ReadPins(), key, pinned)) return kNotPinned;
  return pinned == fingerprint ? kMatches : kChanged;
}

PinStore::Verdict PinStore::Check(const std::string& key, const std::string& fingerprint) {
  if (!Usable(key) || !Usable(fingerprint)) return kUnusable;
  // Held from reading to writing, so two threads pinning through this store cannot drop each
  // other's line.
  std::lock_guard<std::mutex> lock(m_mutex);
  std::string text = ReadPins();
  std::string pinned;
  if (FindPin(text, key, pinned)) return pinned == fingerprint ? kMatches : kChanged;
  // A hand-edited last line may lack its line break; the new entry would otherwise run into it.
  if (!text.empty() && text.back() != '\n') text.push_back('\n');
  text += key + " " + fingerprint + "\n";
  const std::string folder = m_path.substr(0, m_path.rfind('/') + 1);
  if (!folder.empty()) CreateDirectoryTree(folder);
  return WriteFileAtomically(m_path, text, 0600, false) ? kPinned : kUnusable;
}

PinStore& DevicePins() {
  // Never deleted, so it stays usable while other statics are destroyed at exit.
  static PinStore* store = new PinStore(DataPath("Config/DevicePins.txt"));
  return *store;
}

}  // namespace kavo
