#pragma once
// Config/UserInfo.xml: display and behaviour settings, the login history
// (g_lstLoginInfo), users (g_lstUserInfo), user groups (g_lstUserGroupInfo)
// and roles (g_lstRoleInfo). Loading also opens the log when "mlog" asks.
#include <tinyxml.h>

#include <string>

// 0 when the file was read; -1 when it was missing (default written, read
// on the next call), damaged (moved aside, default written) or unreadable.
int LoadUserInfo();
// Replaces the file's own elements; BufferCount, BufferTick, mlog and
// unknown elements stay as they are.
void SaveUserInfo();

void LoadLoginList(const TiXmlElement* list);
void LoadUserList(const TiXmlElement* list);
void LoadUserGroupList(const TiXmlElement* list);
void LoadRoleList(const TiXmlElement* list);
void SaveLoginList(TiXmlElement* list);
void SaveUserList(TiXmlElement* list);
void SaveUserGroupList(TiXmlElement* list);
void SaveRoleList(TiXmlElement* list);

void BuildDefaultUserInfo(TiXmlDocument& doc);

// The log folder for a title: "<DataDir><Title>-Log/", the title in UTF-8
// with path separators replaced so it always names one folder.
std::string LogFolderForTitle(const std::string& gbkTitle);
