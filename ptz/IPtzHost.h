#pragma once
// What the PTZ panel and its pages need of the main window; the main window
// installs itself, tests install their own.
#include <QString>

#include <list>
#include <string>
#include <vector>

#include "core/Records.h"

// Who answered a PTZ reply: a device-control id, a stream session's device
// id (an owned copy), or the relay platform.
struct PtzReplySource {
  enum Kind { MirtelId, DevIdText, Platform } kind = Platform;
  long nMirtelId = 0;
  std::string DevId;
};

class CPTZDlg;
class CPTZKeyboardCtrl;

class IPtzHost {
 public:
  virtual ~IPtzHost() = default;
  // The panel, once the main window made it.
  virtual CPTZDlg* Panel() = 0;
  // The main window's keyboard reader; with `create` one is made when the
  // keyboard was switched on after start.
  virtual CPTZKeyboardCtrl* KeyboardCtrl(bool create) = 0;
  // The device record of the active video manager's selected window; null
  // when it shows none. UI thread; the pointer lives until the device list
  // changes.
  virtual DevInfo* GetSelWndDev() = 0;
  // Whether that window shows a platform (relay) video.
  virtual bool SelWndShowsPlatform() = 0;
  // The channel a platform call from the call row names.
  virtual int SelWndPlatformChannel() = 0;
  // The PtzAddr of the main video manager's selected window, 0 for none.
  virtual int GetSelWndPtzAddr() = 0;
  virtual void SendPtzCmd(const char* text) = 0;
  virtual void SetPtzDirection(int code, int pan, int tilt) = 0;
  virtual void SetPtzAdvance(int code) = 0;
  // The relay platform's preset command.
  virtual void SetPtzPreset(int channel, int operation, const std::string& text) = 0;
  // The relay platform's answer to a preset-list request for `dev`.
  virtual void RspInvitePreset(const DevInfo& dev, const std::string& text) = 0;
  // The records a reply came from.
  virtual std::vector<DevInfo*> FindReplyDevices(const PtzReplySource& source) = 0;
  virtual bool MainWindowClosing() = 0;
};

IPtzHost& PtzHost();
void SetPtzHost(IPtzHost* host);
