#pragma once
// The PTZ panel: the floating window with which the operator steers the
// camera of the selected video window (pan, tilt, auto pan, iris, focus,
// zoom at a chosen speed), calls presets, sends the advanced functions and
// keeps the camera's presets and timed tasks on its four sub-pages.
//
// A command takes one of four routes: ONVIF PTZ for ONVIF devices, the
// built-in command text over device control, the protocol plug-in's text
// instead of the built-in one while it is loaded, and the relay platform's
// code for a platform video.
#include <QDialog>

#include <list>
#include <map>
#include <string>

#include "ptz/PtzResponse.h"
#include "ptz/PtzTables.h"
#include "sys/MsgTarget.h"

class QComboBox;
class QTabWidget;
class QLabel;
class CGdipButton;
class CPTZPresetDlg;
class CPTZTimedDlg;
struct DevInfo;

class CPTZDlg : public QDialog, public CMsgTarget {
 public:
  explicit CPTZDlg(QWidget* parent);
  ~CPTZDlg() override;

  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

  // -1 when no motion button lies under the screen point, else 0.
  int OnMousePTZ(BOOL bDown, int x, int y);
  void StopPTZMove();
  void ClearPresetList();
  void UpdatePresetPage();
  // Asks an ONVIF camera for its preset names; the preset page shows them
  // when they come (cleared meanwhile with clearFirst: another camera's).
  void RefreshOnvifPresets(const DevInfo& dev, bool clearFirst);
  void OnBnClickedBtnCallPreset();
  void OnBnClickedBtnAdvancePtz();
  // The 40 built-in entries, and the 18 auxiliary switches with withAux.
  void FillAdvanceCombo(bool withAux);
  void ShowPanel();  // the main window's show request
  void OnPtzResponse(const std::string& text, const struct PtzReplySource* source);

  // A text for the plug-in name or the built-in command; logs `where` when
  // the plug-in's function is missing.
  std::string PluginText(const char* name, int p1, int p2, const char* where);
  void Send(const std::string& text);
  int PanSpeed() const;
  int TiltSpeed() const;
  bool Moving() const { return m_bMoving != 0; }

  std::list<std::string> m_lstPreset;  // preset names, 63 bytes at most
  std::vector<PtzTimedItem> m_lstHoming, m_lstPatrol, m_lstScan;
  QComboBox* m_cmbPanSpeed = nullptr;   // 1044
  QComboBox* m_cmbTiltSpeed = nullptr;  // 1045
  QComboBox* m_cmbCall = nullptr;       // 1050
  QComboBox* m_cmbAll = nullptr;        // 1052 (hidden)
  QComboBox* m_cmbAdvance = nullptr;    // 1054
  QTabWidget* m_tab = nullptr;          // 1366
  CPTZPresetDlg* m_pPresetDlg = nullptr;
  CPTZTimedDlg* m_pHomingDlg = nullptr;
  CPTZTimedDlg* m_pPatrolDlg = nullptr;
  CPTZTimedDlg* m_pScanDlg = nullptr;
  CGdipButton* m_btnMotion[ptz::kMotionButtonCount] = {};
  int m_nCallIndex = -1;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void reject() override;

 private:
  void Build();
  void Watch(QWidget* w);
  int& AutoFlag(DevInfo* dev);
  void RunStep(int index, const ptz::MotionStep& step, DevInfo* dev, bool platform, bool down);

  int m_bMoving = 0;
  int m_nMoveButton = -1;  // the button whose press started the move
  int m_bCenterOnShow = 0;
  std::map<std::string, int> m_autoFlags;  // per device id; "" for a platform video
};
