#pragma once
// What every thread that serves one recordings session to a relay peer
// keeps: the peer's request, the session id its answers carry, the key of
// the owner's table (posted back when the thread ends), the window told of
// that end, the clock it paces by and its run flag.
#include <atomic>
#include <string>

#include "core/CThread.h"
#include "platform/ServeClock.h"
#include "sys/WinTypes.h"

class CMsgTarget;

template <class Request>
class CServeSessionThread : public CThread {
 public:
  // The key always ends inside its field: it is echoed in every answer.
  void SetRequest(const Request* request) {
    if (request) m_request = *request;
    m_request.szKey[sizeof m_request.szKey - 1] = '\0';
  }
  void SetSessionId(LPARAM id) { m_sessionId = id; }
  void SetKey(int key) { m_key = key; }
  int Key() const { return m_key; }
  LPARAM SessionId() const { return m_sessionId; }
  // The peer's own path, which names a file session in its controls.
  const char* Path() const { return m_request.szPath; }
  // The file a file session opens: the peer's path as it was confined to the
  // record tree, so the file checked is the file served.
  void SetServedFile(std::string path) { m_servedFile = std::move(path); }

 protected:
  CServeSessionThread(CMsgTarget* notify, kavo::serving::ServeClock& clock) : m_notify(notify), m_clock(clock) {}

  CMsgTarget* m_notify;
  kavo::serving::ServeClock& m_clock;
  Request m_request{};
  LPARAM m_sessionId = 0;
  int m_key = 0;
  std::string m_servedFile;
  std::atomic<bool> m_run{false};
};
