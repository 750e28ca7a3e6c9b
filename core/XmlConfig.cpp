/*
 * Loads, repairs and saves the configuration files and converts record fields to and from XML
 * elements. Load reads the file, turns UTF-8 into GBK, runs the gate and only then the parser, and
 * reports a FileState. LoadForRead and LoadForWrite act on that state: a missing file gets
 * defaults, a damaged one is first moved aside, and an unreadable one is left alone. Notices that
 * arise before the log is open wait in g_pendingNotices until WritePendingNotices runs with the
 * log open. ReadRawField and WriteRawField reach a field by its byte offset and let its kind
 * choose the conversion.
 */
#include "core/XmlConfig.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/AppUtils.h"
#include "core/DevPassword.h"
#include "core/Log.h"
#include "core/OperatorNotices.h"
#include "core/SafeFile.h"
#include "core/XmlGate.h"
#include "sys/StringTable.h"
#include "sys/TextCodec.h"

// Looks at the first child only: a null element, an empty one, or one that starts with a comment
// or a nested element gives an empty string.
std::string GetXmlNodeText(const TiXmlElement* element) {
  const TiXmlNode* first = element ? element->FirstChild() : nullptr;
  return first && first->ToText() ? first->ValueStr() : std::string();
}

namespace kavo::xml {
namespace {

// Missing and Damaged lead to a default document. Unreadable must stay separate: the file may be
// intact, so it must not be replaced, and errno tells the reason.
enum class FileState { Loaded, Missing, Damaged, Unreadable };

std::vector<std::string> g_pendingNotices;  // user-interface thread only

// Logs now, or once the log is open.
void Notice(const std::string& line) {
  if (IsLogOpen()) {
    WriteLog(3, "%s", line.c_str());
  } else {
    g_pendingNotices.push_back(line);
  }
}

const char* FileName(const std::string& path) {
  // Points into path, so it is valid only as long as that string: "Config/UserInfo.xml" gives
  // "UserInfo.xml", and a path without a slash comes back whole.
  size_t slash = path.rfind('/');
  return path.c_str() + (slash == std::string::npos ? 0 : slash + 1);
}

// Reads the whole file: the gate must pass it before the recursive parser
// sees it.
bool ReadAll(FILE* f, std::string& text) {
  // Reads in blocks and stops at the first one that passes the limit, so a huge file costs at most
  // one block more than maxBytes.
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    text.append(buf, n);
    if (text.size() > kStoredXml.maxBytes) return true;  // the gate refuses it
  }
  return !std::ferror(f);
}

// Whether the text's declaration names UTF-8 as its encoding.
bool DeclaresUtf8(const std::string& text) {
  if (text.compare(0, 5, "<?xml") != 0) return false;
  const size_t end = text.find("?>");
  // Each position found is checked against the closing "?>", so the word "encoding" or a quote in
  // the body does not count. The closing quote must be of the same kind as the opening one.
  const size_t at = text.find("encoding", 0);
  if (end == std::string::npos || at == std::string::npos || at > end) return false;
  const size_t quote = text.find_first_of("\"'", at);
  if (quote == std::string::npos || quote > end) return false;
  const size_t close = text.find(text[quote], quote + 1);
  if (close == std::string::npos || close > end) return false;
  std::string name = text.substr(quote + 1, close - quote - 1);
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  return name == "utf-8" || name == "utf8";
}

// The program keeps its texts in GBK and writes the gb2312 declaration: a
// document read from a UTF-8 file gets that declaration, so that what is
// saved from it says the encoding it is written in.
void DeclareGbk(TiXmlDocument& doc) {
  TiXmlNode* first = doc.FirstChild();
  TiXmlDeclaration* declared = first ? first->ToDeclaration() : nullptr;
  if (!declared) return;
  const TiXmlDeclaration gbk(declared->Version()[0] ? declared->Version() : "1.0", "gb2312", declared->Standalone());
  // ReplaceChild puts in a copy and deletes the old declaration, so the pointer declared is dead
  // afterwards and the local gbk may go out of scope.
  doc.ReplaceChild(declared, gbk);
}

int TopLevelElements(const TiXmlDocument& doc) {
  int n = 0;
  for (const TiXmlElement* e = doc.FirstChildElement(); e; e = e->NextSiblingElement()) ++n;
  return n;
}

// `oneRoot`: a configuration file, whose text ends with its root (the
// stored logs hold an element a line).
FileState Load(TiXmlDocument& doc, const std::string& path, std::string& refusal, std::string* textOut = nullptr,
               bool oneRoot = true) {
  // Keep every byte of a text as it is stored (no folding of blanks).
  TiXmlBase::SetCondenseWhiteSpace(false);
  struct stat st;
  // Only ENOENT counts as missing. After any other error, such as a denied folder, the file may
  // well exist, and defaults must not take its place.
  if (stat(path.c_str(), &st) != 0) return errno == ENOENT ? FileState::Missing : FileState::Unreadable;
  if (!S_ISREG(st.st_mode)) {
    // stat succeeded and set no error, so one is supplied for the caller's strerror message.
    errno = EISDIR;
    return FileState::Unreadable;
  }
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return FileState::Unreadable;
  std::string text;
  const bool readError = !ReadAll(f, text);
  std::fclose(f);
  if (readError) return FileState::Unreadable;
  // A file saved by an editor as UTF-8 with its byte-order mark: its texts
  // are UTF-8, the program's are GBK.
  bool utf8 = false;
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    std::string gbk;
    // If the conversion fails, only the three mark bytes are removed and the rest is parsed as it
    // stands.
    utf8 = kavo::Utf8ToGbk(std::string_view(text).substr(3), gbk);
    if (utf8) text.swap(gbk);
    else text.erase(0, 3);
  } else if (DeclaresUtf8(text)) {
    // Declared UTF-8 without the mark: read as what it says it is.
    std::string gbk;
    utf8 = kavo::Utf8ToGbk(text, gbk);
    if (utf8) text.swap(gbk);
  }
  size_t offset = 0;
  // An empty text skips the gate and leaves refusal empty; the parser then finds no root, and the
  // file counts as damaged.
  const XmlVerdict verdict = text.empty() ? XmlVerdict::Ok : CheckXml(text, kStoredXml, &offset);
  if (verdict != XmlVerdict::Ok) {
    // The offset counts in the text after conversion, so for a UTF-8 file it can differ from the
    // position in the file.
    refusal = std::string(XmlVerdictText(verdict)) + " at byte " + std::to_string(offset);
    if (textOut) textOut->swap(text);
    return FileState::Damaged;
  }
  // Legacy mode makes the parser take the text byte by byte; read as UTF-8 sequences, GBK
  // characters would be torn apart.
  doc.Parse(text.c_str(), nullptr, TIXML_ENCODING_LEGACY);
  if (textOut) textOut->swap(text);
  if (doc.Error() || !doc.RootElement()) return FileState::Damaged;
  // A file has one root; whatever stands after it would be lost unseen.
  if (oneRoot && TopLevelElements(doc) > 1) {
    refusal = "a second root element";
    return FileState::Damaged;
  }
  if (utf8) DeclareGbk(doc);
  return FileState::Loaded;
}

