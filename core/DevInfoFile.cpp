#include "core/DevInfoFile.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/GlobalLists.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "core/XmlConfig.h"
#include "sys/TextCodec.h"

namespace {

using kavo::xml::FieldKind;
using kavo::xml::RecordField;

const char kFile[] = "DevInfo.xml";

// The stored fields of a device record, in the order the writer emits them.
const std::vector<RecordField<DevInfo>> kDevFields = {
    KAVO_INT(DevInfo, DevType),        KAVO_TEXT(DevInfo, DevSN),         KAVO_TEXT(DevInfo, DevId),
    KAVO_TEXT(DevInfo, DevName),       KAVO_TEXT(DevInfo, GroupName),     KAVO_TEXT(DevInfo, LoginName),
    KAVO_FIELD(DevInfo, LoginPsw, FieldKind::Secret),                     KAVO_TEXT(DevInfo, MACAddr),
    KAVO_TEXT(DevInfo, IPAddr),        KAVO_TEXT(DevInfo, NetMask),       KAVO_TEXT(DevInfo, GateWay),
    KAVO_TEXT(DevInfo, DNS1),          KAVO_TEXT(DevInfo, DNS2),          KAVO_TEXT(DevInfo, ProtocolType),
    KAVO_TEXT(DevInfo, Resolution),    KAVO_TEXT(DevInfo, DefRes),        KAVO_TEXT(DevInfo, Status),
    KAVO_INT(DevInfo, VisitMod),       KAVO_INT(DevInfo, Online),         KAVO_INT(DevInfo, UseP2P),
    KAVO_INT(DevInfo, VekNvr),         KAVO_TEXT(DevInfo, p2pSvr),        KAVO_TEXT(DevInfo, p2pSvrList),
    KAVO_INT(DevInfo, Auth),           KAVO_INT(DevInfo, EnableDHCP),     KAVO_INT(DevInfo, PtzPort),
    KAVO_INT(DevInfo, CfgPort),        KAVO_INT(DevInfo, NVRChannels),    KAVO_INT(DevInfo, CurNVRChannel),
    KAVO_INT(DevInfo, PtzAddr),        KAVO_INT(DevInfo, RtpOverRtsp),    KAVO_INT(DevInfo, nPltDev),
    KAVO_TEXT(DevInfo, DevDomainName), KAVO_INT(DevInfo, VideoPort),      KAVO_INT(DevInfo, WebPort),
    KAVO_INT(DevInfo, CurStoragePath), KAVO_INT(DevInfo, OnvifDev),       KAVO_TEXT(DevInfo, OnvifSerAddr),
};

const std::vector<RecordField<AlarmLinkInfo>> kAlarmLinkFields = {
    KAVO_INT(AlarmLinkInfo, AlarmType), KAVO_INT(AlarmLinkInfo, OnOff),         KAVO_INT(AlarmLinkInfo, CauseType),
    KAVO_INT(AlarmLinkInfo, AlarmTime), KAVO_TEXT(AlarmLinkInfo, VoiceFilePath),
};

std::string AlarmLinkName(int index) { return "AlarmLink" + std::to_string(index); }

// The index of an "AlarmLink%d" element, or -1.
int AlarmLinkIndex(const char* name) {
  for (int i = 0; i < kAlarmLinkCount; ++i)
    if (AlarmLinkName(i) == name) return i;
  return -1;
}

// Fills a zero-filled record (records are large: filled in place).
void ReadDev(const TiXmlElement* dev, DevInfo& info) {
  for (const TiXmlElement* c = dev->FirstChildElement(); c; c = c->NextSiblingElement()) {
    const std::string name = c->ValueStr();
    int link = AlarmLinkIndex(name.c_str());
    if (link >= 0) {
      kavo::xml::ReadFields(info.AlarmLink[link], kAlarmLinkFields, c, kFile);
    } else if (kavo::xml::ReadField(info, kDevFields, c, kFile)) {
      if (name == "Online") info.Online = info.Online > 0 ? 1 : 0;
      if (name == "OnvifDev" && info.OnvifDev == 1) info.Online = 0;
    }
    // NVR channel records always start offline.
    if (info.DevType == DEV_TYPE_NVR && info.CurNVRChannel > 0) info.Online = 0;
  }
}

}  // namespace

void BuildDefaultDevInfo(TiXmlDocument& doc) {
  TiXmlElement* root = kavo::xml::NewDocument(doc, "DevInfo");
  kavo::xml::AddElement(root, "DevList");
  TiXmlElement* group = kavo::xml::AddElement(kavo::xml::AddElement(root, "GroupList"), "Group");
  kavo::xml::AddText(group, "GroupName", "Default")->SetAttribute("nType", 1);
  kavo::xml::AddElement(root, "AlarmAudio");
}

