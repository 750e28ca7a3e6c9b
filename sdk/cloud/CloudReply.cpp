/*
 * Reads a platform reply into a CloudReply with TinyXML. ParseText admits and parses the text,
 * then ParseCloudReply walks the root's children once, carrying the address and server values seen
 * so far into each device it meets. ReadDeviceField fills the device, and ParseRegInfo parses the
 * second XML document held as text inside its registration field.
 */
#include "sdk/cloud/CloudReply.h"

#include <tinyxml.h>

#include <cstdlib>
#include <cstring>

#include "core/SecretMemory.h"
#include "core/XmlGate.h"
#include "core/XmlWipe.h"

namespace {
// The text of the element's first child node, as the platform's readers take it.
std::string TextOf(const TiXmlElement* e) {
  // Only the first child counts: an element that is empty or begins with another element gives an
  // empty string.
  const TiXmlNode* child = e->FirstChild();
  const TiXmlText* text = child ? child->ToText() : nullptr;
  return text && text->Value() ? text->Value() : std::string();
}

// Text without leading digits gives 0, so a missing number and a real 0 look alike; hasErr and
// hasRet exist to tell them apart.
int NumberOf(const TiXmlElement* e) { return std::atoi(TextOf(e).c_str()); }

bool Is(const TiXmlElement* e, const char* name) { return std::strcmp(e->Value(), name) == 0; }

bool ParseText(TiXmlDocument& doc, const std::string& text, const char* source) {
  if (!kavo::AdmitPeerXml(text, source)) return false;
  // With UTF-8 named here, TinyXML does not choose the encoding from the document's own
  // declaration.
  doc.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
  return !doc.Error() && doc.RootElement() != nullptr;
}

CloudRegInfo ParseRegInfo(const std::string& text) {
  CloudRegInfo info;
  TiXmlDocument doc;
  const TiXmlElement* root = ParseText(doc, text, "Cloud: device registration") ? doc.RootElement() : nullptr;
  const TiXmlElement* network = root ? root->FirstChildElement("network") : nullptr;
  if (!network) return info;
  // Set by the network element alone, so an address or port it lacks stays empty or 0. Without
  // that element the caller gets the defaults and present is false.
  info.present = true;
  for (const TiXmlElement* e = network->FirstChildElement(); e; e = e->NextSiblingElement()) {
    if (Is(e, "ip")) info.ip = TextOf(e);
    else if (Is(e, "web")) info.web = NumberOf(e);
    else if (Is(e, "ptz")) info.ptz = NumberOf(e);
    else if (Is(e, "video")) info.video = NumberOf(e);
  }
  return info;
}

// Unknown elements are ignored, and of a repeated one the last wins. A p2pserver replaces the
// value the device was given beforehand.
void ReadDeviceField(const TiXmlElement* e, CloudDevItem& d) {
  if (Is(e, "DevID")) d.devId = TextOf(e);
  else if (Is(e, "devsn")) d.devSn = TextOf(e);
  else if (Is(e, "devname")) d.devName = TextOf(e);
  else if (Is(e, "devtype")) d.devType = NumberOf(e);
  else if (Is(e, "devip")) d.devIp = TextOf(e);
  else if (Is(e, "devwebport")) d.webPort = NumberOf(e);
  else if (Is(e, "devptzport")) d.ptzPort = NumberOf(e);
  else if (Is(e, "devvideoport")) d.videoPort = NumberOf(e);
  else if (Is(e, "devisonline")) d.online = NumberOf(e);
  else if (Is(e, "devloginuser")) d.loginUser = TextOf(e);
  else if (Is(e, "devloginpass")) d.loginPass = TextOf(e);
  else if (Is(e, "devchannelcount")) d.channelCount = NumberOf(e);
  else if (Is(e, "devchannelstate")) d.channelState = TextOf(e);
  else if (Is(e, "p2pserver")) d.p2pServer = TextOf(e);
  else if (Is(e, "devreginfo")) d.regInfo = ParseRegInfo(TextOf(e));
}
}  // namespace

CloudReply ParseCloudReply(const std::string& text) {
  CloudReply reply;
  TiXmlDocument doc;
  // Declared after doc, so it wipes the tree before doc is destroyed, on the early return as well.
  const kavo::xml::WipeDocumentOnExit wipeDoc(doc);  // the devices' passwords
  if (!ParseText(doc, text, "Cloud: reply")) return reply;
  const TiXmlElement* root = doc.RootElement();
  reply.hasRoot = true;
  std::string ip, p2pServer, rootP2pServer, relayList;
  for (const TiXmlElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
    if (Is(e, "err")) {
      reply.hasErr = true;
      reply.err = NumberOf(e);
      // Devices and values read before the failing err stay in the reply.
      if (reply.err != 0) break;
    } else if (Is(e, "msg")) {
      reply.msg = TextOf(e);
    } else if (Is(e, "ip")) {
      ip = TextOf(e);
    } else if (Is(e, "ret")) {
      reply.hasRet = true;
      reply.ret = NumberOf(e);
    } else if (Is(e, "p2pserver")) {
      p2pServer = rootP2pServer = TextOf(e);
    } else if (Is(e, "relaysvrlist")) {
      relayList = TextOf(e);
    } else if (Is(e, "ls")) {
      CloudDevItem d;
      // The device starts with the server in force and may replace it. With root server A, a first
      // device naming B and a second naming none, both get B, while rootP2pServer stays A for
      // both.
      d.p2pServer = p2pServer;
      for (const TiXmlElement* f = e->FirstChildElement(); f; f = f->NextSiblingElement()) ReadDeviceField(f, d);
      p2pServer = d.p2pServer;  // a device's own server holds for the devices after it
      // Root values reach only the devices that follow them in the document; an ip after an ls
      // does not change that device.
      d.replyIp = ip;
      d.relayList = relayList;
      d.rootP2pServer = rootP2pServer;
      reply.devices.push_back(std::move(d));
    }
  }
  return reply;
}