// Moves a damaged file aside and puts in doc what `recover` gets out of its
// text, else the default. False when the file could not be moved (it is then
// left as it is). The operator hears of it once per file and run.
bool SetAside(TiXmlDocument& doc, const std::string& path, DefaultBuilder makeDefault, const std::string& refusal,
              Recoverer recover = nullptr, const std::string& text = std::string(), bool* recovered = nullptr) {
  // The reason and row are taken now because the document, and the parser error in it, is replaced
  // below. A refusal from Load comes before a parser error, and row 0 stands for no known line.
  const std::string why = !refusal.empty() ? refusal : doc.Error() ? doc.ErrorDesc() : "no root element";
  const int row = refusal.empty() && doc.Error() ? doc.ErrorRow() : 0;
  std::string moved = MoveAside(path);
  char line[1024];
  if (moved.empty()) {
    std::snprintf(line, sizeof line, "Config file %s cannot be parsed (%s, line %d) and cannot be moved aside: %s",
                  FileName(path), why.c_str(), row, std::strerror(errno));
    Notice(line);
    return false;
  }
  // Assigning a new document also resets the stored parser error, which clearing the children
  // alone would leave in place.
  doc = TiXmlDocument();
  const bool rebuilt = recover && recover(text, doc);
  if (!rebuilt) {
    // A recoverer that gave up may have left part of a tree behind, which must not mix with the
    // defaults.
    doc = TiXmlDocument();
    makeDefault(doc);
  }
  if (recovered) *recovered = rebuilt;
  std::snprintf(line, sizeof line, "Config file %s cannot be parsed (%s, line %d): kept as %s, %s written in its place",
                FileName(path), why.c_str(), row, FileName(moved), rebuilt ? "what could be read" : "defaults");
  Notice(line);
  // The closure holds its own copies, since FileName points into strings that may be gone when the
  // notice text is built.
  const QString file = QString::fromUtf8(FileName(path)), aside = QString::fromUtf8(FileName(moved));
  PostOperatorNotice("damaged:" + path, [file, aside, rebuilt] {
    return LoadString(9107).arg(file, aside, LoadString(rebuilt ? 9108 : 9109));
  });
  return true;
}

}  // namespace

