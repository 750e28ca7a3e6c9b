#pragma once
// The record search page's receiver of the device-control messages: the
// file-list and day answers of the device's own storage, the transfer
// events and progress of a download, and the timer that fails relay peers
// whose device never answered. The page is a widget; this object is the
// window-message target the device-control sink posts to.
#include "sys/MsgTarget.h"

class CSearchRecDlg;

class CFrontEndRecords : public CMsgTarget {
 public:
  enum { kPendingTimer = 9701 };

  explicit CFrontEndRecords(CSearchRecDlg* page) : m_page(page) {}

  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void OnTimer(UINT_PTR id) override;

 private:
  CSearchRecDlg* m_page;
};
