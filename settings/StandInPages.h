#pragma once
// Stand-ins for the pages of later subsystems that the configuration manager
// hosts: the remote configuration, maintenance and HTML pages.
// Each shows its
// title and a note that the page is not built yet, and reports every call
// it receives to the settings host, so the hosting pages are complete and
// testable now. Each is replaced by the real page when it arrives.
#include <QWidget>

#include "core/Records.h"
#include "sys/WinTypes.h"

class StandInPage : public QWidget {
 public:
  StandInPage(QWidget* parent, const char* className, UINT titleId);

 protected:
  void Report(const char* method) const;
  void paintEvent(QPaintEvent* event) override;

 private:
  const char* m_className;
  UINT m_titleId;
};

class CDlgRemoteConfig : public StandInPage {
 public:
  enum { IDD = 340 };
  explicit CDlgRemoteConfig(QWidget* parent) : StandInPage(parent, "CDlgRemoteConfig", 553) {}
  void ShowConfig(DevInfo* /*dev*/) { Report("ShowConfig"); }
  void CloseConfig() { Report("CloseConfig"); }
};

class CSettingMaintDlg : public StandInPage {
 public:
  enum { IDD = 215 };
  explicit CSettingMaintDlg(QWidget* parent) : StandInPage(parent, "CSettingMaintDlg", 554) {}
  void ShowDevInfo(DevInfo* /*dev*/) { Report("ShowDevInfo"); }
};

// The HTML configuration page: placed over the sub-page area, never shown here.
class CSettingLongDlg : public StandInPage {
 public:
  enum { IDD = 213 };
  explicit CSettingLongDlg(QWidget* parent) : StandInPage(parent, "CSettingLongDlg", 553) {}
};
