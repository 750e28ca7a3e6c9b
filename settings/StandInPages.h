#pragma once
// Stand-ins for the pages of later subsystems that the configuration manager
// and the system configuration dialog host: the record strategy page and
// the Storage tab.
// Each shows its
// title and a note that the page is not built yet, and reports every call
// it receives to the settings host, so the hosting pages are complete and
// testable now. Each is replaced by the real page when it arrives.
#include <QWidget>

#include "core/Records.h"
#include "sys/MsgTarget.h"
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

// The record strategy page; it takes WM_REFRESH_TREE_STATE.
class CSettingRecordDlg : public StandInPage, public CMsgTarget {
 public:
  enum { IDD = 146 };
  explicit CSettingRecordDlg(QWidget* parent) : StandInPage(parent, "CSettingRecordDlg", 552) {}
  void SelectDefaultScheme() { Report("SelectDefaultScheme"); }
  void InitDevTree() { Report("InitDevTree"); }
  void ShowSchemeInfo(RecSchemeInfo* /*scheme*/) { Report("ShowSchemeInfo"); }
  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
};

// --- Tabs of the system configuration dialog.

class CSettingSavePath : public StandInPage {
 public:
  enum { IDD = 277 };
  explicit CSettingSavePath(QWidget* parent) : StandInPage(parent, "CSettingSavePath", 1052) {}
  void RefillPathEdit() { Report("RefillPathEdit"); }  // edit 1048 from the path the page holds
};

