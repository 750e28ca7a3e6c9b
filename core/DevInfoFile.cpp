#include "core/DevInfoFile.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/DevPassword.h"
#include "core/GlobalLists.h"
#include "core/Log.h"
#include "core/OperatorNotices.h"
#include "core/Settings.h"
#include "core/XmlConfig.h"
#include "core/XmlGate.h"
#include "sys/StringTable.h"
#include "sys/TextCodec.h"

namespace {

using kavo::xml::FieldKind;
using kavo::xml::RecordField;

const char kFile[] = "DevInfo.xml";

// The stored fields of a device record, in the order the writer emits them.
const std::vector<RecordField<DevInfo>> kDevFields = {
    KAVO_INT(DevInfo, DevType),
    KAVO_TEXT(DevInfo, DevSN),
    KAVO_TEXT(DevInfo, DevId),
    KAVO_TEXT(DevInfo, DevName),
    KAVO_TEXT(DevInfo, GroupName),
    KAVO_TEXT(DevInfo, LoginName),
    KAVO_FIELD(DevInfo, LoginPsw, FieldKind::Secret),
    KAVO_TEXT(DevInfo, MACAddr),
    KAVO_TEXT(DevInfo, IPAddr),
    KAVO_TEXT(DevInfo, NetMask),
    KAVO_TEXT(DevInfo, GateWay),
    KAVO_TEXT(DevInfo, DNS1),
    KAVO_TEXT(DevInfo, DNS2),
    KAVO_TEXT(DevInfo, ProtocolType),
    KAVO_TEXT(DevInfo, Resolution),
    KAVO_TEXT(DevInfo, DefRes),
    KAVO_TEXT(DevInfo, Status),
    KAVO_INT(DevInfo, VisitMod),
    KAVO_INT(DevInfo, Online),
    KAVO_INT(DevInfo, UseP2P),
    KAVO_INT(DevInfo, VekNvr),
    KAVO_TEXT(DevInfo, p2pSvr),
    KAVO_TEXT(DevInfo, p2pSvrList),
    KAVO_INT(DevInfo, Auth),
    KAVO_INT(DevInfo, EnableDHCP),
    KAVO_INT(DevInfo, PtzPort),
    KAVO_INT(DevInfo, CfgPort),
    KAVO_INT(DevInfo, NVRChannels),
    KAVO_INT(DevInfo, CurNVRChannel),
    KAVO_INT(DevInfo, PtzAddr),
    KAVO_INT(DevInfo, RtpOverRtsp),
    KAVO_INT(DevInfo, nPltDev),
    KAVO_TEXT(DevInfo, DevDomainName),
    KAVO_INT(DevInfo, VideoPort),
    KAVO_INT(DevInfo, WebPort),
    KAVO_INT(DevInfo, CurStoragePath),
    KAVO_INT(DevInfo, OnvifDev),
    KAVO_TEXT(DevInfo, OnvifSerAddr),
};

const std::vector<RecordField<AlarmLinkInfo>> kAlarmLinkFields = {
    KAVO_INT(AlarmLinkInfo, AlarmType), KAVO_INT(AlarmLinkInfo, OnOff),          KAVO_INT(AlarmLinkInfo, CauseType),
    KAVO_INT(AlarmLinkInfo, AlarmTime), KAVO_TEXT(AlarmLinkInfo, VoiceFilePath),
};

std::string AlarmLinkName(int index) { return "AlarmLink" + std::to_string(index); }

// The index of an "AlarmLink%d" element, or -1.
int AlarmLinkIndex(const char* name) {
  for (int i = 0; i < kAlarmLinkCount; ++i)
    if (AlarmLinkName(i) == name) return i;
  return -1;
}

// Stored passwords this machine's key cannot open, by device id: written
// back unchanged until the operator enters the password again (the record
// then holds it in plain), so a lost key file costs no stored password.
std::map<std::string, std::string> g_undecryptable;  // user-interface thread only

// Fills a zero-filled record (records are large: filled in place).
void ReadDev(const TiXmlElement* dev, DevInfo& info) {
  std::string storedPassword;
  for (const TiXmlElement* c = dev->FirstChildElement(); c; c = c->NextSiblingElement()) {
    const std::string name = c->ValueStr();
    if (name == "LoginPsw") storedPassword = GetXmlNodeText(c);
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
  if (!info.LoginPsw[0] && IsProtectedDevPassword(storedPassword)) {
    g_undecryptable[info.DevId] = storedPassword;
    kavo::PostOperatorNotice("undecryptable-device-password", [] { return LoadString(9106); });
  }
}

// The device's element gets the stored text back while its password was
// not entered again.
void KeepUndecryptablePassword(TiXmlElement* dev, const DevInfo& info) {
  if (info.LoginPsw[0]) return;
  auto kept = g_undecryptable.find(info.DevId);
  if (kept == g_undecryptable.end()) return;
  if (TiXmlElement* psw = dev->FirstChildElement("LoginPsw")) {
    psw->Clear();
    psw->LinkEndChild(new TiXmlText(kept->second));
  }
}

// The element text[from, end) parsed on its own; null when it does not parse.
TiXmlElement* ParseWhole(const std::string& text, size_t from, size_t end) {
  const std::string element = text.substr(from, end - from);
  // A piece nested too deep is the damage itself: the tree parser never sees it.
  if (kavo::CheckXml(element, kavo::kStoredXml) != kavo::XmlVerdict::Ok) return nullptr;
  TiXmlDocument piece;
  piece.Parse(element.c_str(), nullptr, TIXML_ENCODING_LEGACY);
  if (piece.Error() || !piece.RootElement()) return nullptr;
  return piece.RootElement()->Clone()->ToElement();
}

// The complete <Dev> elements of a damaged file up to the damage, and its
// group list when that is whole; false when not one device is left. A flat
// scan: no depth or recursion the file could drive.
bool RecoverDevInfo(const std::string& text, TiXmlDocument& doc) {
  const size_t list = text.find("<DevList>");
  if (list == std::string::npos) return false;
  TiXmlElement* root = kavo::xml::NewDocument(doc, "DevInfo");
  TiXmlElement* devList = kavo::xml::AddElement(root, "DevList");
  size_t devices = 0;
  size_t last = list + 9;  // the end of what was taken so far
  for (size_t at = text.find("<Dev>", last); at != std::string::npos; at = text.find("<Dev>", last)) {
    if (text.find_first_not_of(" \t\r\n", last) != at) break;  // something else stands between
    const size_t close = text.find("</Dev>", at);
    if (close == std::string::npos) break;
    TiXmlElement* dev = ParseWhole(text, at, close + 6);
    if (!dev) break;  // the damage: what follows is not trusted
    devList->LinkEndChild(dev);
    ++devices;
    last = close + 6;
  }
  if (devices == 0) return false;
  const size_t groups = text.find("<GroupList>"), groupsEnd = text.find("</GroupList>");
  TiXmlElement* groupList = groups != std::string::npos && groupsEnd != std::string::npos && groups < groupsEnd
                                ? ParseWhole(text, groups, groupsEnd + 12)
                                : nullptr;
  if (groupList) {
    root->LinkEndChild(groupList);
  } else {
    TiXmlElement* group = kavo::xml::AddElement(kavo::xml::AddElement(root, "GroupList"), "Group");
    kavo::xml::AddText(group, "GroupName", "Default")->SetAttribute("nType", 1);
  }
  kavo::xml::AddElement(root, "AlarmAudio");
  return true;
}

// What the file was last known to hold: a digest of the stored fields, and
// the file's size and time then. A save that would write the same into an
// untouched file is skipped, so the close does not rewrite a device file of
// tens of megabytes that did not change.
struct StoredState {
  bool known = false;
  uint64_t digest = 0;
  std::uintmax_t size = 0;
  std::filesystem::file_time_type time{};
};
StoredState g_stored;

class Fnv1a {
 public:
  void Add(const void* data, size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) m_hash = (m_hash ^ p[i]) * 1099511628211ULL;
  }
  void AddText(const char* text, size_t capacity) { Add(text, strnlen(text, capacity) + (capacity ? 1 : 0)); }
  uint64_t Value() const { return m_hash; }

 private:
  uint64_t m_hash = 14695981039346656037ULL;
};

template <class R>
void AddFields(Fnv1a& hash, const R& record, const std::vector<RecordField<R>>& fields) {
  const char* base = reinterpret_cast<const char*>(&record);
  for (const RecordField<R>& f : fields) {
    if (f.kind == FieldKind::Int) hash.Add(base + f.offset, f.size);
    else hash.AddText(base + f.offset, f.size);
  }
}

// The digest of what SaveDevInfo writes from memory.
uint64_t StoredFieldsDigest() {
  Fnv1a hash;
  std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
  for (const DevInfo& info : g_lstDevInfo) {
    if (info.DevType == DEV_TYPE_NVR && info.NVRChannels < info.CurNVRChannel) continue;
    AddFields(hash, info, kDevFields);
    for (int i = 0; i < kAlarmLinkCount; ++i) AddFields(hash, info.AlarmLink[i], kAlarmLinkFields);
  }
  for (const DevGroupInfo& g : g_lstDevGroupInfo) {
    hash.AddText(g.GroupName, sizeof g.GroupName);
    hash.Add(&g.nType, sizeof g.nType);
  }
  hash.Add(&g_nAlarmAudio, sizeof g_nAlarmAudio);
  return hash.Value();
}

bool FileStat(const std::string& path, std::uintmax_t& size, std::filesystem::file_time_type& time) {
  std::error_code error;
  size = std::filesystem::file_size(path, error);
  if (error) return false;
  time = std::filesystem::last_write_time(path, error);
  return !error;
}

void RememberStored(uint64_t digest, const std::string& path) {
  g_stored.known = FileStat(path, g_stored.size, g_stored.time);
  g_stored.digest = digest;
}

// An older file's device passwords in plain text: the next save protects them.
bool HoldsPlainPasswords(const TiXmlElement* devList) {
  for (const TiXmlElement* dev = devList->FirstChildElement("Dev"); dev; dev = dev->NextSiblingElement("Dev"))
    for (const RecordField<DevInfo>& f : kDevFields) {
      if (f.kind != FieldKind::Secret) continue;
      const TiXmlElement* e = dev->FirstChildElement(f.name);
      const std::string text = e ? GetXmlNodeText(e) : std::string();
      if (!text.empty() && !IsProtectedDevPassword(text)) return true;
    }
  return false;
}

bool StoredAlready(uint64_t digest, const std::string& path) {
  std::uintmax_t size = 0;
  std::filesystem::file_time_type time{};
  return g_stored.known && g_stored.digest == digest && FileStat(path, size, time) && size == g_stored.size &&
         time == g_stored.time;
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
  g_undecryptable.clear();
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
  if (!kavo::xml::LoadForRead(doc, kavo::xml::ConfigPath(kFile), BuildDefaultDevInfo, RecoverDevInfo)) {
    g_bDevListLoaded = 0;
    return -1;
  }
  g_bDevListLoaded = 1;
  WriteLog(6, "AppInit: Get Device Info, load xml file OK, parse filed.");
  bool repair = false;  // what the file holds is not what a save writes
  for (const TiXmlElement* e = doc.RootElement()->FirstChildElement(); e; e = e->NextSiblingElement()) {
    const std::string name = e->ValueStr();
    if (name == "DevList") {
      LoadDevList(e);
      repair = repair || HoldsPlainPasswords(e);
    } else if (name == "GroupList") {
      LoadDevGroupList(e);
    } else if (name == "AlarmAudio" && e->Attribute("AudioInfo")) {
      g_nAlarmAudio = kavo::xml::IntAttribute(e, "AudioInfo", g_nAlarmAudio, kFile);
    }
  }
  bool hasDefault = false;
  for (const DevGroupInfo& g : g_lstDevGroupInfo) hasDefault = hasDefault || g.nType == 1;
  if (!hasDefault && !g_lstDevGroupInfo.empty()) {
    g_lstDevGroupInfo.front().nType = 1;
    repair = true;
  }
  // What the file holds, unless the next save has something to mend (plain
  // passwords, a missing default group).
  if (!repair) RememberStored(StoredFieldsDigest(), kavo::xml::ConfigPath(kFile));
  else g_stored.known = false;
  return 0;
}

bool SaveDevList(TiXmlElement* devList) {
  devList->Clear();
  bool ok = true;
  // Workers rewrite fields of the records (an ONVIF address) and insert or
  // erase channel records under the lock: the walk must not meet them.
  std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
  for (const DevInfo& info : g_lstDevInfo) {
    // A channel beyond the NVR's current channel count is not kept.
    if (info.DevType == DEV_TYPE_NVR && info.NVRChannels < info.CurNVRChannel) continue;
    TiXmlElement* dev = kavo::xml::AddElement(devList, "Dev");
    ok = kavo::xml::WriteFields(dev, info, kDevFields, info.DevId) && ok;
    KeepUndecryptablePassword(dev, info);
    for (int i = 0; i < kAlarmLinkCount; ++i)
      kavo::xml::WriteFields(kavo::xml::AddElement(dev, AlarmLinkName(i).c_str()), info.AlarmLink[i], kAlarmLinkFields);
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
  const uint64_t digest = StoredFieldsDigest();
  if (StoredAlready(digest, path)) return;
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
  if (kavo::xml::Save(doc, path)) RememberStored(digest, path);
  else g_stored.known = false;
}
