#pragma once
// Certificates of peers as first seen: devices and cameras carry self-signed
// certificates that no authority vouches for, so the key a peer showed first
// is the one it must keep showing (as SSH does with host keys). One file of
// mode 0600 under the data folder, one "<key> <fingerprint>" line a peer;
// removing a line lets a peer with a new certificate be trusted again. A
// caller pins only a peer that has proved it knows the login's secret, so an
// impostor met first (or after a line was removed) is never pinned.
#include <mutex>
#include <string>

namespace kavo {

class PinStore {
 public:
  enum Verdict { kPinned, kMatches, kChanged, kUnusable, kNotPinned };

  // path: the pin file (read at every call, so an operator's edit holds at once).
  explicit PinStore(std::string path) : m_path(std::move(path)) {}

  // Pins an unknown key (kPinned), or compares with the pinned fingerprint.
  // Keys and fingerprints hold no blanks.
  Verdict Check(const std::string& key, const std::string& fingerprint);
  // Compares without pinning: kMatches, kChanged, kNotPinned or kUnusable.
  Verdict Compare(const std::string& key, const std::string& fingerprint);
  // The pinned fingerprint of a key, empty when none.
  std::string Lookup(const std::string& key);
  const std::string& Path() const { return m_path; }

 private:
  std::string ReadPins() const;
  std::mutex m_mutex;
  std::string m_path;
};

// The process's store: Config/DevicePins.txt in the data folder. One for
// the program and the libraries it opens, whose exchanges pin there too.
PinStore& DevicePins();

}  // namespace kavo
