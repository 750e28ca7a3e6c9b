#pragma once
// The recorder SDK: C calls made on the host's user-interface thread; the
// recorder's answers and status come back through two callbacks, delivered
// one at a time, in arrival order, by the SDK's dispatcher thread.
//
// Promises to callers:
//  - Dravik_Login blocks for at most the login time-out (3 s) and returns a
//    handle above 0, or a value of 0 or below on any failure. Handles count
//    up from 1 and are never reused within a process.
//  - Request calls return 0 when the request went out and a negative code
//    otherwise; never a value above 0.
//  - Setting a status callback replays, for every logged-in session, the
//    login event (4), the channel count (50) and the online map (51), so a
//    callback registered after Dravik_Login still learns them.
//  - Setting either callback (to null or to another one) returns only when
//    no call of the previous callback is running or will run; called from a
//    callback itself it does not wait.
//  - GetConfig of 3000, 3020 and 3500 asks exactly what SystemControl asks
//    for them ("RESPONSE_PARAM", or one blank for 3500).
//  - An address "p2p://ID" with port 0 is looked up in the directory file
//    named by DRAVIK_P2P_DIRECTORY (lines "ID host port").
//  - File transfers run on the session's own thread; a downloaded file is
//    written to "path.part" and renamed when complete, and removed on failure.
//  - No password or configuration text is ever logged.
#ifdef __cplusplus
extern "C" {
#endif

// Status event types.
enum {
  DRAVIK_EVENT_LOGIN_OK = 4,
  DRAVIK_EVENT_LOGIN_FAILED = 5,  // also every failed reconnect and a lost connection
  DRAVIK_EVENT_UPLOAD_DONE = 14,
  DRAVIK_EVENT_UPLOAD_FAILED = 15,
  DRAVIK_EVENT_DOWNLOAD_DONE = 16,
  DRAVIK_EVENT_DOWNLOAD_FAILED = 17,
  DRAVIK_EVENT_MEDIA_STOPPED = 28,  // never sent: the SDK carries no media
  DRAVIK_EVENT_CHANNEL_COUNT = 50,  // decimal text
  DRAVIK_EVENT_ONLINE_MAP = 51,     // '1'/'0' per channel, channel 1 first
};

// Results of the request calls.
enum {
  DRAVIK_OK = 0,
  DRAVIK_E_ARGS = -1,      // unknown handle, bad argument
  DRAVIK_E_OFFLINE = -2,   // not connected (lost, reconnecting)
  DRAVIK_E_TOO_LONG = -3,  // text or file above the limit
  DRAVIK_E_TIMEOUT = -4,   // no answer in time (restore)
  DRAVIK_E_BUSY = -5,      // another transfer runs on this session
  DRAVIK_E_FILE = -6,      // the local file cannot be read or written
  DRAVIK_E_REFUSED = -7,   // the recorder refused (restore)
  // Why a login failed, beside DRAVIK_E_OFFLINE (no connection, no
  // greeting) and DRAVIK_E_TIMEOUT (no verdict):
  DRAVIK_E_LOGIN = -8,         // the recorder refused the user name or password
  DRAVIK_E_PROOF = -9,         // the peer took the login but could not prove the password
  DRAVIK_E_CERTIFICATE = -10,  // no secure channel, or a certificate other than the one pinned
};

// Both callbacks return 0; the value is not used.
typedef int (*DravikStatusCallBack)(int handle, int type, const char* data, void* user);
// word: command in bits 0-23; a non-zero value in bits 24-31 means refused.
typedef int (*DravikAUXResponseCallBack)(int handle, int word, const char* text, void* user);

int Dravik_Init(void);
int Dravik_Login(const char* address, int port, const char* user, const char* password, int reserved);
int Dravik_Logout(int handle);
int Dravik_SetAutoReconnect(int reserved, int enable);
int Dravik_SetStatusEventCallBack(DravikStatusCallBack callback, void* user);
int Dravik_SetAUXResponseCallBack(DravikAUXResponseCallBack callback, void* user);
int Dravik_GetConfig(int handle, int command, int reserved1, int reserved2, int reserved3, int reserved4);
int Dravik_SetConfig(int handle, int command, int reserved, const char* text, int length);
int Dravik_SystemControl(int handle, int command, int reserved, const char* text);
int Dravik_RestoreConfig(int handle);
int Dravik_Reboot(int handle);
int Dravik_GetConfigFile(int handle, const char* path);
int Dravik_SetConfigFile(int handle, const char* path);
int Dravik_Upgrade(int handle, const char* path);
// 0 to 100 while and after an upgrade of the handle; -1 for none, an unknown
// handle or a failed upgrade.
int Dravik_GetUpgradeProgress(int handle);

#ifdef __cplusplus
}
#endif
