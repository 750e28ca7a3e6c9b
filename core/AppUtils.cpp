/*
 * Gives the program its folder paths, folder creation, MD5 text, GBK and UTF-16 conversion, string
 * splitting and a memory check, mostly as thin layers over the kavo platform functions. The
 * functions keep no state of their own; IsMemoryOverLimit reads the global main window pointer and
 * process information. Failure shows in the return value, and the two text conversions write their
 * output only once the whole text has converted.
 */
#include "core/AppUtils.h"

#include <md5.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QString>

#include <cstdio>
#include <cstring>

#include "core/CProcessInfo.h"
#include "core/Settings.h"
#include "sys/AppPaths.h"
#include "sys/DlgItems.h"
#include "sys/TextCodec.h"

std::string GetAppPath() { return kavo::DataDir(); }

std::string GetProgramPath() { return kavo::ProgramDir(); }

std::string GetModuleFilePathWith(const std::function<long(char*, size_t)>& read, std::string* error) {
  // Grow the buffer while the name fills it exactly: 261, 522, 1044, 2088.
  for (size_t size = MAX_PATH + 1; size < 2600; size *= 2) {
    std::vector<char> buf(size);
    long n = read(buf.data(), size);
    if (n < 0) {
      if (error) *error = "GetModuleFileName failed";
      return {};
    }
    // A length equal to the buffer size may be a cut name, so only a shorter one is accepted: 260
    // characters fit the first buffer of 261, while 261 need the second pass with 522.
    if (static_cast<size_t>(n) < size) return std::string(buf.data(), static_cast<size_t>(n));
  }
  if (error) *error = "ModuleFileName is too long";
  return {};
}

std::string GetModuleFilePath(std::string* error) { return GetModuleFilePathWith(kavo::ReadExecutablePath, error); }

BOOL IsDirectory(const std::string& path) { return kavo::IsExistingDirectory(path) ? TRUE : FALSE; }

BOOL CreateDirectoryTree(const std::string& path, unsigned mode) {
  if (path.size() < 2) return FALSE;
  std::string dir = path;
  if (dir.back() == '/') dir.pop_back();
  if (dir.empty()) return IsDirectory("/");  // the root stands where a drive would
  if (IsDirectory(dir)) return TRUE;
  size_t slash = dir.rfind('/');
  if (slash == std::string::npos) return FALSE;
  std::string parent = dir.substr(0, slash);
  // With nothing there yet, "/a/b/c" recurses to "/a/b" and then "/a", whose parent is empty and
  // counts as present, so folders are made from the top down.
  if (!parent.empty() && !IsDirectory(parent) && !CreateDirectoryTree(parent, mode)) return FALSE;
  // mkdir also fails when another thread or process has just made the folder, which the second
  // check turns into success.
  return mkdir(dir.c_str(), static_cast<mode_t>(mode)) == 0 || IsDirectory(dir);
}

void GetMd5String(const char* text, char* out) {
  MD5_CTX ctx;
  unsigned char digest[16];
  MD5Init(&ctx);
  MD5Update(&ctx, reinterpret_cast<const unsigned char*>(text ? text : ""), text ? std::strlen(text) : 0);
  MD5Final(digest, &ctx);
  for (int i = 0; i < 16; ++i) std::snprintf(out + 2 * i, 3, "%02X", digest[i]);
  out[32] = '\0';
}

std::string GetMd5String(const std::string& text) {
  char out[33];
  GetMd5String(text.c_str(), out);
  return out;
}

int AnsiToWide(const char* ansi, std::u16string& wide) {
  std::string utf8;
  if (!ansi || !kavo::GbkToUtf8(ansi, utf8)) return 0;
  wide = QString::fromStdString(utf8).toStdU16String();
  return 1;
}

int WideToAnsi(const char16_t* wide, std::string& ansi) {
  if (!wide) return 0;
  QString text = QString::fromStdU16String(wide);
  // U+FFFD marks a character already lost in an earlier conversion, so the text is refused.
  if (text.contains(QChar::ReplacementCharacter)) return 0;
  std::string gbk;
  if (!kavo::Utf8ToGbk(text.toStdString(), gbk)) return 0;
  ansi = gbk;
  return 1;
}

BOOL SetDlgItemWText(QWidget* dialog, int id, const std::u16string& text) {
  QWidget* control = kavo::GetDlgItem(dialog, id);
  if (!control) return FALSE;
  return kavo::SetControlText(control, QString::fromStdU16String(text)) ? TRUE : FALSE;
}

// Appends to parts without clearing it and returns how many were added. "a,,b," split at "," gives
// "a", "", "b", "" (4), or with skipEmpty "a", "b" (2); an empty text gives one empty part, or
// none with skipEmpty.
int SplitString(const std::string& text, const std::string& separator, BOOL skipEmpty,
                std::vector<std::string>& parts) {
  if (separator.empty()) return 0;
  int added = 0;
  size_t pos = 0;
  for (size_t found; (found = text.find(separator, pos)) != std::string::npos; pos = found + separator.size()) {
    if (found == pos) {
      if (!skipEmpty) {
        parts.emplace_back();
        ++added;
      }
    } else {
      parts.push_back(text.substr(pos, found - pos));
      ++added;
    }
  }
  if (pos < text.size()) {
    parts.push_back(text.substr(pos));
    ++added;
  } else if (!skipEmpty) {
    parts.emplace_back();
    ++added;
  }
  return added;
}

BOOL IsMemoryOverLimitFor(bool mainWindowExists, double usedMiB) {
  return mainWindowExists && usedMiB >= 1200.0 ? TRUE : FALSE;
}

BOOL IsMemoryOverLimit() {
  if (!g_pMainDlg) return FALSE;
  return IsMemoryOverLimitFor(true, g_processInfo.GetMemoryUsage(g_pMainDlg));
}
