#pragma once
// Which script a text is written in, for the checks that a chosen language
// shows no text of another.
#include <QString>

namespace kavo::test {

// True when the text holds a Chinese, Japanese or Korean character (the
// ideographs, their punctuation and full-width forms, kana and hangul).
bool HasCjk(const QString& text);

// The characters of the text that only Simplified Chinese writes: those whose
// Traditional forms (in the dictionaries of Debian's opencc) all differ from
// them, Taiwan's variants aside. Empty when the text has none; "?" when the
// dictionaries cannot be read.
QString SimplifiedOnlyCharacters(const QString& text);

}  // namespace kavo::test
