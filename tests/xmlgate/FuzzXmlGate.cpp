/*
 * Runs one fuzz input through the gate and, if either limit set admits it, TinyXML; the talk
 * parameter parser gets it whatever the verdict.
 */
#include <tinyxml.h>

#include <string>

#include "core/XmlGate.h"
#include "devices/NvrSpeak.h"
#include "tests/xmlgate/FuzzBodies.h"

namespace kavo::fuzz {

int XmlGateOne(const uint8_t* data, size_t size) {
  // Built with its length, so NUL bytes inside the input still reach the gate.
  const std::string text(reinterpret_cast<const char*>(data), size);
  // Whatever either limit admits, the recursive parser must survive.
  if (CheckXml(text, kStoredXml) == XmlVerdict::Ok || CheckXml(text, kPeerXml) == XmlVerdict::Ok) {
    TiXmlDocument doc;
    doc.Parse(text.c_str(), nullptr, TIXML_ENCODING_LEGACY);
  }
  NvrSpeakParams params;
  ParseNvrSpeakParam(text.c_str(), &params);
  return 0;
}

}  // namespace kavo::fuzz
