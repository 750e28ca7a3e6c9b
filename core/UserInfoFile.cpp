/*
 * Moves accounts and settings between UserInfo.xml and the program's global lists and variables.
 * Loading walks the root's children in file order and hands each to the loader for its name;
 * saving parses the file again, refills the children it knows in place and writes the whole
 * document back. The field tables and kDispInts serve both directions, so an entry added there is
 * read and written alike. BuildDefaultUserInfo supplies the document when the file is missing or
 * damaged.
 */
#include "core/UserInfoFile.h"

#include <vector>

#include "core/AppUtils.h"
#include "core/GlobalLists.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "core/XmlConfig.h"
#include "sys/TextCodec.h"

namespace {

using kavo::xml::FieldKind;
using kavo::xml::RecordField;

const char kFile[] = "UserInfo.xml";

// Writer order of each list element. FullDisp of a Login entry is not a
// record field: it carries g_nFullDisp.
const std::vector<RecordField<LoginInfo>> kLoginFields = {
    KAVO_TEXT(LoginInfo, UserName),    KAVO_TEXT(LoginInfo, Password),   KAVO_TEXT(LoginInfo, SvrIp),
    KAVO_TEXT(LoginInfo, SvrPort),     KAVO_INT(LoginInfo, LoginSvrFlg), KAVO_INT(LoginInfo, SaveFlg),
    KAVO_INT(LoginInfo, LastUsingFlg),
};
// Kept apart from kLoginFields because SaveLoginList writes FullDisp between the two groups.
const std::vector<RecordField<LoginInfo>> kLoginTailFields = {KAVO_TEXT(LoginInfo, SavePath)};

// The Digest kind matters on writing: a password that is not yet 32 upper-case hex digits is
// stored as its MD5. Reading copies it like plain text.
const std::vector<RecordField<UserInfo>> kUserFields = {
    KAVO_TEXT(UserInfo, UserName),  KAVO_FIELD(UserInfo, Password, FieldKind::Digest),
    KAVO_TEXT(UserInfo, GroupName), KAVO_TEXT(UserInfo, RoleName),
    KAVO_TEXT(UserInfo, Desc),
};
const std::vector<RecordField<UserGroupInfo>> kUserGroupFields = {KAVO_TEXT(UserGroupInfo, GroupName),
                                                                  KAVO_TEXT(UserGroupInfo, RoleName),
                                                                  KAVO_TEXT(UserGroupInfo, Desc)};
// The seventh right (TVWall) is never stored.
const std::vector<RecordField<RoleInfo>> kRoleFields = {
    KAVO_TEXT(RoleInfo, RoleName), KAVO_INT(RoleInfo, SurPTZ), KAVO_INT(RoleInfo, Record),
    KAVO_INT(RoleInfo, Alarm),     KAVO_INT(RoleInfo, PTZ),    KAVO_INT(RoleInfo, UserManager),
    KAVO_INT(RoleInfo, HighLeve),  KAVO_TEXT(RoleInfo, Desc),
};

// Ties an element name to the global it fills, so loading and saving go through the same pairs.
struct IntSetting {
  const char* name;
  int* value;
};
// DispInfoSetting's integers, in writer order (FilpMode is g_nFullDisp).
const IntSetting kDispInts[] = {
    {"AutoSwitchStream", &g_nAutoSwitchStream},
    {"ShowLastFrame", &g_nShowLastFrame},
    {"CapturePicFmt", &g_nCapturePicFmt},
    {"DefDisplayMode", &g_nDefDisplayMode},
    {"KbConfigMode", &g_nKbConfigMode},
    {"MonitorMode", &g_nMonitorMode},
    {"FilpMode", &g_nFullDisp},
    {"FilterAlarm", &g_nFilterAlarm},
    {"LoginType", &g_nLoginType},
    {"ExitConfirm", &g_nExitConfirm},
};

// An element that is present but empty gives 0, while an absent one never gets here and leaves its
// variable alone.
int ElementInt(const TiXmlElement* e) { return kavo::xml::ParseInt(GetXmlNodeText(e).c_str(), kFile, e->Value()); }

// Replaces the whole list instead of adding to it, so if the file holds the same list element
// twice, the later one wins.
template <class R>
void LoadList(std::list<R>& out, const TiXmlElement* list, const char* itemName,
              const std::vector<RecordField<R>>& fields) {
  out.clear();
  for (const TiXmlElement* item = list->FirstChildElement(itemName); item; item = item->NextSiblingElement(itemName)) {
    // Zeroed first, so a field without an element in the file reads as empty or 0, not as leftover
    // memory.
    R record{};
    kavo::xml::ReadFields(record, fields, item, kFile);
    out.push_back(record);
  }
}

template <class R>
void SaveList(const std::list<R>& records, TiXmlElement* list, const char* itemName,
              const std::vector<RecordField<R>>& fields) {
  // Drops every child of the list element, also ones the field table does not know; the list in
  // memory is the full truth here.
  list->Clear();
  for (const R& r : records) kavo::xml::WriteFields(kavo::xml::AddElement(list, itemName), r, fields);
}

// Goes by the children present, in file order: a repeated element overwrites the earlier value,
// and an unknown one is passed over.
void LoadDispInfoSetting(const TiXmlElement* setting) {
  for (const TiXmlElement* e = setting->FirstChildElement(); e; e = e->NextSiblingElement()) {
    const std::string name = e->ValueStr();
    if (name == "DispInfo") g_strDispInfo = GetXmlNodeText(e);
    if (name == "Title") g_strTitle = GetXmlNodeText(e);
    if (name == "Version") g_strVersion = GetXmlNodeText(e);
    for (const IntSetting& s : kDispInts)
      if (name == s.name) *s.value = ElementInt(e);
    if (name == "SyncTime") {
      // The current value is the fallback, so a missing attribute changes nothing.
      g_nSyncTimeInterval = kavo::xml::IntAttribute(e, "interval", g_nSyncTimeInterval, kFile);
      g_nSyncTimeDiff = kavo::xml::IntAttribute(e, "diff", g_nSyncTimeDiff, kFile);
      g_nSyncTimeEnable = kavo::xml::IntAttribute(e, "enable", g_nSyncTimeEnable, kFile);
    }
  }
}

void SaveDispInfoSetting(TiXmlElement* setting) {
  // Children not written below disappear with this, such as the BufferTick that the default
  // document puts here.
  setting->Clear();
  kavo::xml::AddText(setting, "DispInfo", g_strDispInfo);
  kavo::xml::AddText(setting, "Title", g_strTitle);
  kavo::xml::AddText(setting, "Version", g_strVersion);
  for (const IntSetting& s : kDispInts) kavo::xml::AddInt(setting, s.name, *s.value);
  TiXmlElement* sync = kavo::xml::AddElement(setting, "SyncTime");
  sync->SetAttribute("enable", g_nSyncTimeEnable);
  sync->SetAttribute("interval", g_nSyncTimeInterval);
  sync->SetAttribute("diff", g_nSyncTimeDiff);
}

// The log is opened with the title read so far.
void OpenLogForTitle() {
  const std::string folder = LogFolderForTitle(g_strTitle);
  // The folder must exist before the log file in it is opened; 0700 keeps it to the user.
  CreateDirectoryTree(folder, 0700);
  OpenLog((folder + "clientlog.txt").c_str());
}

}  // namespace

