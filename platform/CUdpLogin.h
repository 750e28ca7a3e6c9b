#pragma once
// The UDP alarm-server client of a cloud login: logs in, sends a keep-alive
// every 7 s while logged in, gives up after 22 s without an answer, passes
// device notifications to its window and logs out at close. The window
// (the main window) replaces a client that ended; every message carries the
// client's serial number so a late message of a replaced client is known.
//
//   WM_UDPLOGIN_STATE  wParam state code  lParam the client's Serial()
//   WM_UDPLOGIN_ALARM  wParam 2           payload Dorv_DevAlarmNotify (owned)
#include <atomic>
#include <mutex>

#include "core/CThread.h"
#include "core/SecretMemory.h"
#include "platform/DorvWire.h"
#include "sys/MsgTarget.h"

// Why a client ended (wParam of WM_UDPLOGIN_STATE).
enum UdpLoginState : int {
  UDPLOGIN_SOCKET_INIT = 1,  // kept for the table; never happens here
  UDPLOGIN_RESOLVE = 2,      // host not resolved
  UDPLOGIN_SOCKET = 3,       // socket not created
  UDPLOGIN_RECV = 4,         // receive error, or a datagram over 1500 bytes
  UDPLOGIN_WAIT = 5,         // wait error
  UDPLOGIN_NO_ANSWER = 6,    // no keep-alive answer for 22 s
  UDPLOGIN_REFUSED = 7,      // login refused: no new client until the next start
};

constexpr DWORD kUdpKeepAliveMs = 7000;
constexpr DWORD kUdpAnswerTimeoutMs = 22000;

class CUdpLogin : public CThread {
 public:
  using TickSource = DWORD (*)();

  CUdpLogin(const char* user, const char* password, const char* host, int port);
  // Stops a running thread first: it must never run on a freed object.
  ~CUdpLogin() override;

  void SetNotifyWnd(CMsgTarget* wnd) { m_notify = wnd; }
  // Clears the run flag and waits for the thread to end.
  void StopThread();
  // Sends the logout when logged in and forgets the login.
  void Logout();
  DWORD Run() override;

  unsigned Serial() const { return m_serial; }
  bool LoggedIn() const;
  // Tests run the timers on a clock of their own (before Start).
  void SetTickSource(TickSource source) { m_tick = source; }
  // The clock of clients created from now on (null: the steady clock).
  static void SetDefaultTickSource(TickSource source);

 private:
  void ReceiveLoop();
  // Handles one datagram from the server.
  void OnDatagram(const uint8_t* data, size_t len);
  void PostState(int state);
  bool ResolveServer(struct sockaddr_in& addr) const;
  void CloseSocket();

  char m_szUser[64] = {};
  // The login's digest stands for its password: kept in secret memory.
  struct PasswordField {
    char text[64];
  };
  kavo::SecretBox<PasswordField> m_password;
  char (&m_szPassword)[64] = m_password->text;
  char m_szHost[260] = {};
  int m_nPort = 0;
  std::atomic<int> m_bRun{1};
  CMsgTarget* m_notify = nullptr;
  TickSource m_tick;
  const unsigned m_serial;

  mutable std::mutex m_mutex;  // the socket and the login, shared with Logout
  int m_socket = -1;
  DorvLoginId m_id;
  DWORD m_lastAck = 0;
  DWORD m_lastKeepAlive = 0;
};
