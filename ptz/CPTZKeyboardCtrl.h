#pragma once
// The serial PTZ keyboard: a reader thread that reads the keyboard's bytes
// from its serial port and turns every burst into "trans" command texts.
// The thread never touches a widget: each text is posted to the thread that
// made the reader (the user-interface thread), which hands it to the sink in
// the order the bytes came.
#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "ptz/KeyboardParams.h"
#include "sys/MsgTarget.h"

extern int g_nKbSwitch;  // the keyboard's "Switch" value, read by the settings page

class CPTZKeyboardCtrl : public CMsgTarget {
 public:
  CPTZKeyboardCtrl();
  ~CPTZKeyboardCtrl() override;

  // Gets each command text on the thread that made the reader.
  std::function<void(const std::string&)> m_onCommand;

  // 0 started; 1 running already or the parameters failed; -1 no thread.
  int StartHandleKCMsg();
  int StopHandleKBMsg();
  int SetKeyboardControlParams(const std::string& params);
  int GetKeyboardParams(std::string& params);
  int InitComParams();
  int SetKeyboardParams(const std::string& params);
  int OpenCom();
  int CloseCom();
  int ReadCom(unsigned char* buffer, int maxBytes);

  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

  // The device path of the port (tests point it at a pseudo-terminal).
  std::string DevicePath() const;
  bool Running() const { return m_thread.joinable(); }

 private:
  void KCHandleProc();
  bool WaitForStop(int ms);  // true when told to quit

  std::thread m_thread;
  std::atomic<int> m_nRunning{0};  // 1 run, 0 paused, -1 quit
  int m_wakeFd = -1;               // eventfd that wakes the reader
  int m_fd = -1;                   // the port, owned by the reader thread while it runs
  std::mutex m_fdLock;
  int m_bInited = 0;
  ptz::KeyboardSettings m_settings;
  std::string m_strParams;
};
