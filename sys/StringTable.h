#pragma once
// The program's string table: texts looked up by number so a language file
// can replace them. Simplified Chinese, English and Traditional Chinese are
// built in (the columns of the tables in sys/strings/); other languages come
// from a file "Tolka<XX>.txt" beside the program with lines "id<TAB>text",
// which for Traditional Chinese replaces the built-in texts it names.
// An id the chosen language lacks falls back to the built-in Chinese text.
#include <QString>

#include <map>
#include <string>

#include "WinTypes.h"

namespace kavo {

// Chooses the language by the g_nLanguage numbering: 0 built-in Chinese,
// 1 English, 2 Traditional Chinese, 3..6 language files. Returns false when
// a language's file could not be read (the built-in texts stay in use).
bool SelectLanguage(int language);
int SelectedLanguage();

// File name of the language file for a language number ("" for 0 and 1).
std::string LanguageFileName(int language);

// Reads "id<TAB>text" lines ('#' starts a comment line; "\n" and "\t" in a
// text stand for a line break and a tab), as language files hold them.
std::map<UINT, QString> ParseStringLines(const QString& text);

// Loads a language file into the table (replacing texts by id).
bool LoadLanguageFile(const std::string& path);

}  // namespace kavo

// The text of string `id` in the current language; empty when unknown.
QString LoadString(UINT id);
// The same text as GBK bytes, for the char fields and files.
std::string LoadStringA(UINT id);
// String `id` followed by a number: "Period 1" after a word of a script
// that spaces its words, "時間段1" after Chinese.
QString LoadNumberedString(UINT id, int number);
// A caption and its value: "Device Name: Gate" in a script that spaces its
// words, "设备名称:Gate" after Chinese.
QString CaptionedText(const QString& caption, const QString& value);
