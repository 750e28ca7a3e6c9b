/*
 * Looks texts up by number in one process-wide table: first in the selected language file, then in
 * the built-in texts. SelectLanguage points the overlay at a parsed file and LoadStr reads through
 * it, both under the same mutex.
 */
#include "haldenconfig/HaldenStrings.h"

#include <QFile>

#include <map>
#include <mutex>

#include "sys/StringTable.h"

namespace halden {
// Generated at build time from haldenconfig/strings/HaldenStrings.tsv.
extern const char* const kBuiltinStringTables[];
extern const int kBuiltinStringTableCount;

namespace {

using Texts = std::map<UINT, QString>;

struct Table {
  Texts builtin;
  // A map's nodes never move, so `overlay` may point at an entry while further files are added.
  std::map<std::string, Texts> files;  // language files read so far, by path
  const Texts* overlay = nullptr;
};

std::mutex g_mutex;

Table& Get() {
  static Table* table = [] {
    // Never freed, so a text can still be asked for while static objects are being destroyed.
    auto* t = new Table;
    for (int i = 0; i < kBuiltinStringTableCount; ++i)
      for (auto& [id, text] : kavo::ParseStringLines(QString::fromUtf8(kBuiltinStringTables[i]))) t->builtin[id] = text;
    return t;
  }();
  return *table;
}

const Texts* ReadOnce(Table& t, const std::string& path) {
  auto it = t.files.find(path);
  // Only a file that opened is kept; one that failed is tried again on the next call.
  if (it != t.files.end()) return &it->second;
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) return nullptr;
  return &(t.files[path] = kavo::ParseStringLines(QString::fromUtf8(file.read(1 << 20))));
}

}  // namespace

std::string LanguageFileName(int code) {
  switch (code) {
    case 1: return "HaldenLANG_TW.txt";
    case 2: return "HaldenLANG_EN.txt";
    default: return "";
  }
}

void SelectLanguage(int code, const std::string& folder) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Table& t = Get();
  std::string name = LanguageFileName(code);
  if (name.empty()) {
    t.overlay = nullptr;
    return;
  }
  // The name is appended as it is, so `folder` must end in a separator.
  if (const Texts* texts = ReadOnce(t, folder + name)) t.overlay = texts;
}

QString LoadStr(int id) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Table& t = Get();
  if (t.overlay) {
    auto it = t.overlay->find(static_cast<UINT>(id));
    if (it != t.overlay->end()) return it->second;
  }
  auto it = t.builtin.find(static_cast<UINT>(id));
  return it == t.builtin.end() ? QString() : it->second;
}

}  // namespace halden
