#include "app/CLoginDlg.h"

#include "core/SecretMemory.h"

#include <netdb.h>

#include <algorithm>
#include <memory>

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QTimer>

#include "app/CChangePasswordDlg.h"
#include "app/CStartThread.h"
#include "app/CloudLogin.h"
#include "core/AppUtils.h"
#include "core/GlobalLists.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "core/UserInfoFile.h"
#include "sys/DlgItems.h"
#include "sys/PeerCall.h"
#include "sys/StringTable.h"
#include "sys/TextCodec.h"
#include "ui/CGdiManger.h"
#include "ui/CGdipButton.h"
#include "ui/CResMsgDlg.h"
#include "ui/CTransparentStatic.h"
#include "ui/DlgHelpers.h"

int g_bAutoLoginCmd = 0;
int g_bLoginServer = 0;

namespace {
// Dialog 130 is 235 x 127 dialog units.
constexpr int kWidth = 352, kHeight = 206;

std::string Gbk(const QString& text) { return kavo::ToGbk(text); }
}  // namespace

CLoginDlg::CLoginDlg(QWidget* parent, BOOL bVerifyOnly, BOOL bUnlock)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_bVerifyOnly(bVerifyOnly), m_bUnlock(bUnlock) {
  setObjectName("CLoginDlg");
  resize(kWidth, kHeight);
  CreateControls();
  OnInitDialog();
}

CLoginDlg::~CLoginDlg() = default;

template <typename W>
static W* Make(QWidget* parent, int id) {
  auto* w = new W(parent);
  kavo::SetDlgCtrlID(w, id);
  return w;
}

void CLoginDlg::CreateControls() {
  m_cmbAccount = Make<QComboBox>(this, 1002);
  m_cmbAccount->setEditable(true);
  m_cmbAccount->setInsertPolicy(QComboBox::InsertAlphabetically);
  m_edtPassword = Make<QLineEdit>(this, 1003);
  m_edtPassword->setEchoMode(QLineEdit::Password);
  m_chkSavePwd = Make<QCheckBox>(this, 1006);
  m_chkAutoLogin = Make<QCheckBox>(this, 1012);
  m_chkCloud = Make<QCheckBox>(this, 1013);
  m_edtCloudServer = Make<QLineEdit>(this, 1014);
  m_chkServer = Make<QCheckBox>(this, 1011);
  m_edtServerAddr = Make<QLineEdit>(this, 1008);
  m_edtServerPort = Make<QLineEdit>(this, 1010);
  m_edtServerPort->setValidator(new QIntValidator(0, 65535, m_edtServerPort));
  m_chkNoPrompt = Make<QCheckBox>(this, 1418);
  m_btnLogin = Make<CGdipButton>(this, 1000);
  m_btnCancel = Make<CGdipButton>(this, 1001);
  m_lblAccount = Make<CTransparentStatic>(this, 1004);
  m_lblPassword = Make<CTransparentStatic>(this, 1005);
  m_lblCloudServer = Make<CTransparentStatic>(this, 1015);
  m_lblServerAddr = Make<CTransparentStatic>(this, 1007);
  m_lblServerPort = Make<CTransparentStatic>(this, 1009);
  for (QWidget* w :
       std::initializer_list<QWidget*>{m_chkSavePwd, m_chkAutoLogin, m_chkCloud, m_chkServer, m_chkNoPrompt})
    w->setStyleSheet("QCheckBox { background: transparent; }");

  // Any edit of the password means it is typed, not the saved digest.
  connect(m_edtPassword, &QLineEdit::textEdited, this, [this] { m_bPasswordFromHistory = false; });
  connect(m_btnLogin, &QAbstractButton::clicked, this, [this] { OnBnClickedBtnLogin(); });
  connect(m_btnCancel, &QAbstractButton::clicked, this, [this] { OnBnClickedBtnCancel(); });
  connect(m_cmbAccount, qOverload<int>(&QComboBox::activated), this, [this] { OnCbnSelchangeAccount(); });
  connect(m_chkServer, &QCheckBox::clicked, this, [this] { OnBnClickedCheckServer(); });
  connect(m_chkAutoLogin, &QCheckBox::clicked, this, [this] { OnBnClickedCheckAutoLogin(); });
  connect(m_chkSavePwd, &QCheckBox::clicked, this, [this] { OnBnClickedCheckSavePwd(); });
  connect(m_chkCloud, &QCheckBox::clicked, this, [this] { OnBnClickedCheckCloud(); });
}

