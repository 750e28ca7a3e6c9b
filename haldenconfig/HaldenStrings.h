#pragma once
// HaldenConfig's own string table, apart from the host's: the built-in
// Simplified Chinese texts, or a language file's texts over them. The
// library never installs a translator, so the host's texts stay as they are.
#include <QString>

#include <string>

namespace halden {

// The language file of a language code ("" for the built-in texts).
std::string LanguageFileName(int code);
// Code 1 or 2: the language file in `folder` over the built-in texts, when it
// can be read (otherwise the current texts stay). Any other code: the
// built-in texts. A file is read once per process and kept.
void SelectLanguage(int code, const std::string& folder);
// The text of string `id`; empty when unknown.
QString LoadStr(int id);

}  // namespace halden
