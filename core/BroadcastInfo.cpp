/*
 * Keeps the audio broadcast's device list and codec in memory and moves them to and from an XML
 * file. LoadBroadcastInfo matches the saved devices against g_lstDevInfo through ReadDoc, so the
 * device list has to be filled before the call or the saved devices are dropped. SaveBroadcastInfo
 * rewrites the content of a file that already loads, which LoadBroadcastInfo provides for by
 * writing the default when needed.
 */
#include "core/BroadcastInfo.h"

#include <tinyxml.h>

#include <cstdio>
#include <cstring>

#include "core/GlobalLists.h"
#include "core/Log.h"
#include "core/XmlConfig.h"

namespace {

constexpr const char* kFile = "BroadcastInfo.xml";
constexpr const char* kDefaultText =
    "<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n<BroadcastList audio=\"0\">\n</BroadcastList>";

bool Load(TiXmlDocument& doc, const std::string& path) { return kavo::xml::LoadWithRoot(doc, path, "BroadcastList"); }

bool IsListedRecord(const DevInfo& d, const char* id, const char* name) {
  if (d.DevType == DEV_TYPE_NVR && d.CurNVRChannel == 0) return false;  // the NVR itself
  return std::strcmp(d.DevId, id) == 0 && std::strcmp(d.DevName, name) == 0;
}

void ReadDoc(const TiXmlElement* root, BroadcastSettings& settings) {
  int audio = 0;
  // The attribute runs opposite to the field: audio="1" is codec 0 and audio="0" is codec 1;
  // SaveBroadcastInfo turns it back the same way.
  if (root->QueryIntAttribute("audio", &audio) == TIXML_SUCCESS) settings.nAudioCodec = audio != 0 ? 0 : 1;
  // Held for the whole walk, because other threads may use the list while its records are
  // compared.
  std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
  for (const TiXmlElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
    const char* id = e->Attribute("DevId");
    const char* name = e->Attribute("DevName");
    if (!id) continue;
    for (const DevInfo& d : g_lstDevInfo) {
      if (!IsListedRecord(d, id, name ? name : "")) continue;
      settings.lstDev.push_back({d.DevId, d.DevName});
      break;
    }
  }
}

}  // namespace

BroadcastSettings& Broadcast() {
  static BroadcastSettings settings;
  return settings;
}

std::string BroadcastFilePath() { return kavo::xml::ConfigPath(kFile); }

std::string DefaultBroadcastFile() { return kavo::xml::PaddedDefault(kDefaultText); }

int LoadBroadcastInfo(BroadcastSettings& settings) {
  // Only the devices are reset; the codec keeps its value when no audio attribute can be read.
  settings.lstDev.clear();
  const std::string path = BroadcastFilePath();
  TiXmlDocument doc;
  if (Load(doc, path)) {
    ReadDoc(doc.RootElement(), settings);
    return 0;
  }
  if (!kavo::xml::WritePaddedDefault(path, kDefaultText)) WriteLog(3, "Config file %s cannot be created", kFile);
  TiXmlDocument fresh;
  if (Load(fresh, path)) ReadDoc(fresh.RootElement(), settings);
  return -1;
}

bool SaveBroadcastInfo(const BroadcastSettings& settings) {
  const std::string path = BroadcastFilePath();
  TiXmlDocument doc;
  if (!Load(doc, path)) {
    WriteLog(-2, "Failed to load file, %s", path.c_str());
    return false;
  }
  TiXmlElement* root = doc.RootElement();
  // Clear drops the children of the root only, so the declaration with its encoding stays in the
  // document.
  root->Clear();
  root->SetAttribute("audio", settings.nAudioCodec == 0 ? 1 : 0);
  for (const BroadcastDev& d : settings.lstDev) {
    TiXmlElement* e = kavo::xml::AddElement(root, "DevInfo");
    e->SetAttribute("DevId", d.DevId.c_str());
    e->SetAttribute("DevName", d.DevName.c_str());
  }
  return kavo::xml::Save(doc, path);
}
