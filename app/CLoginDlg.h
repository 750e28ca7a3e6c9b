#pragma once
// The login box: local or cloud login at start, and the password box that
// guards leaving the program (exit variant) and unlocking a locked preview
// (unlock variant).
#include <QDialog>

#include "app/CloudLogin.h"
#include "app/LoginLogic.h"
#include "sdk/cloud/CloudAccount.h"  // g_szLoginSvrAddr of the cloud login
#include "sys/PreTranslate.h"
#include "sys/WinTypes.h"

class CGdipButton;
class CResMsgDlg;
class CTransparentStatic;
class QCheckBox;
class QComboBox;
class QLineEdit;

class CLoginDlg : public QDialog, public IPreTranslate {
 public:
  enum Result { IDOK = 1, IDCANCEL = 2 };

  CLoginDlg(QWidget* parent, BOOL bVerifyOnly, BOOL bUnlock);
  ~CLoginDlg() override;

  // Runs the box modally, logging in by itself first when asked to; the box
  // is shown only when that did not already end it.
  int RunModal();
  // True while a cloud login waits for the platform's answer.
  bool CloudLoginInFlight() const { return m_bCloudLoginInFlight; }

  BOOL OnInitDialog();
  void FillAccountCombo();
  void SaveLoginHistory();
  void OnBnClickedBtnLogin();
  void OnBnClickedBtnCancel();
  void OnCbnSelchangeAccount();
  void OnBnClickedCheckServer();
  void OnBnClickedCheckAutoLogin();
  void OnBnClickedCheckSavePwd();
  void OnBnClickedCheckCloud();

  PreTranslateResult PreTranslateMessage(QObject* receiver, QEvent* event) override;

  int m_bVerifyOnly;
  int m_bUnlock;
  CResMsgDlg* m_pResMsgDlg = nullptr;

  // Controls, reachable by tests.
  QComboBox* m_cmbAccount = nullptr;
  QLineEdit* m_edtPassword = nullptr;
  QCheckBox* m_chkSavePwd = nullptr;
  QCheckBox* m_chkAutoLogin = nullptr;
  QCheckBox* m_chkCloud = nullptr;
  QLineEdit* m_edtCloudServer = nullptr;
  QCheckBox* m_chkServer = nullptr;
  QLineEdit* m_edtServerAddr = nullptr;
  QLineEdit* m_edtServerPort = nullptr;
  QCheckBox* m_chkNoPrompt = nullptr;
  CGdipButton* m_btnLogin = nullptr;
  CGdipButton* m_btnCancel = nullptr;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void CreateControls();
  void LayoutLoginMode();
  void LayoutVerifyMode();
  void ShowRefusal(int stringId);
  // The cloud branch of a press of Login, after the common field checks:
  // the exchange starts, its outcome shows when the platform answers.
  void CloudLoginPressed(const login::Fields& f);
  void SetCloudLoginInFlight(bool inFlight);
  void ShowCloudLoginOutcome(const CloudLoginOutcome& outcome);
  void Finish(int result);
  bool ResolveLoginServer(const std::string& address);
  std::string BackgroundImage() const;

  bool m_bPasswordFromHistory = false;
  bool m_bCloudLoginInFlight = false;
  int m_nResult = 0;
  CTransparentStatic* m_lblAccount = nullptr;
  CTransparentStatic* m_lblPassword = nullptr;
  CTransparentStatic* m_lblCloudServer = nullptr;
  CTransparentStatic* m_lblServerAddr = nullptr;
  CTransparentStatic* m_lblServerPort = nullptr;
};

// Set when the program was started with the single argument "autologin".
extern int g_bAutoLoginCmd;
// The login box runs the login-server branch while this is set.
extern int g_bLoginServer;