BOOL CLoginDlg::OnInitDialog() {
  m_pResMsgDlg = new CResMsgDlg(this);
  m_lblAccount->setText(LoadString(217));
  m_lblPassword->setText(LoadString(218));
  // A screen reader names each field by its caption.
  m_cmbAccount->setAccessibleName(LoadString(217));
  if (m_cmbAccount->lineEdit()) m_cmbAccount->lineEdit()->setAccessibleName(LoadString(217));
  m_edtPassword->setAccessibleName(LoadString(218));
  m_edtCloudServer->setAccessibleName(LoadString(231));
  m_edtServerAddr->setAccessibleName(LoadString(231));
  m_edtServerPort->setAccessibleName(LoadString(232));
  m_chkCloud->setText(LoadString(1434));
  m_btnLogin->LoadImageRes(131, "PNG");
  m_btnCancel->LoadImageRes(131, "PNG");
  m_btnCancel->SetCaption(LoadString(222));
  m_cmbAccount->setEnabled(true);

  if (m_bVerifyOnly) {
    m_cmbAccount->setEditText(kavo::FromGbk(g_szCurUserName));
    m_cmbAccount->setEnabled(false);
    m_btnLogin->SetCaption(LoadString(m_bUnlock ? 291 : 271));
    m_chkNoPrompt->setVisible(!m_bUnlock);
    m_chkNoPrompt->setText(LoadString(1464));
    for (QWidget* w : std::initializer_list<QWidget*>{m_chkAutoLogin, m_chkSavePwd, m_chkCloud, m_lblCloudServer,
                                                      m_edtCloudServer, m_chkServer, m_edtServerAddr, m_edtServerPort,
                                                      m_lblServerAddr, m_lblServerPort})
      w->hide();
    LayoutVerifyMode();
    return TRUE;
  }

  m_btnLogin->SetCaption(LoadString(221));
  m_chkCloud->setChecked(g_nLoginType != 0);
  m_edtCloudServer->setEnabled(g_nLoginType != 0);
  m_chkNoPrompt->hide();
  m_chkAutoLogin->setText(LoadString(219));
  m_chkSavePwd->setText(LoadString(220));
  m_lblCloudServer->setText(LoadString(231));
  m_lblServerAddr->setText(LoadString(231));
  m_chkServer->setText(LoadString(230));
  m_lblServerPort->setText(LoadString(232));
  m_chkServer->hide();
  LayoutLoginMode();

  FillAccountCombo();
  if (const LoginInfo* last = login::LastUsedEntry()) {
    m_cmbAccount->setEditText(kavo::FromGbk(last->UserName));
    // A digest in the history logs in only when its entry says it was
    // saved, also for "autologin"; the server fields come along in both.
    if (last->SaveFlg == 1) {
      m_edtPassword->setText(kavo::FromGbk(last->Password));
      m_bPasswordFromHistory = last->Password[0] != '\0';
    }
    if (last->SaveFlg == 1 || g_bAutoLoginCmd) {
      m_edtCloudServer->setText(kavo::FromGbk(last->SvrIp));
      m_edtServerPort->setText(kavo::FromGbk(last->SvrPort));
    }
    if (last->SaveFlg == 1) {
      m_chkSavePwd->setChecked(true);
      m_chkServer->setChecked(last->LoginSvrFlg == 1);
    }
  }
  // One address row shows, whatever the history holds: the cloud's and the
  // login server's share a place on the form.
  OnBnClickedCheckServer();
  m_chkAutoLogin->setChecked(g_nAutoLogin != 0);
  return TRUE;
}

int CLoginDlg::RunModal() {
  if (!m_bVerifyOnly && (g_nAutoLogin || g_bAutoLoginCmd)) {
    OnBnClickedBtnLogin();
    if (m_nResult) return m_nResult;
  }
  setWindowModality(parentWidget() ? Qt::WindowModal : Qt::ApplicationModal);
  // Placed before its window is made: left to Qt's own centring, a frameless
  // window was mapped in the middle while Qt still held (0,0) as its place
  // (the window manager gives an undecorated window no word of its place),
  // so every point mapped to the screen from it (its accessible controls,
  // its pop-ups) was off by its place.
  kavo::ui::CenterWindow(this);
  exec();
  return m_nResult ? m_nResult : IDCANCEL;
}

