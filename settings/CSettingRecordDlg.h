#pragma once
// The recording strategy page of the configuration manager: creates, edits
// and deletes the strategies of g_lstRecSchemeInfo with their storage paths,
// trigger, recording parameters, seven weekly time spans and member
// devices, and keeps the default strategy. The rules are RecSchemeRules';
// the page reads its controls into a form, shows the answer in its own
// message box and, after a change, writes RecInfo.xml.
#include <QImage>
#include <QWidget>

#include <array>
#include <map>
#include <memory>
#include <vector>

#include "core/Records.h"
#include "recording/RecSchemeRules.h"
#include "sys/MsgTarget.h"

class CGdipButton;
class CResMsgDlg;
class CTransparentStatic;
class CTreeCtrl;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QTimeEdit;
class QTreeWidgetItem;

class CSettingRecordDlg : public QWidget, public CMsgTarget {
  Q_OBJECT
 public:
  enum {
    IDD = 146,
    IDC_EDIT_NAME = 1048,
    IDC_EDIT_SAVE_DATE = 1049,
    IDC_EDIT_PATH1 = 1050,
    IDC_EDIT_PATH2 = 1051,
    IDC_EDIT_PATH3 = 1052,
    IDC_BTN_BROWSE1 = 1184,
    IDC_BTN_BROWSE2 = 1185,
    IDC_BTN_BROWSE3 = 1186,
    IDC_COMBO_STORAGE = 1114,
    IDC_COMBO_TRIGGER = 1118,
    IDC_COMBO_ONOFF = 1115,
    IDC_COMBO_STREAM = 1116,
    IDC_COMBO_FILE_TIME = 1296,
    IDC_COMBO_PRE_REC = 1286,
    IDC_EDIT_DET_TIME = 1055,
    IDC_CHECK_AUDIO = 1202,
    IDC_COMBO_REC_TYPE = 1504,
    IDC_LABEL_DET_TIME = 1188,
    IDC_BTN_ADD_SCHEME = 1172,
    IDC_BTN_DEL_SCHEME = 1187,
    IDC_BTN_MODIFY = 1171,
    IDC_TREE_SCHEME_DEV = 1142,
    IDC_TREE_ORG_DEV = 1143,
    IDC_BTN_ADD_DEV = 1144,
    IDC_BTN_REMOVE_DEV = 1145,
    IDC_NOTE = 1284,
    IDC_GROUP_STRATEGY = 1256,
    ID_TIMER_REFRESH = 100,
  };
  // Span n's check box, day list and pickers.
  static constexpr std::array<int, 7> kSpanCheck = {1006, 1011, 1146, 1147, 1148, 1093, 1149};
  static constexpr std::array<int, 7> kSpanDay = {1117, 1204, 1205, 1206, 1207, 1208, 1209};
  static constexpr std::array<int, 7> kSpanStart = {1150, 1152, 1154, 1156, 1158, 1160, 1162};
  static constexpr std::array<int, 7> kSpanEnd = {1151, 1153, 1155, 1157, 1159, 1161, 1163};

  explicit CSettingRecordDlg(QWidget* parent);
  ~CSettingRecordDlg() override;

  // Shows a strategy and makes it the current one; null does nothing.
  void ShowSchemeInfo(RecSchemeInfo* scheme);
  // Shows the default strategy, creating it first when there is none and
  // none was made in this run (and there are devices). Always 0.
  int SelectDefaultScheme();
  // A device added during the run in which the default strategy was made
  // joins it (not twice by name).
  void AddDevToDefaultScheme(DevInfo dev);
  void InitDevTree();
  void ResetTimeSpans();

  void OnBnClickedBtnBrowse(int n);  // 1 to 3
  void OnCbnSelchangeComboTrigger();
  void OnBnClickedBtnAddScheme();
  void OnBnClickedBtnModify();
  void OnBnClickedBtnDelScheme();
  void OnBnClickedBtnAddDev();
  void OnBnClickedBtnRemoveDev();
  void OnRefreshTreeState();

  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void OnTimer(UINT_PTR id) override;

  // Where a default strategy may record and how free space is read
  // (tests give their own).
  void SetStorageCandidates(std::vector<std::string> candidates) { m_candidates = std::move(candidates); }
  void SetFreeSpaceProvider(recscheme::FreeSpaceProvider provider) { m_freeSpace = std::move(provider); }

  // For the hosts and tests.
  RecSchemeInfo* CurScheme() const { return m_pCurScheme; }
  int m_bDefSchemeCreated = 0;
  QWidget* Ctrl(int id) const;
  CTreeCtrl* SchemeTree() const { return m_treeScheme; }
  CTreeCtrl* AllDevTree() const { return m_treeAll; }
  CResMsgDlg* MsgDlg() const { return m_pResMsgDlg; }
  // The last message shown ("" before any).
  const std::string& LastMessage() const { return m_lastMessage; }
  // The form the controls hold now.
  recscheme::SchemeForm ReadForm() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  void BuildBasicGroup();
  void BuildSpanGroup();
  void BuildTrees();
  void FillLists();
  void ShowSpans(const recscheme::TimeSpans& spans);
  void ShowMembers(RecSchemeInfo& scheme);
  void AddTreeDevice(CTreeCtrl* tree, DevInfo& dev);
  // The live record a device item names (items keep name and id, not a
  // pointer, so a device deleted meanwhile is simply not found).
  DevInfo* ItemDevice(QTreeWidgetItem* item) const;
  std::vector<DevInfo> TreeMembers() const;
  void OnTreePressed(QTreeWidgetItem* item);
  void OnTreeClicked(QTreeWidgetItem* item);
  bool CheckDiskSpace(const std::string& path);
  bool IsDiskSpaceEnough(const std::string& path) const;
  void StopMemberRecordings(const RecSchemeInfo& scheme, bool clearAlarms, bool onlyRecording);
  void UpdateRecordButtons(const RecSchemeInfo& stored);
  void Message(const std::string& gbk);
  void Message(int stringId);
  void Saved(int doneStringId);
  // m_pCurScheme when it still names a strategy the page may touch.
  RecSchemeInfo* LiveCurScheme() const;

  QLineEdit* Edit(int id) const;
  QComboBox* Combo(int id) const;

  std::map<int, QWidget*> m_ctrls;
  CTreeCtrl* m_treeScheme = nullptr;
  CTreeCtrl* m_treeAll = nullptr;
  CTransparentStatic* m_lblDetTime = nullptr;
  CResMsgDlg* m_pResMsgDlg = nullptr;
  RecSchemeInfo* m_pCurScheme = nullptr;
  // A deleted strategy stays shown (and current) until another is shown.
  std::unique_ptr<RecSchemeInfo> m_pRemovedScheme;
  Qt::CheckState m_pressedState = Qt::Unchecked;  // the root's tick when the click began
  QTreeWidgetItem* m_pressedItem = nullptr;
  std::vector<std::string> m_candidates;
  recscheme::FreeSpaceProvider m_freeSpace;
  std::string m_lastMessage;
  QImage m_imgBack;
};