void LoadDevList(const TiXmlElement* devList) {
  g_lstDevInfo.clear();
  for (const TiXmlElement* dev = devList->FirstChildElement("Dev"); dev; dev = dev->NextSiblingElement("Dev")) {
    DevInfo& info = g_lstDevInfo.emplace_back();
    std::memset(static_cast<void*>(&info), 0, sizeof info);
    ReadDev(dev, info);
  }
}

void LoadDevGroupList(const TiXmlElement* groupList) {
  g_lstDevGroupInfo.clear();
  for (const TiXmlElement* g = groupList->FirstChildElement("Group"); g; g = g->NextSiblingElement("Group")) {
    DevGroupInfo group{};
    for (const TiXmlElement* n = g->FirstChildElement("GroupName"); n; n = n->NextSiblingElement("GroupName")) {
      kavo::xml::CopyToField(group.GroupName, sizeof group.GroupName, GetXmlNodeText(n), kFile, "GroupName");
      group.nType = kavo::xml::IntAttribute(n, "nType", group.nType, kFile);
    }
    g_lstDevGroupInfo.push_back(group);
  }
}

int LoadDevInfo() {
  WriteLog(6, "AppInit: Get device info...");
  TiXmlDocument doc;
  if (!kavo::xml::LoadForRead(doc, kavo::xml::ConfigPath(kFile), BuildDefaultDevInfo)) return -1;
  WriteLog(6, "AppInit: Get Device Info, load xml file OK, parse filed.");
  for (const TiXmlElement* e = doc.RootElement()->FirstChildElement(); e; e = e->NextSiblingElement()) {
    const std::string name = e->ValueStr();
    if (name == "DevList") {
      LoadDevList(e);
    } else if (name == "GroupList") {
      LoadDevGroupList(e);
    } else if (name == "AlarmAudio" && e->Attribute("AudioInfo")) {
      g_nAlarmAudio = kavo::xml::IntAttribute(e, "AudioInfo", g_nAlarmAudio, kFile);
    }
  }
  bool hasDefault = false;
  for (const DevGroupInfo& g : g_lstDevGroupInfo) hasDefault = hasDefault || g.nType == 1;
  if (!hasDefault && !g_lstDevGroupInfo.empty()) g_lstDevGroupInfo.front().nType = 1;
  return 0;
}

bool SaveDevList(TiXmlElement* devList) {
  devList->Clear();
  bool ok = true;
  for (const DevInfo& info : g_lstDevInfo) {
    // A channel beyond the NVR's current channel count is not kept.
    if (info.DevType == DEV_TYPE_NVR && info.NVRChannels < info.CurNVRChannel) continue;
    TiXmlElement* dev = kavo::xml::AddElement(devList, "Dev");
    ok = kavo::xml::WriteFields(dev, info, kDevFields, info.DevId) && ok;
    for (int i = 0; i < kAlarmLinkCount; ++i)
      kavo::xml::WriteFields(kavo::xml::AddElement(dev, AlarmLinkName(i).c_str()), info.AlarmLink[i],
                             kAlarmLinkFields);
  }
  return ok;
}

void SaveDevGroupList(TiXmlElement* groupList) {
  groupList->Clear();
  for (const DevGroupInfo& g : g_lstDevGroupInfo) {
    TiXmlElement* group = kavo::xml::AddElement(groupList, "Group");
    kavo::xml::AddText(group, "GroupName", g.GroupName)->SetAttribute("nType", g.nType);
  }
}

void SaveDevInfo() {
  const std::string path = kavo::xml::ConfigPath(kFile);
  TiXmlDocument doc;
  if (!kavo::xml::LoadForWrite(doc, path, BuildDefaultDevInfo, true)) return;
  TiXmlElement* root = doc.RootElement();
  // A hand-made file without the lists would silently never keep a device.
  kavo::xml::FindOrAppend(root, "DevList");
  kavo::xml::FindOrAppend(root, "GroupList");
  for (TiXmlElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
    const std::string name = e->ValueStr();
    if (name == "DevList") {
      if (!SaveDevList(e)) {
        WriteLog(3, "SaveDevInfo: a device password cannot be protected (key file %s); file not written",
                 "Config/.devkey");
        return;
      }
    } else if (name == "GroupList") {
      SaveDevGroupList(e);
    } else if (name == "AlarmAudio") {
      e->SetAttribute("AudioInfo", g_nAlarmAudio);
    }
  }
  kavo::xml::Save(doc, path);
}
