/*
 * Keeps registry-like keys and values in an INI file through QSettings. Key paths and value names
 * are first folded to one spelling and then joined as "group/name". Each operation opens its own
 * QSettings object, so nothing is held between calls, and the writing ones end in Written, which
 * flushes the file and reports the outcome.
 */
#include "RegistryStore.h"

#include <QFile>
#include <QSettings>

#include <algorithm>
#include <cstdlib>

#include "AppPaths.h"

namespace kavo {
namespace {

// The store's group for a key: lower case, backslashes as slashes.
QString GroupOf(const std::string& key) {
  // "HKEY_CURRENT_USER\Software\" becomes "hkey_current_user/software": QSettings separates groups
  // with a slash, and one case makes differently typed paths meet in the same group.
  QString g = QString::fromLatin1(key.c_str()).toLower();
  g.replace('\\', '/');
  while (g.endsWith('/')) g.chop(1);
  return g;
}

QString NameOf(const std::string& name) {
  QString n = QString::fromLatin1(name.c_str()).toLower();
  // A key's unnamed value still needs a name of its own to be stored in the file.
  return n.isEmpty() ? QStringLiteral("(default)") : n;
}

// A group exists in QSettings only through its entries, so this one keeps a key alive that has no
// values.
const QString kMarker = QStringLiteral("__key__");

bool IsStandardKey(const QString& group) {
  static const char* standard[] = {
      "hkey_local_machine/software/microsoft/windows/currentversion/run",
      "hkey_local_machine/software/microsoft/windows/currentversion/uninstall",
      "hkey_current_user/software/microsoft/windows/currentversion/run",
  };
  return std::any_of(std::begin(standard), std::end(standard),
                     [&](const char* s) { return group == QLatin1String(s); });
}

QSettings Open() { return QSettings(QString::fromStdString(RegistryStore::FilePath()), QSettings::IniFormat); }

// QSettings writes later and only tells through its status.
// The store is the user's alone (it may hold the cloud client's salt).
bool Written(QSettings& s) {
  s.sync();
  if (s.status() != QSettings::NoError) return false;
  QFile::setPermissions(s.fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  return true;
}

}  // namespace

std::string RegistryStore::FilePath() {
  const char* home = std::getenv("KAVO_HOME");
  if (home && *home) return DataPath("Registry.ini");
  return UserConfigDir() + "Registry.ini";
}

bool RegistryStore::KeyExists(const std::string& key) {
  QString group = GroupOf(key);
  if (IsStandardKey(group)) return true;
  QSettings s = Open();
  s.beginGroup(group);
  // Subkeys count too: a value written under "a/b" makes "a" exist as well.
  return !s.childKeys().isEmpty() || !s.childGroups().isEmpty();
}

bool RegistryStore::CreateKey(const std::string& key) {
  QSettings s = Open();
  s.setValue(GroupOf(key) + "/" + kMarker, 1);
  return Written(s);
}

std::optional<std::string> RegistryStore::ReadValue(const std::string& key, const std::string& name) {
  QSettings s = Open();
  QVariant v = s.value(GroupOf(key) + "/" + NameOf(name));
  // Tells a missing value from one that is stored but empty, which comes back as an empty string.
  if (!v.isValid()) return std::nullopt;
  QByteArray bytes = v.toByteArray();
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

bool RegistryStore::WriteValue(const std::string& key, const std::string& name, const std::string& bytes) {
  QSettings s = Open();
  s.setValue(GroupOf(key) + "/" + NameOf(name), QByteArray(bytes.data(), static_cast<int>(bytes.size())));
  return Written(s);
}

bool RegistryStore::DeleteValue(const std::string& key, const std::string& name) {
  QSettings s = Open();
  QString path = GroupOf(key) + "/" + NameOf(name);
  // Asked beforehand because remove() does not tell whether there was anything to remove.
  if (!s.contains(path)) return false;
  s.remove(path);
  s.setValue(GroupOf(key) + "/" + kMarker, 1);  // the key itself stays
  return Written(s);
}

}  // namespace kavo
