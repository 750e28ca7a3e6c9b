/*
 * Carries the list of open video windows from one session to the next in an XML document that
 * several users share. Loading picks elements by their UserName and appends them to
 * g_lstRecoverInfo; saving removes the same user's elements and appends one for each record of
 * that list. g_szCurUserName must be set before either runs, since it decides which elements
 * count.
 */
#include "core/RecoverFile.h"

#include <cstring>
#include <string>

#include "core/GlobalLists.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "core/XmlConfig.h"

namespace {

const char kFile[] = "Recover.xml";

// An element without UserName belongs to no user.
bool IsCurrentUsers(const TiXmlElement* e) {
  const char* user = e->Attribute("UserName");
  return user && std::strcmp(user, g_szCurUserName) == 0;
}

// A std::string must not be built from the null that an absent attribute gives, so absent and
// empty read alike here.
std::string Attr(const TiXmlElement* e, const char* name) {
  const char* v = e->Attribute(name);
  return v ? v : "";
}

}  // namespace

void BuildDefaultRecoverInfo(TiXmlDocument& doc) {
  TiXmlElement* status = kavo::xml::AddElement(kavo::xml::NewDocument(doc, "RecoverInfo"), "DispStatus");
  status->SetAttribute("UserName", "admin");
  status->SetAttribute("DispMode", 4);
}

void LoadRecoverInfo() {
  WriteLog(6, "AppInit: Get surveillance status.");
  TiXmlDocument doc;
  if (!kavo::xml::LoadForRead(doc, kavo::xml::ConfigPath(kFile), BuildDefaultRecoverInfo)) return;
  // The spelling SurStauts is part of the file format: SaveRecoverInfo writes the same name, and
  // entries under another one would not be found.
  for (const TiXmlElement* e = doc.RootElement()->FirstChildElement("SurStauts"); e;
       e = e->NextSiblingElement("SurStauts")) {
    if (!IsCurrentUsers(e)) continue;
    RecoverInfo info{};
    kavo::xml::CopyToField(info.DevId, sizeof info.DevId, Attr(e, "DevId"), kFile, "DevId");
    kavo::xml::CopyToField(info.DevName, sizeof info.DevName, Attr(e, "DevName"), kFile, "DevName");
    info.WndNo = kavo::xml::IntAttribute(e, "WndNo", 0, kFile);
    info.MonitorNum = kavo::xml::IntAttribute(e, "MonitorNum", 0, kFile);
    info.DispMode = kavo::xml::IntAttribute(e, "DispMode", 0, kFile);
    g_lstRecoverInfo.push_back(info);
  }
}

void SaveRecoverInfo() {
  if (!g_bDevListLoaded) {
    WriteLog(3, "SaveRecoverInfo: the device list was not read; %s left as it is", kFile);
    return;
  }
  const std::string path = kavo::xml::ConfigPath(kFile);
  TiXmlDocument doc;
  if (!kavo::xml::LoadForWrite(doc, path, BuildDefaultRecoverInfo, false)) return;
  TiXmlElement* root = doc.RootElement();
  for (TiXmlElement* e = root->FirstChildElement(); e;) {
    // Fetched before the removal, because RemoveChild deletes the element and its sibling link
    // with it.
    TiXmlElement* next = e->NextSiblingElement();
    if ((e->ValueStr() == "SurStauts" || e->ValueStr() == "DispStatus") && IsCurrentUsers(e)) root->RemoveChild(e);
    e = next;
  }
  // With an empty list the user's old entries are simply gone after the save.
  for (const RecoverInfo& info : g_lstRecoverInfo) {
    TiXmlElement* e = kavo::xml::AddElement(root, "SurStauts");
    e->SetAttribute("UserName", g_szCurUserName);
    e->SetAttribute("DevId", info.DevId);
    e->SetAttribute("DevName", info.DevName);
    e->SetAttribute("WndNo", info.WndNo);
    e->SetAttribute("MonitorNum", info.MonitorNum);
    e->SetAttribute("DispMode", info.DispMode);
  }
  kavo::xml::Save(doc, path);
}
