/*
 * Makes the program start with the session by writing or deleting an XDG desktop entry.
 * WriteAutoStartEntry and RemoveAutoStartEntry both take the place from AutoStartEntryPath, so
 * they act on the same file as long as KAVO_HOME does not change between them. The text comes from
 * BuildAutoStartEntry, with the program path escaped by ExecArgument.
 */
#include "core/AutoStartEntry.h"

#include <QDir>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "core/AppUtils.h"
#include "core/SafeFile.h"

namespace {

// The path as one quoted argument of an Exec line: inside the quotes '"',
// '`', '$' and '\' are escaped; then the value's own escaping doubles every
// backslash, and '%' (a field code) is doubled.
std::string ExecArgument(const std::string& path) {
  std::string quoted = "\"";
  for (char c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  // The second pass must follow the first, since it also doubles the backslashes just added:
  // /opt/a$b becomes "/opt/a\\$b", and 50% becomes "50%%".
  std::string value;
  for (char c : quoted) {
    if (c == '\\') {
      value += "\\\\";
    } else if (c == '%') {
      value += "%%";
    } else if (c == '\n') {
      value += "\\n";
    } else {
      value += c;
    }
  }
  return value;
}

}  // namespace

std::string AutoStartEntryPath() {
  const char* home = std::getenv("KAVO_HOME");
  if (home && *home) return GetAppPath() + "autostart/Kavo.desktop";
  QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  if (dir.isEmpty()) dir = QDir::homePath() + "/.config";
  return (dir + "/autostart/Kavo.desktop").toStdString();
}

std::string BuildAutoStartEntry(const std::string& exePath) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Kavo\n"
         "Exec=" +
         ExecArgument(exePath) +
         "\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

bool WriteAutoStartEntry(const std::string& exePath) {
  const std::string path = AutoStartEntryPath();
  // The folder may not exist yet; should creating it fail, the write below fails too and reports
  // it.
  CreateDirectoryTree(path.substr(0, path.rfind('/') + 1));
  return kavo::WriteFileAtomically(path, BuildAutoStartEntry(exePath), 0644, false);
}

bool RemoveAutoStartEntry() { return std::remove(AutoStartEntryPath().c_str()) == 0 || errno == ENOENT; }
