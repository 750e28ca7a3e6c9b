/*
 * Lets PTZ code reach the main window through IPtzHost alone, without including the header of
 * CLumoraDlg.
 */
#pragma once
// The main window as the PTZ panel and its pages see it.
#include "ptz/IPtzHost.h"

class CLumoraDlg;

class CPtzHost : public IPtzHost {
 public:
  explicit CPtzHost(CLumoraDlg* dlg) : m_dlg(dlg) {}

  CPTZDlg* Panel() override;
  CPTZKeyboardCtrl* KeyboardCtrl(bool create) override;
  DevInfo* GetSelWndDev() override;
  bool SelWndShowsPlatform() override;
  int GetSelWndPtzAddr() override;
  void SendPtzCmd(const char* text) override;
  void SetPtzDirection(int code, int pan, int tilt) override;
  void SetPtzAdvance(int code) override;
  std::vector<DevInfo*> FindReplyDevices(const PtzReplySource& source) override;
  bool MainWindowClosing() override;
  int SelWndPlatformChannel() override;
  void SetPtzPreset(int channel, int operation, const std::string& text) override;
  void RspInvitePreset(const DevInfo& dev, const std::string& text) override;

 private:
  // Borrowed, not owned: the class has no destructor to free it, and the methods use it without a
  // null check, so the dialog must outlive this object.
  CLumoraDlg* m_dlg;
};