bool LoadStoredFile(TiXmlDocument& doc, const std::string& path) {
  std::string refusal;
  // Several top-level elements are accepted here, and a file that fails is neither moved nor
  // replaced. A missing file returns false without a notice, as refusal stays empty.
  if (Load(doc, path, refusal, nullptr, false) == FileState::Loaded) return true;
  if (!refusal.empty()) Notice("Config file " + std::string(FileName(path)) + " refused: " + refusal);
  return false;
}

std::string ConfigPath(const char* name) { return GetAppPath() + "Config/" + name; }

TiXmlElement* NewDocument(TiXmlDocument& doc, const char* rootName) {
  // Any earlier content goes first, so the declaration is the first node and the returned root
  // follows it.
  doc.Clear();
  doc.LinkEndChild(new TiXmlDeclaration("1.0", "gb2312", ""));
  return AddElement(&doc, rootName);
}

void WritePendingNotices() {
  if (!IsLogOpen()) return;
  for (const std::string& line : g_pendingNotices) WriteLog(3, "%s", line.c_str());
  g_pendingNotices.clear();
}

bool LoadForRead(TiXmlDocument& doc, const std::string& path, DefaultBuilder makeDefault) {
  return LoadForRead(doc, path, makeDefault, nullptr);
}

// False does not mean that doc is empty: after a missing or damaged file it can hold the defaults
// just saved. True comes only from a loaded file or from one the recoverer rebuilt.
bool LoadForRead(TiXmlDocument& doc, const std::string& path, DefaultBuilder makeDefault, Recoverer recover) {
  WritePendingNotices();
  std::string refusal, text;
  switch (Load(doc, path, refusal, recover ? &text : nullptr)) {
    case FileState::Loaded: return true;
    case FileState::Missing:
      doc = TiXmlDocument();
      makeDefault(doc);
      Save(doc, path);
      return false;
    case FileState::Damaged: {
      bool recovered = false;
      // Saved only after the damaged file has been moved; if the move failed, saving would
      // overwrite the sole copy.
      if (SetAside(doc, path, makeDefault, refusal, recover, text, &recovered)) Save(doc, path);
      return recovered;
    }
    case FileState::Unreadable:
      Notice(std::string("Config file ") + FileName(path) + " cannot be read: " + std::strerror(errno));
      return false;
  }
  return false;
}

