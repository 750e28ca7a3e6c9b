/*
 * Reads a recorder's audio parameters out of its XML text, after the text has passed AdmitPeerXml.
 */
#include "devices/NvrSpeak.h"

#include <tinyxml.h>

#include <cstring>

#include "core/XmlGate.h"

int ParseNvrSpeakParam(const char* xml, NvrSpeakParams* params) {
  if (!xml || !kavo::AdmitPeerXml(xml, "Talk parameters")) return -1;
  TiXmlDocument doc;
  doc.Parse(xml, nullptr, TIXML_ENCODING_LEGACY);
  const TiXmlElement* root = doc.RootElement();
  if (doc.Error() || !root) return -1;
  for (const TiXmlElement* body = root->FirstChildElement("MESSAGE_BODY"); body;
       body = body->NextSiblingElement("MESSAGE_BODY"))
    for (const TiXmlElement* r = body->FirstChildElement("RA_START_RESPONSE"); r;
         r = r->NextSiblingElement("RA_START_RESPONSE")) {
      // Attributes that are absent leave the caller's values in place, so the defaults of
      // NvrSpeakParams stand for whatever the recorder omits.
      if (const char* codec = r->Attribute("AudioCodec")) params->audioType = std::strstr(codec, "AAC") ? 1 : 0;
      r->QueryIntAttribute("Samplerate", &params->sampleRate);
      r->QueryIntAttribute("BitsPerSample", &params->bitsPerSample);
      r->QueryIntAttribute("Channels", &params->channels);
    }
  // Well-formed XML without an RA_START_RESPONSE also returns 0, with the parameters untouched.
  return 0;
}
