#pragma once
// The cloud account protocol: single HTTP POST exchanges with the cloud
// platform over a plain TCP connection, one connection per request, the
// reply read until its "</xml>" end marker. The functions block the calling
// thread (up to the connect time-out plus one time-out per silence) and keep
// no state but the session cookie of the last account login.
#include <cstdint>
#include <string>

// Result codes.
enum : int {
  CLOUD_OK = 0,
  CLOUD_ERR_RESOLVE = 1,          // host name not resolved
  CLOUD_ERR_SOCKET_INIT = 2,      // kept for the table; never happens here
  CLOUD_ERR_SOCKET = 3,           // socket creation failed
  CLOUD_ERR_RCVBUF = 4,           // receive buffer size refused
  CLOUD_ERR_CONNECT = 5,          // no connection within the time-out (or refused)
  CLOUD_ERR_SEND = 6,             // request not sent completely
  CLOUD_ERR_SILENCE = 7,          // no reply data within the time-out
  CLOUD_ERR_RECV = 8,             // receive error
  CLOUD_ERR_TOO_BIG = 10,         // reply body (with its NUL) larger than the caller's buffer
  CLOUD_ERR_NO_BUFFER = 11,       // no body buffer given
  CLOUD_ERR_NO_DEVID = 12,        // device information without a device id
  CLOUD_ERR_NO_CREDENTIALS = 13,  // login without user or password
  CLOUD_ERR_TOO_LONG = 14,        // a request, body, cookie or credentials text exceeds its limit; nothing sent
  CLOUD_ERR_NO_COOKIE = 99,       // the nonce reply carried no session cookie
};

// Size of the reply read per exchange, and of the body buffer callers give
// for device lists.
constexpr unsigned kCloudReplyMax = 2097152;
constexpr unsigned kCloudCookieSize = 1024;

// The session cookie of the last successful account login (the text after
// "Set-Cookie:" exactly as received). Written by CloudLogin (the login
// box's exchange, on a worker, before anything of the run reads it).
extern char g_szCloudCookie[kCloudCookieSize];
// The account platform, the account and its digest of the cloud login; they
// stay set for the later platform requests of the run. The digest stands for
// the password, so it lives in secret memory.
extern char g_szLoginSvrAddr[260];
extern char g_szCloudUser[256];
extern char (&g_szCloudPassword)[256];

bool CloudSocketInit();

// One exchange. capacity: in, the size of body; out, the body length.
// cookie (kCloudCookieSize bytes, may be null) receives the Set-Cookie value
// when the reply has one, and is untouched otherwise.
int CloudHttpRequest(unsigned* capacity, char* cookie, const char* host, uint16_t port, const char* request,
                     int requestLen, char* body);

// Account login: nonce, scrambled credentials, login. On 0 the body holds
// the login reply and its length is in *capacity.
int CloudLogin(const char* host, int port, const char* user, const char* password, char* body, unsigned* capacity);
// The same for one device of the account; the cookie is not kept.
int CloudLoginDev(const char* host, int port, const char* user, const char* password, const char* devId, char* body,
                  unsigned* capacity);
int CloudGetDevInfo(const char* host, int port, const char* devId, const char* devUser, const char* devPassword,
                    char* body, unsigned* capacity);
// The usage count sent to the report server after a login; the reply is not read.
int CloudPostPhonePv();
// A connection report: the reply's `err` (0 when it has none) or the
// transport code.
int CloudPostReport(const char* devId, int constat, int p2ptype);
// Renames a device on the platform with the account's session cookie: the
// reply's `ret` (0 when it has none), -1 when the exchange failed.
int CloudSetDevName(const char* devId, const char* utf8Name, const char* user, const char* password, int ajax);