void CLoginDlg::Finish(int result) {
  m_nResult = result;
  done(result);
}

void CLoginDlg::FillAccountCombo() {
  m_cmbAccount->clear();
  QStringList names;
  for (const LoginInfo& e : g_lstLoginInfo) names << kavo::FromGbk(e.UserName);
  names.sort();
  m_cmbAccount->addItems(names);
}

void CLoginDlg::ShowRefusal(int stringId) { m_pResMsgDlg->ShowMessage(LoadString(stringId), 2, 0); }

bool CLoginDlg::ResolveLoginServer(const std::string& address) {
  WriteLog(6, "begin get login host by name, input address=%s", address.c_str());
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* result = nullptr;
  int rc = getaddrinfo(kavo::GbkToUtf8(address).c_str(), nullptr, &hints, &result);
  if (rc != 0 || !result) {
    m_pResMsgDlg->ShowMessage(QString("%1=%2").arg(LoadString(236)).arg(rc), 2, 0);
    return false;
  }
  char ip[64] = {};
  getnameinfo(result->ai_addr, result->ai_addrlen, ip, sizeof ip, nullptr, 0, NI_NUMERICHOST);
  freeaddrinfo(result);
  WriteLog(6, "get host by name success, svrIP=%s", ip);
  WriteLog(6, "begin get login host by name end");
  return true;
}

void CLoginDlg::OnBnClickedBtnLogin() {
  login::Fields f;
  f.account = login::Trim(Gbk(m_cmbAccount->currentText()));
  f.password = login::Trim(Gbk(m_edtPassword->text()));
  f.passwordFromHistory = m_bPasswordFromHistory && !m_bVerifyOnly;
  f.loginServer = g_bLoginServer != 0;
  f.serverAddress = Gbk(m_edtServerAddr->text());
  f.serverPort = Gbk(m_edtServerPort->text());
  std::string digest = login::DigestFor(f);
  const kavo::WipeOnExit wipeDigest(digest);  // it stands for the password

  if (m_bVerifyOnly) {
    if (int refused = login::Verify(f.account, digest)) return ShowRefusal(refused);
    // The do-not-ask box counts only once the password was right.
    if (!m_bUnlock) g_nExitConfirm = m_chkNoPrompt->isChecked() ? 0 : 1;
    return Finish(IDOK);
  }

  if (int refused = login::CheckFields(f)) return ShowRefusal(refused);
  if (g_nLoginType != 0) return CloudLoginPressed(f);
  if (f.loginServer && !ResolveLoginServer(f.serverAddress)) return;
  if (int refused = login::LocalLogin(f.account, digest)) return ShowRefusal(refused);

  std::string kept = digest;
  const kavo::WipeOnExit wipeKept(kept);
  // The initial password is known to everyone who read the manual: the
  // first login replaces it before the program opens.
  if (login::IsInitialAdminLogin(f.account, digest)) {
    CChangePasswordDlg change(kavo::FromGbk(f.account), this);
    if (change.DoModal() != CChangePasswordDlg::Accepted) return;
    kept = change.NewDigest();
    login::SetUserPassword(f.account, kept);
    m_edtPassword->clear();
  }
  kavo::CopyField(g_szCurUserName, f.account);
  kavo::CopyField(g_szCurUserPwd, kept);
  SaveLoginHistory();
  Finish(IDOK);
}

void CLoginDlg::CloudLoginPressed(const login::Fields& f) {
  if (m_bCloudLoginInFlight) return;  // one exchange at a time; Cancel still ends the box
  const std::string address = Gbk(m_edtCloudServer->text());
  if (address.empty()) {
    m_pResMsgDlg->ShowMessage(LoadString(9850), 2, 0);
    m_edtCloudServer->setFocus();
    return;
  }
  auto request = std::make_shared<const CloudLoginRequest>(BeginCloudLogin(f.account, f.password, address));
  // The platform may be slow or silent: the exchange runs on a worker, the
  // box takes input meanwhile, and Cancel or the session's end closes it at
  // once (the answer of a box that is gone is dropped).
  SetCloudLoginInFlight(true);
  kavo::PeerCall(
      "cloud-login", this, [request] { return ExchangeCloudLogin(*request); },
      [this, request](const CloudLoginAnswer& answer) {
        SetCloudLoginInFlight(false);
        ShowCloudLoginOutcome(FinishCloudLogin(*request, answer));
      });
}

