#pragma once
// The settings scalars of the program: read from UserInfo.xml and the
// registry at start, changed by the settings pages, written back at exit.
#include <string>

#include "core/Records.h"
#include "sys/WinTypes.h"

class CLumoraDlg;

// Display and behaviour settings of UserInfo.xml.
extern int g_nAutoLogin;
extern int g_nAutoSwitchStream;
extern int g_nBufferCount;
extern int g_nBufferTick;
extern int g_nCapturePicFmt;
extern int g_nDefDisplayMode;
extern int g_nExitConfirm;
extern int g_nFilterAlarm;
extern int g_nFullDisp;
extern int g_nKbConfigMode;
extern int g_nMonitorMode;
extern int g_nShowLastFrame;
extern int g_nSyncTimeEnable;
extern int g_nSyncTimeDiff;
extern int g_nSyncTimeInterval;
extern int g_nLogEnable;  // the "mlog" switch
extern int g_nAlarmAudio;
extern std::string g_strTitle;     // GBK
extern std::string g_strVersion;   // GBK
extern std::string g_strDispInfo;  // GBK, the marquee text
// Password digest of the administrator in a newly created UserInfo.xml;
// an installer may pre-seed a site-specific one.
extern char g_szDefaultAdminDigest[33];

// Login state.
extern int g_nLoginType;  // 0 local login, 1 cloud login
extern char g_szCurUserName[256];
extern char (&g_szCurUserPwd)[100];  // the login's digest, in secret memory
extern int g_nRightSurPTZ;
extern int g_nRightAlarm;
extern int g_nRightRecord;
extern int g_nRightPTZ;
extern int g_nRightUserManager;
extern int g_nRightHighLeve;
extern int g_nRightTVWall;

// Machine settings.
extern int g_nLanguage;
extern BOOL g_bAutoRun;
extern char g_szVendorNumber[64];
extern int g_nScreenWidth;
extern int g_nScreenHeight;
extern int g_nMainWndHeight;

// Pages and selection.
extern int g_nCurPage;  // 0 preview, 1 record search, 2 alarm search, 3 configuration, 4 TV wall, 5 e-map
extern int g_nCfgPage;  // -1 never shown, 0 device, 1 user, 2 record, 3 remote configuration, 4 maintenance
extern DevInfo& g_stClickedDevInfo;  // in secret memory: the record holds the password

extern CLumoraDlg* g_pMainDlg;
