#pragma once
// The maintenance page: the timed reboot rule, reboot now, factory reset,
// import and export of the recorder's configuration file, and the firmware
// upgrade with its progress and the check of the new software version once
// the recorder is back.
#include <QString>

#include <string>

#include "haldenconfig/CConfigPage.h"
#include "sys/WinTypes.h"

class QComboBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimeEdit;

namespace halden {

struct CDevInfo;

// A transfer that blocks the other maintenance actions, process-wide.
struct _BUSY_OPERATION {
  std::string szAddress;
  int nKind = 0;  // 0 none, 1 configuration upload, 3 firmware upgrade
  int nLoginHandle = 0;
  QString strBusy;
  DWORD dwStart = 0;
};

class CMaintainConfigDlg : public CConfigPage {
 public:
  static constexpr int kDialogId = 2007;
  static constexpr int kRebootDayId = 2017, kRebootTimeId = 2321, kApplyId = 2322, kRebootId = 2323, kImportId = 2115,
                       kExportId = 2116, kFactoryId = 2117, kBrowseId = 2248, kUpgradeId = 2114, kFirmwareId = 2249,
                       kProgressId = 2250;
  static constexpr UINT ID_TIMER_UPGRADE_PROGRESS = 1042, ID_TIMER_UPGRADE_VERIFY = 1045;
  static constexpr UINT WM_UPGRADE_PROGRESS_RESET = 0x413;
  static constexpr int kProgressMs = 500, kVerifyMs = 3000, kVersionWaitMs = 5000, kVerifyWaitMs = 2000;
  static constexpr DWORD kUpgradeTimeoutMs = 300000;
  // A transfer whose end never comes frees the other actions after this.
  static constexpr DWORD kBusyLimitMs = 10 * 60 * 1000;
  static constexpr size_t kVersionKept = 127;
  static constexpr const char* kExportName = "Trevo.cfg";

  CMaintainConfigDlg(CTessarDlg* container, QWidget* parent);
  ~CMaintainConfigDlg() override;

  static _BUSY_OPERATION& Busy();
  // The container's side: a transfer of that login ended, or the login is gone.
  static void ClearBusyFor(int handle);

  QComboBox* RebootDay() const { return m_day; }
  QTimeEdit* RebootTime() const { return m_time; }
  QLineEdit* FirmwarePath() const { return m_firmware; }
  QProgressBar* Progress() const { return m_progress; }
  QPushButton* Button(int id) const;

  void OnApplyReboot();
  void OnReboot();
  void OnFactoryReset();
  void OnImport();
  void OnExport();
  void OnBrowse();
  void OnUpgrade();

  void OnTimer(UINT_PTR id) override;
  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void ClearPage() override;

 protected:
  void ApplyAnswer(int command, const std::string& text) override;
  // The timed-reboot rule's and the reboot's verdicts.
  bool IsVerdict(int command) const override;
  // The recorder's verdict on the timed-reboot rule or on a reboot now.
  void ShowSetResult(bool refused) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  bool ShowBusy();
  void Say(int id);
  void SetBusy(int kind, int handle, int text);
  void OnTransferStatus(int type);
  void PollProgress();
  void VerifyTick();
  void StopUpgrade();
  static std::string VersionPart(const std::string& info);

  QComboBox* m_day;
  QTimeEdit* m_time;
  QLineEdit* m_firmware;
  QProgressBar* m_progress;
  int m_transferKind = 0;  // 1 configuration upload, 2 firmware upgrade
  CDevInfo* m_transferDev = nullptr;
  int m_pollHandle = 0;
  DWORD m_uploadEnd = 0;
  bool m_loggedInAgain = false;
  bool m_shown = false;
  std::string m_versionBefore, m_versionAfter;
};

}  // namespace halden
