#pragma once
// The device and group page of the configuration manager: group commands,
// adding, deleting and modifying devices (local, ONVIF, cloud, relay
// servers), the LAN and ONVIF search with adding of found devices, and the
// network change, factory restore and batch address change of found
// devices. The rules live in DevPageModel and the *Rules files; this class
// binds them to the controls, shows the messages and calls the services of
// the other subsystems.
#include <QColor>
#include <QWidget>

#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/Records.h"
#include "devices/DevPageModel.h"
#include "devices/OnvifAddressCheck.h"
#include "devices/RtspStreamCheck.h"
#include "devices/SearchResultList.h"
#include "sdk/vistel/Vistel.h"
#include "sys/MsgTarget.h"
#include "ui/SkinTheme.h"

class CReportCtrl;
class CResMsgDlg;
class IFindraCtrl;
struct CloudReplyStep;

class CSettingDevInfoDlg : public QWidget, public CMsgTarget {
  Q_OBJECT
 public:
  enum { IDD = 145, kSearchTimer = 100, kReWatchTimer = 201 };

  explicit CSettingDevInfoDlg(QWidget* parent = nullptr);
  ~CSettingDevInfoDlg() override;

  // The LAN search the page uses; replaces the one OnInitDialog would make.
  void SetSearchCtrl(std::unique_ptr<IFindraCtrl> search);
  BOOL OnInitDialog();

  // What the main window and the device list call.
  void ShowGroupInfo(const DevGroupInfo* group);
  void DisplayDevInfo(const DevInfo* dev);
  void ClearDevInfo();
  void DisplayVssInfo(const char* serverName);
  void GetDefaultGroupName(char* out);
  // The group name box's text as a stored name.
  std::string TypedGroupName() const;
  void FillGroupCombo();

  // Groups.
  void OnBnClickedBtnGroupAdd();
  void OnBnClickedBtnGroupDel();
  void OnBnClickedBtnGroupModify();

  // Devices.
  void OnBnClickedBtnDevAdd();
  void OnBnClickedBtnDevDel();
  void OnBnClickedBtnDevModify();
  // Starts the check of an ONVIF camera typed by its address; the record is
  // made when the check's message comes back (OnOnvifAddressChecked).
  int AddOnvifDevInfo();
  int StartOnvifAddrThread(const DevInfo* dev);
  int OnvifAddrThread(DevInfo* copy);
  int AddCloudDev(int modifyFlag);
  void DelDevInfo(const char* devId, int showMsg);
  int FindDevWnd(const DevInfo* dev);
  void SaveVssInfo();

  // Search and adding found devices.
  void OnBnClickedBtnIpcSearch();
  void OnBeginSearch();
  void OnStopSearch();
  void UpdatePrivateSearchList();
  void UpdateOnvifSearchList();
  void ClearSearchList();
  void OnNMClickListIpc();
  void OnBnClickedBtnSelectAll();
  void OnBnClickedBtnSelectInvert();
  void OnBnClickedBtnIpcAdd();
  int AddSearchedDev(const _SEARCH_DEV_INFO* result, QStringList* failures = nullptr);
  void OnBnClickedBtnOneKeyAdd();
  bool IsDevNameExist(const char* name) const;
  bool IsDevAddrExist(const char* address) const;

  // Network change of found devices.
  void OnBnClickedBtnIpcModify();
  void OnBnClickedBtnIpcRestore();
  void OnBnClickedBtnAutoGet();
  void OnBnClickedBtnBatchModifyIp();

  // Field rules.
  void OnBnClickedRadioLocal();
  void OnBnClickedRadioCloud();
  void OnBnClickedRadioOnvif();
  void OnCbnSelchangeComboDevType();
  void OnCbnSelchangeComboProtocol();

  void OnTimer(UINT_PTR id) override;
  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
  // Esc, Enter and Alt+F4 are swallowed on every control of the page.
  bool eventFilter(QObject* watched, QEvent* event) override;

