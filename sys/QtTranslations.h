#pragma once
// Qt's own texts (the standard buttons of message boxes, file dialogs, the
// context menus of edit boxes) in the program's language.

namespace kavo {

// The locale name of Qt's translation files for a language by the
// g_nLanguage numbering ("zh_CN", "en", "zh_TW", "ru", "tr", "cs"; "" for a number without one).
const char* QtLocaleName(int language);

// Installs Qt's translation of its own texts for the language on the running
// application. Returns false when Qt's translation files lack the language
// (Qt's built-in English texts then stay).
bool InstallQtTranslations(int language);

}  // namespace kavo
