/*
 * Maps a language number to a locale name and keeps at most one translator for Qt's own texts
 * installed, replacing the former one on each call.
 */
#include "QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace kavo {

const char* QtLocaleName(int language) {
  switch (language) {
    case 0: return "zh_CN";
    case 1: return "en";
    case 2: return "zh_TW";
    case 3: return "ru";
    case 5: return "tr";
    case 6: return "cs";
    default: return "";
  }
}

bool InstallQtTranslations(int language) {
  static QTranslator* installed = nullptr;
  // The old translator goes first, so a change to English or to a number without a locale name
  // also brings back the built-in texts.
  if (installed) {
    QCoreApplication::removeTranslator(installed);
    delete installed;
    installed = nullptr;
  }
  const QString locale = QString::fromLatin1(QtLocaleName(language));
  if (locale.isEmpty()) return false;
  if (locale == QLatin1String("en")) return true;  // Qt's own texts are English
  auto* translator = new QTranslator;
  if (!translator->load(QLocale(locale), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  QCoreApplication::installTranslator(translator);
  // Installing does not pass ownership to Qt, so the pointer is kept for the next call to remove
  // and delete.
  installed = translator;
  return true;
}

}  // namespace kavo
