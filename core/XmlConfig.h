#pragma once
// The shared machinery of the XML configuration files under Config/: GBK
// text declared as gb2312, loaded with TinyXML's legacy encoding so the
// bytes pass through untouched, saved atomically with one tab per level.
//
// A file that does not parse (has no root element, or a second one) is moved aside under a
// dated name, logged, and replaced by the default document, so a damaged
// file never blocks later saves. Nesting deeper than the XML gate allows
// counts as damage: TinyXML would exhaust the stack on it. Record fields are filled through tables of
// element names, so a reader and its writer can never disagree on a name.
#include <tinyxml.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Text of the element's first child node when that is text; "" otherwise.
std::string GetXmlNodeText(const TiXmlElement* element);

namespace kavo::xml {

// "<DataDir>Config/<name>".
std::string ConfigPath(const char* name);

// Builds a file's default document (declaration included).
using DefaultBuilder = void (*)(TiXmlDocument& doc);

// A document with the gb2312 declaration and an empty root element.
TiXmlElement* NewDocument(TiXmlDocument& doc, const char* rootName);

// Loads a file for reading. True when doc holds the file with a root
// element. Otherwise false: a missing file is created from the default and
// a damaged one is first moved aside (both, as the loaders expect, read on
// the next call); a file that cannot be opened is left alone.
bool LoadForRead(TiXmlDocument& doc, const std::string& path, DefaultBuilder makeDefault);

// Builds a document from what can still be read of a damaged file's text;
// false when nothing can.
using Recoverer = bool (*)(const std::string& damagedText, TiXmlDocument& doc);

// As LoadForRead; a damaged file moved aside is replaced by what `recover`
// gets out of it, when it gets anything, and doc then holds that (true).
bool LoadForRead(TiXmlDocument& doc, const std::string& path, DefaultBuilder makeDefault, Recoverer recover);

// Loads a file so a writer can replace its own elements. A missing file
// starts from the default document; a damaged one is moved aside first.
// When logFailure is set, "Failed to load file, %s" is logged in both
// cases. False only when the file exists but cannot be read.
bool LoadForWrite(TiXmlDocument& doc, const std::string& path, DefaultBuilder makeDefault, bool logFailure);

// Loads a stored file that has no default of its own: true when doc holds
// it. A file nested too deep is refused (and logged) before TinyXML, which
// recurses per level, would see it; nothing is moved or written.
bool LoadStoredFile(TiXmlDocument& doc, const std::string& path);
// The same for a file that is a list of top-level elements with no root
// around them (the alarm logs): every one of them is the file's.
bool LoadElementList(TiXmlDocument& doc, const std::string& path);

// A damaged file found before the log is open (UserInfo.xml opens it) is
// told once the log is open: at the next load or when this is called.
void WritePendingNotices();

// Files whose missing-file default is a fixed text padded with zero bytes
// to exactly 2048 bytes (the tour and broadcast files).
std::string PaddedDefault(const char* text);
// Writes that default in place (as mode "w+" does); false when it cannot.
bool WritePaddedDefault(const std::string& path, const char* text);
// Loads such a file; one that parses without a root element gets an empty
// `rootName` root, so a writer always has a parent.
bool LoadWithRoot(TiXmlDocument& doc, const std::string& path, const char* rootName);

// The document as the program writes it: one element per line, one tab
// per level, "\n" line ends.
std::string Print(const TiXmlDocument& doc);
// Writes the document atomically; logs and returns false on failure.
bool Save(const TiXmlDocument& doc, const std::string& path);

TiXmlElement* AddElement(TiXmlNode* parent, const char* name);
// An element holding one text node (also when text is empty).
TiXmlElement* AddText(TiXmlNode* parent, const char* name, const std::string& text);
TiXmlElement* AddInt(TiXmlNode* parent, const char* name, int value);

// The decimal value of text, as atoi reads it but without overflow: values
// beyond the int range are clamped. A text that holds no number gives 0 and
// a log line naming the file and the element (an empty text gives 0 silently).
int ParseInt(const char* text, const char* file, const char* name);
// The attribute's decimal value; `fallback` when the attribute is missing.
int IntAttribute(const TiXmlElement* element, const char* name, int fallback, const char* file);

// Copies text into a fixed field, cut at a character boundary, with a log
// line naming the file and the element when it did not fit.
void CopyToField(char* field, size_t size, std::string_view text, const char* file, const char* name);

// One stored field of a record: its element name, its kind and where it
// lies in the record.
enum class FieldKind {
  Text,    // GBK text into a char[N]
  Int,     // int32_t in decimal
  Secret,  // device password: plain in memory, protected in the file
  Digest,  // user password: stored as 32 upper-case MD5 hex digits
};

template <class R>
struct RecordField {
  const char* name;
  FieldKind kind;
  size_t offset;
  size_t size;
};

#define KAVO_FIELD(R, field, kind) \
  ::kavo::xml::RecordField<R> { #field, kind, offsetof(R, field), sizeof(R::field) }
#define KAVO_TEXT(R, field) KAVO_FIELD(R, field, ::kavo::xml::FieldKind::Text)
#define KAVO_INT(R, field) KAVO_FIELD(R, field, ::kavo::xml::FieldKind::Int)

struct RawField {
  const char* name;
  FieldKind kind;
  size_t size;
};

// Reads one child element into its field. `file` names the file in log lines.
void ReadRawField(void* record, const RawField& field, size_t offset, const TiXmlElement* child, const char* file);
// Appends the field's element. A Secret field is protected with
// `secretContext` (the device's id); false when it cannot be.
bool WriteRawField(TiXmlNode* parent, const void* record, const RawField& field, size_t offset,
                   const char* secretContext);

// Reads the child into the field of its name; false when no field has it.
template <class R>
bool ReadField(R& record, const std::vector<RecordField<R>>& fields, const TiXmlElement* child, const char* file) {
  for (const auto& f : fields) {
    if (std::strcmp(f.name, child->Value()) == 0) {
      ReadRawField(&record, RawField{f.name, f.kind, f.size}, f.offset, child, file);
      return true;
    }
  }
  return false;
}

// Appends one element per field, in table order; false when a Secret field
// could not be protected.
template <class R>
bool WriteFields(TiXmlNode* parent, const R& record, const std::vector<RecordField<R>>& fields,
                 const char* secretContext = nullptr) {
  bool ok = true;
  for (const auto& f : fields)
    ok = WriteRawField(parent, &record, RawField{f.name, f.kind, f.size}, f.offset, secretContext) && ok;
  return ok;
}

// Fills a zero-filled record from the children of element (any order;
// unknown names and non-element nodes are skipped).
template <class R>
void ReadFields(R& record, const std::vector<RecordField<R>>& fields, const TiXmlElement* element, const char* file) {
  for (const TiXmlElement* c = element->FirstChildElement(); c; c = c->NextSiblingElement())
    ReadField(record, fields, c, file);
}

// Removes every child of parent that is an element named `name`.
void RemoveChildElements(TiXmlNode* parent, const char* name);
// The first child element named `name`, appended at the end when missing.
TiXmlElement* FindOrAppend(TiXmlNode* parent, const char* name);

}  // namespace kavo::xml
