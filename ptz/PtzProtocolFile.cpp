/*
 * Keeps a single number in a small XML file, with -1 standing for no choice in both directions:
 * writing a negative index leaves the root childless, and reading a childless root gives -1.
 */
#include "ptz/PtzProtocolFile.h"

#include <tinyxml.h>

#include "core/XmlConfig.h"

namespace ptz {

namespace {
constexpr char kRoot[] = "PtzProtocol";
void MakeDefault(TiXmlDocument& doc) { kavo::xml::NewDocument(doc, kRoot); }
}  // namespace

std::string PtzProtocolPath() { return kavo::xml::ConfigPath("PtzProtocol.xml"); }

int ReadPtzProtocol(const std::string& path) {
  TiXmlDocument doc;
  if (!kavo::xml::LoadForRead(doc, path, MakeDefault)) return -1;
  const TiXmlElement* child = doc.RootElement()->FirstChildElement();
  if (!child || !child->Attribute("SelIndex")) return -1;
  return kavo::xml::IntAttribute(child, "SelIndex", -1, "PtzProtocol.xml");
}

bool WritePtzProtocol(const std::string& path, int selIndex) {
  TiXmlDocument doc;
  if (!kavo::xml::LoadForWrite(doc, path, MakeDefault, true)) return false;
  TiXmlElement* root = doc.RootElement();
  if (!root) return false;
  // Removes the earlier child, so repeated writes do not pile up entries and the reader, which
  // takes the first child, finds the new one.
  root->Clear();
  if (selIndex >= 0) kavo::xml::AddElement(root, kRoot)->SetAttribute("SelIndex", selIndex);
  return kavo::xml::Save(doc, path);
}

}  // namespace ptz
