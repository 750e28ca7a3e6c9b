#include "core/XmlGate.h"

#include <expat.h>

#include <climits>

#include "sys/SysLog.h"

namespace kavo {
namespace {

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

// Stored files may carry a document type; their entities are still never
// expanded here (TinyXML does not expand them either).
void XMLCALL OnEntity(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
                      const XML_Char*, const XML_Char*) {
  Refuse(*static_cast<GateState*>(data), XmlVerdict::Doctype);
}

}  // namespace

XmlVerdict CheckXml(std::string_view text, const XmlLimits& limits, size_t* offset) {
  if (offset) *offset = 0;
  if (text.empty()) return XmlVerdict::Empty;
  if (text.size() > limits.maxBytes || text.size() > size_t(INT_MAX)) return XmlVerdict::TooLarge;
  // Every byte is taken as one character: the gate judges structure only,
  // so GBK texts and UTF-8 texts pass alike whatever they declare.
  XML_Parser parser = XML_ParserCreate("ISO-8859-1");
  if (!parser) return XmlVerdict::Malformed;
  GateState state{parser, 0, limits.maxDepth, limits.depthOnly};
  XML_SetUserData(parser, &state);
  XML_SetElementHandler(parser, OnStart, OnEnd);
  XML_SetStartDoctypeDeclHandler(parser, OnDoctype);
  XML_SetEntityDeclHandler(parser, OnEntity);
  XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
  const XML_Status status = XML_Parse(parser, text.data(), static_cast<int>(text.size()), XML_TRUE);
  if (offset) *offset = static_cast<size_t>(XML_GetCurrentByteIndex(parser) < 0 ? 0 : XML_GetCurrentByteIndex(parser));
  XML_ParserFree(parser);
  if (state.verdict != XmlVerdict::Ok) return state.verdict;
  if (status != XML_STATUS_OK && !limits.depthOnly) return XmlVerdict::Malformed;
  return XmlVerdict::Ok;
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