// Unlike LoadForRead, returns true with a default document and does not save it, as the caller
// fills it in and saves. After false the caller must not save, or it would overwrite a file that
// could not be read or moved.
bool LoadForWrite(TiXmlDocument& doc, const std::string& path, DefaultBuilder makeDefault, bool logFailure) {
  std::string refusal;
  FileState state = Load(doc, path, refusal);
  if (state == FileState::Loaded) return true;
  if (logFailure) WriteLog(-2, "Failed to load file, %s", path.c_str());
  if (state == FileState::Missing) {
    doc = TiXmlDocument();
    makeDefault(doc);
    return true;
  }
  if (state == FileState::Damaged) return SetAside(doc, path, makeDefault, refusal);
  return false;
}

std::string PaddedDefault(const char* text) {
  std::string bytes(text);
  // Fills up with zero bytes to exactly 2048: a text of 300 bytes gets 1748 of them, and one
  // longer than 2048 is cut.
  bytes.resize(2048, '\0');
  return bytes;
}

bool WritePaddedDefault(const std::string& path, const char* text) {
  std::FILE* f = std::fopen(path.c_str(), "w+");
  if (!f) return false;
  const std::string bytes = PaddedDefault(text);
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose stands first so that the file is closed even after a short write; its own result counts
  // too, as buffered bytes may fail only then.
  return std::fclose(f) == 0 && ok;
}

bool LoadWithRoot(TiXmlDocument& doc, const std::string& path, const char* rootName) {
  if (!doc.LoadFile(path.c_str(), TIXML_ENCODING_LEGACY)) return false;
  // A file that parses but has no element, say only a declaration, gets an empty root, so after
  // true RootElement() is not null.
  if (!doc.RootElement()) doc.LinkEndChild(new TiXmlElement(rootName));
  return true;
}

std::string Print(const TiXmlDocument& doc) {
  TiXmlPrinter printer;
  printer.SetIndent("\t");
  printer.SetLineBreak("\n");
  doc.Accept(&printer);
  return printer.Str();
}

bool Save(const TiXmlDocument& doc, const std::string& path) {
  // Password digests, device logins and their protected passwords: the
  // configuration files are the user's alone, also one left readable before.
  if (WriteFileAtomically(path, Print(doc), 0600, false)) return true;
  WriteLog(3, "Config file %s cannot be written: %s", FileName(path), std::strerror(errno));
  return false;
}

// The parent takes ownership of the new element, so the returned pointer must not be deleted and
// lives as long as the parent keeps it.
TiXmlElement* AddElement(TiXmlNode* parent, const char* name) {
  return parent->LinkEndChild(new TiXmlElement(name))->ToElement();
}

TiXmlElement* AddText(TiXmlNode* parent, const char* name, const std::string& text) {
  TiXmlElement* e = AddElement(parent, name);
  e->LinkEndChild(new TiXmlText(text));
  return e;
}

TiXmlElement* AddInt(TiXmlNode* parent, const char* name, int value) {
  return AddText(parent, name, std::to_string(value));
}

// Takes the leading number and ignores what follows: "12abc" gives 12, "abc" gives 0 with a log
// line, and an empty or blank text gives 0 silently.
int ParseInt(const char* text, const char* file, const char* name) {
  if (!text) return 0;
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(text, &end, 10);
  if (end == text) {
    while (*text == ' ' || *text == '\t' || *text == '\r' || *text == '\n') ++text;
    if (*text) WriteLog(3, "Config: %s %s is not a number, read as 0", file, name);
    return 0;
  }
  // The int limits are checked besides ERANGE because long may be wider than int: "3000000000"
  // then fits a long, and is clamped to 2147483647.
  if (errno == ERANGE || v > INT_MAX || v < INT_MIN) {
    WriteLog(3, "Config: %s %s is out of range, clamped", file, name);
    return v < 0 ? INT_MIN : INT_MAX;
  }
  return static_cast<int>(v);
}