std::string LogFolderForTitle(const std::string& gbkTitle) {
  // Converted before the separators are replaced: the second byte of a GBK character can be 0x5C,
  // the backslash, and replacing it there would break the character. In UTF-8 such a byte is
  // always a real separator. A title "A/B" gives the folder "A_B-Log/".
  std::string name = kavo::GbkToUtf8(gbkTitle);
  for (char& c : name)
    if (c == '/' || c == '\\') c = '_';
  return GetAppPath() + name + "-Log/";
}

// Writes only part of the settings; those left out, such as CapturePicFmt or SyncTime, keep their
// values in memory when this document is loaded.
void BuildDefaultUserInfo(TiXmlDocument& doc) {
  using namespace kavo::xml;
  TiXmlElement* root = NewDocument(doc, "UserInfo");
  TiXmlElement* disp = AddElement(root, "DispInfoSetting");
  AddText(disp, "DispInfo", "");
  AddText(disp, "Title", "Kavo");
  AddText(disp, "Version", "");
  AddInt(disp, "AutoSwitchStream", 1);
  AddInt(disp, "ShowLastFrame", 0);
  AddInt(disp, "BufferTick", 500);  // never read from here: the root's BufferTick counts
  AddInt(disp, "ExitConfirm", 1);
  // Stands after DispInfoSetting so that the title is known when loading reaches this element and
  // opens the log.
  AddInt(root, "mlog", 1);
  AddInt(AddElement(root, "LoginSetting"), "AutoLogin", 0);
  AddElement(root, "LoginList");
  TiXmlElement* user = AddElement(AddElement(root, "UserList"), "User");
  AddText(user, "UserName", "admin");
  AddText(user, "Password", g_szDefaultAdminDigest);
  AddText(user, "GroupName", "default");
  AddText(user, "RoleName", "default");
  AddText(user, "Desc", "");
  // The user, group and role entries refer to each other by the name "default", so the three must
  // be changed together.
  TiXmlElement* group = AddElement(AddElement(root, "GroupList"), "Group");
  AddText(group, "GroupName", "default");
  AddText(group, "RoleName", "default");
  AddText(group, "Desc", "");
  TiXmlElement* role = AddElement(AddElement(root, "RoleList"), "Role");
  AddText(role, "RoleName", "default");
  for (const char* right : {"SurPTZ", "Record", "Alarm", "PTZ", "UserManager"}) AddInt(role, right, 1);
  AddInt(role, "HighLeve", 0);
  AddText(role, "Desc", "");
}

