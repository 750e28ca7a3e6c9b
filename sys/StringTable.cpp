/*
 * Looks up the program's texts by number in the chosen language. The built-in tables are parsed
 * once, on first use, into one map for each built-in language. SelectLanguage refills the selected
 * map from one of these, from a file or from both, and LoadString searches that map first and the
 * Chinese one after it. The functions that reach the shared tables hold g_mutex while they do so.
 */
#include "StringTable.h"

#include <QFile>
#include <QStringList>

#include <algorithm>
#include <map>
#include <mutex>

#include "AppPaths.h"
#include "TextCodec.h"

namespace kavo {
// Generated at build time from sys/strings/*.tsv.
extern const char* const kBuiltinStringTables[];
extern const int kBuiltinStringTableCount;

namespace {

struct Tables {
  std::map<UINT, QString> chinese;
  std::map<UINT, QString> english;
  std::map<UINT, QString> traditional;
  std::map<UINT, QString> selected;  // the chosen language's own texts
  int language = 0;
};

// Rows end at a line break and columns at a tab, so a text can hold these characters only in
// escaped form.
QString Unescape(const QString& text) {
  QString out = text;
  out.replace(QLatin1String("\\n"), QLatin1String("\n"));
  out.replace(QLatin1String("\\t"), QLatin1String("\t"));
  return out;
}

void ParseBuiltin(Tables& t) {
  for (int i = 0; i < kBuiltinStringTableCount; ++i) {
    const QStringList lines = QString::fromUtf8(kBuiltinStringTables[i]).split('\n');
    for (const QString& line : lines) {
      if (line.isEmpty() || line.startsWith('#')) continue;
      const QStringList cols = line.split('\t');
      bool ok = false;
      UINT id = cols.value(0).toUInt(&ok);
      if (!ok || cols.size() < 2) continue;
      t.chinese[id] = Unescape(cols[1]);
      // An empty or absent cell is not stored, so that the lookup falls back to Chinese instead of
      // finding an empty text.
      if (cols.size() >= 3 && !cols[2].isEmpty()) t.english[id] = Unescape(cols[2]);
      if (cols.size() >= 4 && !cols[3].isEmpty()) t.traditional[id] = Unescape(cols[3]);
    }
  }
}

std::mutex g_mutex;
// Callers hold g_mutex. The tables are never deleted, so they stay usable while static objects are
// destroyed at exit.
Tables& Get() {
  static Tables* tables = [] {
    auto* t = new Tables;
    ParseBuiltin(*t);
    return t;
  }();
  return *tables;
}

}  // namespace

std::string LanguageFileName(int language) {
  switch (language) {
    case 2: return "TolkaTC.txt";
    case 3: return "TolkaRS.txt";
    case 4: return "TolkaHB.txt";
    case 5: return "TolkaTK.txt";
    case 6: return "TolkaCZ.txt";
    default: return "";
  }
}

std::map<UINT, QString> ParseStringLines(const QString& text) {
  std::map<UINT, QString> out;
  for (QString line : text.split('\n')) {
    if (line.endsWith('\r')) line.chop(1);
    if (line.isEmpty() || line.startsWith('#')) continue;
    int tab = line.indexOf('\t');
    bool ok = false;
    // Without a tab the position is -1 and left() gives the whole line; the check below then drops
    // it, even if it is a number.
    UINT id = line.left(tab).toUInt(&ok);
    if (tab < 0 || !ok) continue;
    out[id] = Unescape(line.mid(tab + 1));
  }
  return out;
}

bool LoadLanguageFile(const std::string& path) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) return false;
  std::map<UINT, QString> texts = ParseStringLines(QString::fromUtf8(file.readAll()));
  // Taken only after the file is read and parsed, so lookups in other threads wait for the merge
  // alone.
  std::lock_guard<std::mutex> lock(g_mutex);
  Tables& t = Get();
  for (auto& [id, text] : texts) t.selected[id] = std::move(text);
  return true;
}

bool SelectLanguage(int language) {
  {
    // The lock has to end with this block: LoadLanguageFile takes the same mutex, which cannot be
    // locked twice by one thread.
    std::lock_guard<std::mutex> lock(g_mutex);
    Tables& t = Get();
    t.selected.clear();
    t.language = language;
    // A copy, so texts merged from a file later leave the built-in map as it was.
    if (language == 1) t.selected = t.english;
    if (language == 2) t.selected = t.traditional;
  }
  std::string file = LanguageFileName(language);
  if (file.empty()) return true;
  // Traditional Chinese is built in; its file only corrects texts.
  return LoadLanguageFile(ProgramDir() + file) || language == 2;
}

int SelectedLanguage() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return Get().language;
}

}  // namespace kavo

QString LoadString(UINT id) {
  std::lock_guard<std::mutex> lock(kavo::g_mutex);
  kavo::Tables& t = kavo::Get();
  auto it = t.selected.find(id);
  if (it != t.selected.end()) return it->second;
  auto zh = t.chinese.find(id);
  return zh == t.chinese.end() ? QString() : zh->second;
}

std::string LoadStringA(UINT id) { return kavo::ToGbk(LoadString(id)); }

namespace {
// Chinese writes no space between its words, nor before a number or a value.
bool WritesSpaces(const QString& text) {
  return std::none_of(text.begin(), text.end(), [](QChar c) { return c.script() == QChar::Script_Han; });
}
}  // namespace

QString LoadNumberedString(UINT id, int number) {
  QString text = LoadString(id);
  // "Period" gives "Period 1", but "Port:" gives "Port:1", as it does not end in a letter. An
  // unknown id gives the number alone; the empty test must come before back().
  if (!text.isEmpty() && text.back().isLetter() && WritesSpaces(text)) text += QLatin1Char(' ');
  return text + QString::number(number);
}

QString CaptionedText(const QString& caption, const QString& value) {
  return caption + (WritesSpaces(caption) ? QStringLiteral(": ") : QStringLiteral(":")) + value;
}
