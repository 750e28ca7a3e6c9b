#pragma once
// A file-backed stand-in for the system registry: keys are paths such as
// "HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Run", values
// are named byte strings. Key paths and value names compare without regard
// to case, as the registry does. The store lives in DataDir()/Registry.ini
// when KAVO_HOME is set, else in the user's configuration folder.
#include <optional>
#include <string>

namespace kavo {

class RegistryStore {
 public:
  static std::string FilePath();

  // True when the key exists: created explicitly, holding values, or one of
  // the standard keys every system has (Run, Uninstall).
  static bool KeyExists(const std::string& key);
  // Writes reach the file at once; false when it could not be written.
  static bool CreateKey(const std::string& key);

  static std::optional<std::string> ReadValue(const std::string& key, const std::string& name);
  static bool WriteValue(const std::string& key, const std::string& name, const std::string& bytes);
  // False when there was no such value, or the file could not be written.
  static bool DeleteValue(const std::string& key, const std::string& name);
};

}  // namespace kavo