// Does not use LoadList because FullDisp inside an entry goes to a global. That global is also
// FilpMode of DispInfoSetting, so whichever of the two is read later decides it.
void LoadLoginList(const TiXmlElement* list) {
  g_lstLoginInfo.clear();
  for (const TiXmlElement* item = list->FirstChildElement("Login"); item; item = item->NextSiblingElement("Login")) {
    LoginInfo login{};
    for (const TiXmlElement* c = item->FirstChildElement(); c; c = c->NextSiblingElement()) {
      if (c->ValueStr() == "FullDisp") {
        g_nFullDisp = ElementInt(c);  // the last entry read wins
      } else if (!kavo::xml::ReadField(login, kLoginFields, c, kFile)) {
        // Tried only for a name that kLoginFields does not hold; a name in neither table is
        // ignored.
        kavo::xml::ReadField(login, kLoginTailFields, c, kFile);
      }
    }
    g_lstLoginInfo.push_back(login);
  }
}

void LoadUserList(const TiXmlElement* list) { LoadList(g_lstUserInfo, list, "User", kUserFields); }
void LoadUserGroupList(const TiXmlElement* list) { LoadList(g_lstUserGroupInfo, list, "Group", kUserGroupFields); }
void LoadRoleList(const TiXmlElement* list) { LoadList(g_lstRoleInfo, list, "Role", kRoleFields); }

void SaveLoginList(TiXmlElement* list) {
  list->Clear();
  for (const LoginInfo& login : g_lstLoginInfo) {
    TiXmlElement* item = kavo::xml::AddElement(list, "Login");
    kavo::xml::WriteFields(item, login, kLoginFields);
    // Every entry gets the same value, so on the next load it makes no difference which entry is
    // read last.
    kavo::xml::AddInt(item, "FullDisp", g_nFullDisp);
    kavo::xml::WriteFields(item, login, kLoginTailFields);
  }
}

void SaveUserList(TiXmlElement* list) { SaveList(g_lstUserInfo, list, "User", kUserFields); }
void SaveUserGroupList(TiXmlElement* list) { SaveList(g_lstUserGroupInfo, list, "Group", kUserGroupFields); }
void SaveRoleList(TiXmlElement* list) { SaveList(g_lstRoleInfo, list, "Role", kRoleFields); }

int LoadUserInfo() {
  TiXmlDocument doc;
  // On false nothing has been assigned, even if a default was just written: lists and settings
  // stay as they were before the call.
  if (!kavo::xml::LoadForRead(doc, kavo::xml::ConfigPath(kFile), BuildDefaultUserInfo)) return -1;
  for (const TiXmlElement* e = doc.RootElement()->FirstChildElement(); e; e = e->NextSiblingElement()) {
    const std::string name = e->ValueStr();
    if (name == "DispInfoSetting") {
      LoadDispInfoSetting(e);
    } else if (name == "BufferCount") {
      g_nBufferCount = ElementInt(e);
    } else if (name == "BufferTick") {
      g_nBufferTick = ElementInt(e);
    } else if (name == "mlog") {
      g_nLogEnable = ElementInt(e);
      // The folder name comes from g_strTitle at this moment; if mlog stood before
      // DispInfoSetting, the log would open under the earlier title.
      if (g_nLogEnable != 0) OpenLogForTitle();
    } else if (name == "LoginSetting") {
      for (const TiXmlElement* a = e->FirstChildElement("AutoLogin"); a; a = a->NextSiblingElement("AutoLogin"))
        g_nAutoLogin = ElementInt(a);
    } else if (name == "LoginList") {
      LoadLoginList(e);
    } else if (name == "UserList") {
      LoadUserList(e);
    } else if (name == "GroupList") {
      LoadUserGroupList(e);
    } else if (name == "RoleList") {
      LoadRoleList(e);
    }
  }
  // LoadForRead could not log its notices while the log was closed; the mlog element may have
  // opened it since, so they are written now.
  kavo::xml::WritePendingNotices();
  return 0;
}

void SaveUserInfo() {
  const std::string path = kavo::xml::ConfigPath(kFile);
  TiXmlDocument doc;
  // False means the file could not be read or a damaged one could not be moved aside. Returning
  // here leaves it untouched instead of writing over the accounts in it.
  if (!kavo::xml::LoadForWrite(doc, path, BuildDefaultUserInfo, true)) return;
  TiXmlElement* root = doc.RootElement();
  // Accounts live only in this file: a file without a list would lose them.
  for (const char* list : {"LoginList", "UserList", "GroupList", "RoleList"}) kavo::xml::FindOrAppend(root, list);
  // The savers empty and refill an element but never remove it, so stepping to the next sibling
  // stays valid.
  for (TiXmlElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
    const std::string name = e->ValueStr();
    if (name == "DispInfoSetting") {
      SaveDispInfoSetting(e);
    } else if (name == "LoginSetting") {
      e->Clear();
      kavo::xml::AddInt(e, "AutoLogin", g_nAutoLogin);
    } else if (name == "LoginList") {
      SaveLoginList(e);
    } else if (name == "UserList") {
      SaveUserList(e);
    } else if (name == "GroupList") {
      SaveUserGroupList(e);
    } else if (name == "RoleList") {
      SaveRoleList(e);
    }
  }
  // The result is not needed here, as Save logs a failed write itself.
  kavo::xml::Save(doc, path);
}
