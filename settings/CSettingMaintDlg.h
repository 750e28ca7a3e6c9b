#pragma once
// The "remote maintenance" sub-page of the configuration manager. The list
// holds every device that answered a system-information request, with its
// version; the list actions (firmware upgrade, configuration upload and
// download, reboot, factory reset, clock setting) act on the checked rows.
// The storage panels and their format and unmount buttons act on the device
// last clicked in the tree while the page was shown.
//
// Row statuses are the page's state, as the operator sees it: the progress
// timers look for their texts in the status column.
#include <QWidget>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/Records.h"
#include "settings/MaintTexts.h"
#include "sys/MsgTarget.h"
#include "sys/WinTypes.h"

class CGdipButton;
class CReportCtrl;
class CResMsgDlg;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
struct MaintAuxResponseMsg;

class CSettingMaintDlg : public QWidget, public CMsgTarget {
 public:
  enum {
    IDD = 215,
    IDC_LIST_DEV = 1289,
    IDC_EDIT_FIRMWARE = 1048,
    IDC_EDIT_CONFIG = 1049,
    IDC_EDIT_SAVE_PATH = 1050,
    IDC_BTN_BROWSE_FIRMWARE = 1189,
    IDC_BTN_BROWSE_CONFIG = 1190,
    IDC_BTN_BROWSE_PATH = 1191,
    IDC_BTN_UPGRADE = 1291,
    IDC_BTN_UPLOAD_CNF = 1307,
    IDC_BTN_DOWNLOAD = 1308,
    IDC_BTN_RESTART = 1295,
    IDC_BTN_RESET = 1297,
    IDC_BTN_SET_TIME = 1301,
    IDC_CHECK_ALL = 1225,
    IDC_CHECK_INVERT = 1303,
    IDC_STATIC_CAPTION = 1126,
  };
  enum TimerId : UINT_PTR {
    TIMER_UPGRADE = 100,
    TIMER_UPLOAD = 200,
    TIMER_DOWNLOAD = 300,
    TIMER_STORAGE_WAIT = 400,
    TIMER_VERSION_RETRY = 500,
  };
  static constexpr UINT kStorageWaitMs = 300000;
  static constexpr UINT kVersionRetryMs = 2000;
  static constexpr int kVersionRetries = 3;
  // Buttons of the storage panels: format and unmount per storage.
  static constexpr int kFormatIds[maint::kStorageCount] = {1341, 1344, 1285};
  static constexpr int kUnmountIds[maint::kStorageCount] = {1343, 1345, 1346};

  explicit CSettingMaintDlg(QWidget* parent);
  ~CSettingMaintDlg() override;

  BOOL OnInitDialog();

  // The main window's calls.
  void ShowDevInfo(DevInfo* dev);
  void ModifyDevName(const DevInfo& dev);
  void DeleteDevice(const char* ip);

  // Buttons.
  void OnBnClickedBtnUpgrade();
  void OnBnClickedBtnUploadCnf();
  void OnBnClickedBtnDownload();
  void OnBnClickedBtnRestart();
  void OnBnClickedBtnReset();
  void OnBnClickedBtnSetTime();
  void OnBnClickedBtnFormat(int storage);
  void OnBnClickedBtnUnmount(int storage);
  void OnBnClickedCheckAll();
  void OnBnClickedCheckInvert();

  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void OnTimer(UINT_PTR id) override;

  // The device the storage panels show (looked up by its id each time), or null.
  DevInfo* SelDevInfo() const;

  int m_bUpgrading = 0, m_bUploading = 0, m_bDownloading = 0, m_bFormatting = 0, m_bUnmounting = 0;
  CReportCtrl* m_lstDev = nullptr;
  CResMsgDlg* m_pResMsgDlg = nullptr;
  QLineEdit* m_editFirmware = nullptr;
  QLineEdit* m_editConfig = nullptr;
  QLineEdit* m_editSavePath = nullptr;
  QLabel* m_staticCaption = nullptr;
  QCheckBox* m_chkAll = nullptr;
  QCheckBox* m_chkInvert = nullptr;
  struct StoragePanel {
    QGroupBox* box = nullptr;
    QLabel* labels[4] = {};  // total, used, free, percent
    CGdipButton* format = nullptr;
    CGdipButton* unmount = nullptr;
  };
  StoragePanel m_storage[maint::kStorageCount];

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void OnAuxResponse(WPARAM code, LPARAM lParam);
  void OnDispDevInfo(const MaintAuxResponseMsg& reply);
  void OnDispDiskInfo(const MaintAuxResponseMsg& reply);
  void OnRestartDev(long id);
  void OnUpgradeFailed(long id);
  void OnFormatResult(long flag);
  void OnUnmountResult(long flag);
  void OnFileTransStatus(long id, long status);
  void OnVersionRetry();
  void ScheduleVersionRetry(const DevInfo& dev);

  void Message(unsigned id);
  bool Confirm(unsigned id, int buttons);
  bool BusyRefused(bool transfer);
  // Checked rows whose IP leads to a device, in row order.
  std::vector<std::pair<int, DevInfo*>> CheckedDevices() const;
  DevInfo* DevOfRow(int row) const;
  int RowOfIp(const std::string& ip) const;
  std::vector<int> RowsOfId(long id) const;
  QString Status(int row) const;
  void SetStatus(int row, const QString& text);
  void Send(const DevInfo& dev, long code, const std::string& body = std::string());
  int StartUploads(long kind, const QString& path, unsigned statusId, const char* beginLog, const char* failLog);
  void PollUpgrade();
  bool PollTransfers(unsigned inProgress, unsigned success, unsigned failed, bool upload);
  void ShowStorage(int index, const maint::StorageView& view);
  void ResetStoragePanels();
  void SetDeviceCaption(const DevInfo& dev);
  void ForgetChosenDevice();
  void EnableStorageButtons(bool on);
  void StartStorageCommand(int storage, bool format);
  void OnBrowseFirmware();
  void OnBrowseConfig();
  void OnBrowsePath();
  void BuildControls();

  std::string m_selDevId;                // DevId of the chosen device
  std::map<long, int> m_versionRetries;  // device-control id -> retries so far
  std::set<long> m_versionPending;       // ids asked again at the next retry tick
};