void CLoginDlg::SetCloudLoginInFlight(bool inFlight) {
  m_bCloudLoginInFlight = inFlight;
  // What the login sends and what the history keeps stay as they were pressed.
  for (QWidget* w : std::initializer_list<QWidget*>{m_btnLogin, m_cmbAccount, m_edtPassword, m_edtCloudServer,
                                                    m_chkCloud, m_chkSavePwd, m_chkAutoLogin})
    w->setEnabled(!inFlight);
  if (!inFlight) m_edtPassword->setFocus();
}

void CLoginDlg::ShowCloudLoginOutcome(const CloudLoginOutcome& outcome) {
  switch (outcome.kind) {
    case CloudLoginOutcome::Refused: return ShowRefusal(226);
    case CloudLoginOutcome::Failed: {
      QString text = LoadString(1443);
      if (g_nLanguage == 0 && outcome.code != 0) text += QString::fromUtf8(",错误代码%1").arg(outcome.code);
      m_pResMsgDlg->ShowMessage(text, 2, 0);
      return;
    }
    case CloudLoginOutcome::Accepted: SaveLoginHistory(); return Finish(IDOK);
  }
}

void CLoginDlg::SaveLoginHistory() {
  login::HistoryUpdate u;
  u.account = login::Trim(Gbk(m_cmbAccount->currentText()));
  u.digest = g_szCurUserPwd;  // the digest that was verified
  u.serverIp = Gbk(m_edtCloudServer->text());
  u.serverPort = Gbk(m_edtServerPort->text());
  u.loginServer = m_chkServer->isChecked();
  if (g_bAutoRun) {
    u.savePassword = true;
  } else {
    u.savePassword = m_chkSavePwd->isChecked();
    g_nAutoLogin = m_chkAutoLogin->isChecked() ? 1 : 0;
  }
  login::UpdateHistory(u);
  SaveUserInfo();
}

void CLoginDlg::OnBnClickedBtnCancel() {
  // Only a cancelled start ends the program; the exit and unlock boxes leave
  // the watchdog running with it.
  if (!m_bVerifyOnly) {
    WriteLog(1, "TerminProcessByName Watch.exe start...");
    CStartThread::EndWatchdog();
    WriteLog(1, "TerminProcessByName Watch.exe end...");
  }
  Finish(IDCANCEL);
}

void CLoginDlg::OnCbnSelchangeAccount() {
  const LoginInfo* saved = login::SavedEntryFor(Gbk(m_cmbAccount->currentText()));
  m_edtPassword->setText(saved ? kavo::FromGbk(saved->Password) : QString());
  m_bPasswordFromHistory = saved && saved->Password[0];
  m_chkSavePwd->setChecked(saved != nullptr);
}

void CLoginDlg::OnBnClickedCheckServer() {
  const bool on = m_chkServer->isChecked();
  for (QWidget* w : std::initializer_list<QWidget*>{m_lblServerAddr, m_edtServerAddr, m_lblServerPort, m_edtServerPort})
    w->setVisible(on);
  // The login-server fields take the cloud address's row.
  if (!m_bVerifyOnly)
    for (QWidget* w : std::initializer_list<QWidget*>{m_lblCloudServer, m_edtCloudServer}) w->setVisible(!on);
  g_bLoginServer = on ? 1 : 0;
}

void CLoginDlg::OnBnClickedCheckAutoLogin() {
  if (m_chkAutoLogin->isChecked()) m_chkSavePwd->setChecked(true);
}

void CLoginDlg::OnBnClickedCheckSavePwd() {
  if (!m_chkSavePwd->isChecked()) m_chkAutoLogin->setChecked(false);
}

void CLoginDlg::OnBnClickedCheckCloud() {
  g_nLoginType = m_chkCloud->isChecked() ? 1 : 0;
  m_edtCloudServer->setEnabled(m_chkCloud->isChecked());
}

PreTranslateResult CLoginDlg::PreTranslateMessage(QObject*, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return PreTranslateResult::Deliver;
  auto* key = static_cast<QKeyEvent*>(event);
  if (key->key() == Qt::Key_Escape) return PreTranslateResult::Swallow;
  if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
    OnBnClickedBtnLogin();
    return PreTranslateResult::Swallow;
  }
  return PreTranslateResult::Deliver;
}

