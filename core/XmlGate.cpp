#include "core/XmlGate.h"

#include <expat.h>
#include <malloc.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/SecretMemory.h"
#include "sys/SysLog.h"

namespace kavo {
namespace {

// expat copies the text it judges into buffers of its own, and a peer's
// answer may carry passwords (a recorder's account list): what it gives back
// is wiped first, so no copy stays in freed memory.
void WipeAndFree(void* block) {
  if (!block) return;
  WipeBytes(block, malloc_usable_size(block));
  std::free(block);
}

// realloc that never leaves the old block unwiped behind it.
void* WipingRealloc(void* block, size_t size) {
  if (!block) return std::malloc(size);
  void* moved = std::malloc(size);
  if (!moved) return nullptr;
  std::memcpy(moved, block, std::min(size, malloc_usable_size(block)));
  WipeAndFree(block);
  return moved;
}

const XML_Memory_Handling_Suite kWipingMemory = {std::malloc, WipingRealloc, WipeAndFree};

struct GateState {
  XML_Parser parser;
  int depth = 0;
  int maxDepth;
  bool depthOnly;
  XmlVerdict verdict = XmlVerdict::Ok;
};

void Refuse(GateState& s, XmlVerdict verdict) {
  if (s.verdict == XmlVerdict::Ok) s.verdict = verdict;
  XML_StopParser(s.parser, XML_FALSE);
}

void XMLCALL OnStart(void* data, const XML_Char*, const XML_Char**) {
  auto& s = *static_cast<GateState*>(data);
  if (++s.depth > s.maxDepth) Refuse(s, XmlVerdict::TooDeep);
}

void XMLCALL OnEnd(void* data, const XML_Char*) { --static_cast<GateState*>(data)->depth; }

void XMLCALL OnDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  auto& s = *static_cast<GateState*>(data);
  if (!s.depthOnly) Refuse(s, XmlVerdict::Doctype);
}

// An entity declaration is refused in every text, stored files included
// (which may carry a bare document type): none of ours declares one, and
// expat would expand it here.
void XMLCALL OnEntity(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
                      const XML_Char*, const XML_Char*) {
  Refuse(*static_cast<GateState*>(data), XmlVerdict::Doctype);
}

// One expat pass over text. *at: where it stopped (the refusal, the error
// or the end); *depth: the element depth there; *code: expat's error.
XmlVerdict Pass(std::string_view text, const XmlLimits& limits, size_t* at, int* depth, XML_Error* code) {
  // Every byte is taken as one character: the gate judges structure only,
  // so GBK texts and UTF-8 texts pass alike whatever they declare.
  XML_Parser parser = XML_ParserCreate_MM("ISO-8859-1", &kWipingMemory, nullptr);
  if (!parser) return XmlVerdict::Malformed;
  GateState state{parser, 0, limits.maxDepth, limits.depthOnly};
  XML_SetUserData(parser, &state);
  XML_SetElementHandler(parser, OnStart, OnEnd);
  XML_SetStartDoctypeDeclHandler(parser, OnDoctype);
  XML_SetEntityDeclHandler(parser, OnEntity);
  XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
  const XML_Status status = XML_Parse(parser, text.data(), static_cast<int>(text.size()), XML_TRUE);
  const XML_Index index = XML_GetCurrentByteIndex(parser);
  *at = index < 0 ? 0 : std::min(static_cast<size_t>(index), text.size());
  *depth = state.depth;
  *code = XML_GetErrorCode(parser);
  XML_ParserFree(parser);
  if (state.verdict != XmlVerdict::Ok) return state.verdict;
  return status == XML_STATUS_OK ? XmlVerdict::Ok : XmlVerdict::Malformed;
}

// An upper bound of the nesting the rest of a text can add: every element
// start counts as a level (comments and CDATA can only make it larger).
size_t ElementStarts(std::string_view text) {
  size_t n = 0;
  for (size_t i = 0; i + 1 < text.size(); ++i)
    if (text[i] == '<' && (std::isalpha(static_cast<unsigned char>(text[i + 1])) || text[i + 1] == '_' ||
                           static_cast<unsigned char>(text[i + 1]) >= 0x80))
      ++n;
  return n;
}

// Stored files keep TinyXML's leniency, yet the depth must be known to the
// end. The leniencies TinyXML's own files show are got past: a stray '&'
// or a reference to a control character (blanked in a copy: they sit in
// text, never in structure) and a second top-level element (judged on its
// own). Past any other error the rest is bounded by its element starts.
XmlVerdict CheckStored(std::string_view text, const XmlLimits& limits, size_t* offset) {
  std::string work(text);
  const WipeOnExit wipe(work);  // like expat's own copies
  size_t base = 0, at = 0;
  int depth = 0;
  XML_Error code = XML_ERROR_NONE;
  // Each round either blanks one '&' (at most kMaxRepairs of them) or moves
  // base forward to the next top-level element, so the loop ends.
  constexpr int kMaxRepairs = 1000;
  for (int repairs = 0; repairs <= kMaxRepairs;) {
    const XmlVerdict v = Pass(std::string_view(work).substr(base), limits, &at, &depth, &code);
    at += base;
    if (offset) *offset = at;
    if (v != XmlVerdict::Malformed) return v;
    if (at < work.size() && work[at] == '&') {
      work[at] = ' ';
      ++repairs;
    } else if (code == XML_ERROR_JUNK_AFTER_DOC_ELEMENT && at > base) {
      base = at;  // files of many top-level elements (the alarm logs) are judged one by one
    } else {
      break;
    }
  }
  const size_t bound = static_cast<size_t>(std::max(depth, 0)) + ElementStarts(std::string_view(work).substr(at));
  return bound <= static_cast<size_t>(limits.maxDepth) ? XmlVerdict::Ok : XmlVerdict::TooDeep;
}

}  // namespace

XmlVerdict CheckXml(std::string_view text, const XmlLimits& limits, size_t* offset) {
  if (offset) *offset = 0;
  if (text.empty()) return XmlVerdict::Empty;
  if (text.size() > limits.maxBytes || text.size() > size_t(INT_MAX)) return XmlVerdict::TooLarge;
  if (limits.depthOnly) return CheckStored(text, limits, offset);
  size_t at = 0;
  int depth = 0;
  XML_Error code = XML_ERROR_NONE;
  const XmlVerdict v = Pass(text, limits, &at, &depth, &code);
  if (offset) *offset = at;
  return v;
}

bool AdmitPeerXml(std::string_view text, const char* source, XmlVerdict* verdict) {
  size_t offset = 0;
  const XmlVerdict v = CheckXml(text, kPeerXml, &offset);
  if (verdict) *verdict = v;
  if (v == XmlVerdict::Ok) return true;
  SysLog(3, "%s: XML of %zu bytes refused: %s (at byte %zu)", source, text.size(), XmlVerdictText(v), offset);
  return false;
}

const char* XmlVerdictText(XmlVerdict verdict) {
  switch (verdict) {
    case XmlVerdict::Ok: return "accepted";
    case XmlVerdict::Empty: return "empty";
    case XmlVerdict::TooLarge: return "too large";
    case XmlVerdict::TooDeep: return "nested too deep";
    case XmlVerdict::Doctype: return "document type or entity declaration";
    case XmlVerdict::Malformed: return "not well-formed";
  }
  return "refused";
}

}  // namespace kavo
