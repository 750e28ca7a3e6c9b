#include "tests/support/TextScripts.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>
#include <set>

namespace kavo::test {

bool HasCjk(const QString& text) {
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if ((u >= 0x2E80 && u <= 0x9FFF) || (u >= 0xAC00 && u <= 0xD7AF) || (u >= 0xF900 && u <= 0xFAFF) ||
        (u >= 0xFE30 && u <= 0xFE4F) || (u >= 0xFF00 && u <= 0xFFEF))
      return true;
    if (c.isSurrogate()) return true;  // the rarer ideographs lie beyond the basic plane
  }
  return false;
}

namespace {

// One of the converter's dictionaries as "key<TAB>candidate candidate ..." lines.
std::optional<QStringList> Dictionary(const QString& name) {
  QTemporaryDir dir;
  const QString out = dir.filePath(QStringLiteral("dict.txt"));
  QProcess dump;
  dump.start(QStringLiteral("opencc_dict"),
             {"-i", "/usr/share/opencc/" + name + ".ocd2", "-o", out, "-f", "ocd2", "-t", "text"});
  if (!dump.waitForFinished(30000) || dump.exitCode() != 0) return std::nullopt;
  QFile file(out);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

// The Simplified characters with no Traditional use: the converter's
// character table gives them only other forms, and no Taiwanese variant
// brings them back.
std::optional<std::set<QChar>> SimplifiedOnlySet() {
  const auto characters = Dictionary(QStringLiteral("STCharacters"));
  const auto variants = Dictionary(QStringLiteral("TWVariants"));
  if (!characters || !variants) return std::nullopt;
  std::set<QChar> inTaiwanUse, only;
  for (const QString& line : *variants)
    for (const QString& v : line.section('\t', 1).split(' ', Qt::SkipEmptyParts))
      if (v.size() == 1) inTaiwanUse.insert(v[0]);
  for (const QString& line : *characters) {
    const QString key = line.section('\t', 0, 0);
    const QStringList forms = line.section('\t', 1).split(' ', Qt::SkipEmptyParts);
    if (key.size() == 1 && !forms.contains(key) && !inTaiwanUse.count(key[0])) only.insert(key[0]);
  }
  return only;
}

}  // namespace

QString SimplifiedOnlyCharacters(const QString& text) {
  static const std::optional<std::set<QChar>> only = SimplifiedOnlySet();
  if (!only) return QStringLiteral("?");
  QString out;
  for (const QChar c : text)
    if (only->count(c) && !out.contains(c)) out += c;
  return out;
}

}  // namespace kavo::test