  // For tests and the other pages.
  QWidget* Ctrl(int id) const;
  CReportCtrl* SearchList() const { return m_pSearchList; }
  const SearchResultList& Results() const { return m_results; }
  CResMsgDlg* MsgDlg() const { return m_pMsgDlg; }
  int LastMessage() const { return m_nLastMessage; }
  const DevInfo& ShownDevInfo() const { return m_DevInfo; }
  const DevGroupInfo& CurGroup() const { return m_CurGroup; }
  int DevSource() const { return m_model.devSource; }
  bool IsSearching() const { return m_bSearching != 0; }
  size_t ReWatchCount() const { return m_lstReWatch.size(); }
  // Waits for the ONVIF address look-ups started so far.
  void JoinOnvifAddrThreads();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct ReWatch {
    std::unique_ptr<DevInfo> dev;
    int wnd;
  };

  void CreateControls();
  void ConnectSignals();
  void InitLabels();
  void InitButtons();
  void InitSearchList();
  int SearchColumnWidth(int column, const QStringList& texts) const;
  void FitSearchColumns(int row);
  void OnSize();
  // Copies the operator's input into the model, and the model to the controls.
  void Pull();
  void Push();
  void ShowMsg(int stringId);
  void ShowText(const QString& text);
  void SetFocusTo(int id);

  // Pieces of the device commands.
  void AddLocalDevice(const DevForm& form);
  // Stores the form's records and says so (`found`: what the stream check found).
  void StoreLocalDevice(const DevForm& form, const QString& found);
  void AddVssServer(const DevForm& form);
  void TellRelayRefusal(const DevForm& form, int32_t verdict);
  bool DeleteVssServer();
  void DeleteLocalDevice();
  bool FindModifyBase(DevInfo* base) const;
  void ModifyInPlace(const DevForm& form, const DevInfo& base);
  void ModifyVssServer(const DevForm& form);
  void ModifyRebuild(const DevForm& form, const DevInfo& base);
  void KeepReWatch(DevInfo& dev, const DevForm& form, bool renameEntry);
  int CommitCloudSteps(const std::vector<CloudReplyStep>& steps, int modifyFlag, const std::string& devId);
  void CommitCloudDevice(const std::vector<DevInfo>& records);
  bool AddSearchedMakerDev(_SEARCH_DEV_INFO* result, const char* defaultGroup, QStringList* outcomes, bool* decoder);
  // A network change or a factory restore of a found device, with the login
  // in the block; a login the device refuses is asked for (the question
  // names the device's own address, not the new one the block carries) and
  // tried again until the device takes one or the operator cancels. The
  // block keeps the login that was used.
  long SendToFoundDev(long index, _FINDRA_DEV_INFO& block, bool restore, const std::string& ownAddress);
  // The ONVIF camera's network change with the login AuthenticationDlg took;
  // a refused login is asked for again (the question names the address),
  // and the closing message names the camera and the reason.
  long SendToFoundCamera(const std::string& url, const std::string& address, const OVF_NET_SETTINGS& settings);
  // Says what came of it, naming the device.
  void TellFoundDevOutcome(const _FINDRA_DEV_INFO& block, long result, unsigned doneText);
  void ShowResultRow(const SearchResultList::Merge& merge, bool onvifCells);
  void SetIpFields(const QStringList& texts);
  std::vector<int> CheckedRows() const;

  CResMsgDlg* m_pMsgDlg = nullptr;
  DevGroupInfo m_CurGroup;
  kavo::SecretBox<DevInfo> m_DevInfoBox;  // the copy holds the password: out of core dumps
  DevInfo& m_DevInfo = *m_DevInfoBox;
  std::unique_ptr<IFindraCtrl> m_searchOwner;
  IFindraCtrl* m_pSearchCtrl = nullptr;
  int m_bSearching = 0;
  int m_nPrivateCount = 0;
  int m_nOnvifCount = 0;
  SearchResultList m_results;
  std::list<ReWatch> m_lstReWatch;
  int m_bInitDone = 0;
  // Under the page picture, and the page's ground where the picture is missing.
  QColor m_brBack = kavo::ui::skin::kPanel;
  DevPageModel m_model;
  int m_nLastMessage = 0;

  std::map<int, QWidget*> m_ctrls;
  CReportCtrl* m_pSearchList = nullptr;

  std::mutex m_threadsMutex;
  std::vector<std::thread> m_onvifThreads;
  bool m_bOnvifChecking = false;                    // a camera typed by address is being checked (UI thread)
  std::unique_ptr<CRtspStreamCheck> m_streamCheck;  // a plain RTSP camera's stream being asked for
  void OnOnvifAddressChecked(const DevForm& form, const OnvifAddressCheck& check);
};
