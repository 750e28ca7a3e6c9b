/*
 * Defines the global settings, login state and page selection, each with a starting value; loading
 * assigns a setting only when its element is in the file, so an absent one keeps the value given
 * here.
 */
#include "core/Settings.h"

#include "core/SecretMemory.h"

int g_nAutoLogin = 0;
int g_nAutoSwitchStream = 1;
int g_nBufferCount = 10;
int g_nBufferTick = 300;
int g_nCapturePicFmt = 1;
int g_nDefDisplayMode = 9;
int g_nExitConfirm = 1;
int g_nFilterAlarm = 0;
int g_nFullDisp = 0;
int g_nKbConfigMode = 0;
int g_nMonitorMode = 1;
int g_nShowLastFrame = 0;
int g_nSyncTimeEnable = 0;
int g_nSyncTimeDiff = 10;
int g_nSyncTimeInterval = 60;
int g_nLogEnable = 0;
int g_nAlarmAudio = 0;
std::string g_strTitle = "Kavo";
std::string g_strVersion;
std::string g_strDispInfo;
char g_szDefaultAdminDigest[33] = KAVO_DEFAULT_ADMIN_DIGEST;  // a build setting (core/CMakeLists.txt)

int g_nLoginType = 0;
char g_szCurUserName[256] = {};
// Bound while this file's dynamic initializers run, so a static initializer in another file must
// not use it.
char (&g_szCurUserPwd)[100] = kavo::SecretArray<100>();
int g_nRightSurPTZ = 0;
int g_nRightAlarm = 0;
int g_nRightRecord = 0;
int g_nRightPTZ = 0;
int g_nRightUserManager = 0;
int g_nRightHighLeve = 0;
int g_nRightTVWall = 0;

int g_nLanguage = 0;
BOOL g_bAutoRun = FALSE;
char g_szVendorNumber[64] = {};
int g_nScreenWidth = 0;
int g_nScreenHeight = 0;
int g_nMainWndHeight = 768;

int g_nCurPage = 0;
int g_nCfgPage = -1;
DevInfo& g_stClickedDevInfo = kavo::SecretObject<DevInfo>(MakeZeroDevInfo());

CLumoraDlg* g_pMainDlg = nullptr;