std::string CLoginDlg::BackgroundImage() const {
  if (m_bVerifyOnly) return "LoginOut.jpg";
  switch (g_nLanguage) {
    case 1: return "Login_en.jpg";
    case 2: return "Login_tc.jpg";
    case 3: return "Login_rus.jpg";
    case 5: return "Login_tk.jpg";
    default: return "Login_ch.jpg";
  }
}

void CLoginDlg::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  CGdiManger gdi;
  gdi.DrawImageFile(GetProgramPath() + "Images/" + BackgroundImage(), rect(), &painter);
}

void CLoginDlg::LayoutLoginMode() {
  using kavo::ui::FitWidth;
  // The caption column and the check boxes grow for a longer text; the
  // fields keep their widths, and the form moves left when it must.
  const int label = FitWidth({m_lblAccount, m_lblPassword, m_lblCloudServer, m_lblServerAddr}, 60);
  const int field = 136;
  const int x = std::min(70, kWidth - 10 - (label + 4 + field));
  const int fx = x + label + 4;
  m_lblAccount->setGeometry(x, 60, label, 20);
  m_cmbAccount->setGeometry(fx, 58, field, 22);
  m_lblPassword->setGeometry(x, 86, label, 20);
  m_edtPassword->setGeometry(fx, 84, field, 22);
  const int save = FitWidth(m_chkSavePwd, 100);
  m_chkSavePwd->setGeometry(x, 110, save, 20);
  m_chkAutoLogin->setGeometry(x + save + 4, 110, FitWidth(m_chkAutoLogin, 100), 20);
  m_chkCloud->setGeometry(x, 132, FitWidth(m_chkCloud, 200), 20);
  // The cloud address under its caption's row, so the field says what it is for.
  m_lblCloudServer->setGeometry(x, 156, label, 20);
  m_edtCloudServer->setGeometry(fx, 154, field, 20);
  m_lblServerAddr->setGeometry(x, 156, label, 20);
  m_edtServerAddr->setGeometry(fx, 154, 80, 20);
  const int port = FitWidth(m_lblServerPort, 30);
  m_lblServerPort->setGeometry(fx + 84, 156, port, 20);
  m_edtServerPort->setGeometry(fx + 86 + port, 154, 40, 20);
  m_btnLogin->setGeometry(kWidth / 2 - 77, 180, 62, 23);
  m_btnCancel->setGeometry(kWidth / 2 + 15, 180, 62, 23);
}

// The smaller verify form, centred on the client area.
void CLoginDlg::LayoutVerifyMode() {
  const int cw = width(), ch = height();
  const int X = cw / 2 - 99, Y = ch / 2 - 35;
  // The captions end where the fields begin; a longer caption starts further left.
  const int label = kavo::ui::FitWidth({m_lblAccount, m_lblPassword}, g_nLanguage == 3 ? 72 : 48);
  const int left = std::max(4, X + 48 - label);
  m_lblAccount->setGeometry(left, Y, label, 20);
  m_lblPassword->setGeometry(left, Y + 37, label, 20);
  m_cmbAccount->setGeometry(X + 58, Y - 5, 140, 20);
  m_edtPassword->setGeometry(X + 58, Y + 32, 140, 20);
  if (m_bUnlock) {
    m_btnLogin->setGeometry(cw / 2 - 77, Y + 67, 62, 23);
    m_btnCancel->setGeometry(cw / 2 + 15, Y + 67, 62, 23);
  } else {
    m_chkNoPrompt->setGeometry(X + 28, Y + 65, 170, 23);
    m_btnLogin->setGeometry(cw / 2 - 77, Y + 100, 62, 23);
    m_btnCancel->setGeometry(cw / 2 + 15, Y + 100, 62, 23);
  }
  QPainterPath path;
  path.addRoundedRect(QRectF(0, 0, cw, ch), 4.5, 4.5);
  setMask(QRegion(path.toFillPolygon().toPolygon()));
}

// The box takes the keyboard as it shows: the unlock box opens over a
// full-screen grid, another window of the program, which kept the focus, so
// a password typed at once went nowhere. Activation waits for the window to
// be mapped.
void CLoginDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  raise();
  activateWindow();
  if (m_bVerifyOnly) m_edtPassword->setFocus(Qt::ActiveWindowFocusReason);
}

void CLoginDlg::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  if (m_bVerifyOnly && m_edtPassword) LayoutVerifyMode();
}