// The fallback serves only an absent attribute; one that is present but empty or not a number
// gives 0.
int IntAttribute(const TiXmlElement* element, const char* name, int fallback, const char* file) {
  const char* text = element->Attribute(name);
  return text ? ParseInt(text, file, name) : fallback;
}

void CopyToField(char* field, size_t size, std::string_view text, const char* file, const char* name) {
  if (!CopyText(field, size, text))
    WriteLog(3, "Config: %s %s is longer than %d bytes, cut", file, name, static_cast<int>(size - 1));
}

void ReadRawField(void* record, const RawField& field, size_t offset, const TiXmlElement* child, const char* file) {
  // The offset and size must describe the record's real member, as nothing here can check them; an
  // Int field must be 32 bits wide.
  char* at = static_cast<char*>(record) + offset;
  if (field.kind == FieldKind::Int) {
    int32_t v = ParseInt(GetXmlNodeText(child).c_str(), file, field.name);
    std::memcpy(at, &v, sizeof v);
    return;
  }
  std::string text = GetXmlNodeText(child);
  if (field.kind == FieldKind::Secret) {
    kavo::SecretString plain;  // empty when it cannot be decrypted
    if (!UnprotectDevPassword(text, plain))
      WriteLog(3, "Config: %s %s cannot be decrypted with this machine's key; kept as stored until entered again", file,
               field.name);
    kavo::WipeString(text);  // an older file's plain password
    CopyToField(at, field.size, plain, file, field.name);
    return;
  }
  // Text and Digest are both copied as stored; the digest form is enforced only on writing.
  CopyToField(at, field.size, text, file, field.name);
}

namespace {
// Accepts upper-case digits only: a digest in lower case counts as a typed password and
// WriteRawField would hash it again.
bool IsDigest(const char* text) {
  if (std::strlen(text) != 32) return false;
  for (const char* p = text; *p; ++p)
    if (!((*p >= '0' && *p <= '9') || (*p >= 'A' && *p <= 'F'))) return false;
  return true;
}
}  // namespace

// False comes back when a Secret could not be protected. Text kinds are measured with strnlen, so
// a field filled to its last byte without a terminator is not read past its end.
bool WriteRawField(TiXmlNode* parent, const void* record, const RawField& field, size_t offset,
                   const char* secretContext) {
  const char* at = static_cast<const char*>(record) + offset;
  switch (field.kind) {
    case FieldKind::Int: {
      int32_t v;
      std::memcpy(&v, at, sizeof v);
      AddInt(parent, field.name, v);
      return true;
    }
    case FieldKind::Text: AddText(parent, field.name, std::string(at, strnlen(at, field.size))); return true;
    case FieldKind::Digest: {
      // Only a value in digest form is kept; anything else is a typed password.
      std::string text(at, strnlen(at, field.size));
      AddText(parent, field.name, IsDigest(text.c_str()) ? text : GetMd5String(text));
      return true;
    }
    case FieldKind::Secret: {
      std::string stored;
      bool ok = ProtectDevPassword(std::string_view(at, strnlen(at, field.size)), secretContext ? secretContext : "",
                                   stored);
      // On failure the element is written empty, so the plain password never reaches the file.
      AddText(parent, field.name, ok ? stored : std::string());
      return ok;
    }
  }
  return false;
}

void RemoveChildElements(TiXmlNode* parent, const char* name) {
  for (TiXmlElement* e = parent->FirstChildElement(name); e;) {
    // Fetched before the removal, because RemoveChild deletes e and its sibling link with it.
    TiXmlElement* next = e->NextSiblingElement(name);
    parent->RemoveChild(e);
    e = next;
  }
}

// Returns the first match, so repeated calls add nothing; a new element goes after all existing
// children.
TiXmlElement* FindOrAppend(TiXmlNode* parent, const char* name) {
  TiXmlElement* e = parent->FirstChildElement(name);
  return e ? e : AddElement(parent, name);
}

}  // namespace kavo::xml
