#include "app/CLumoraApp.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>

#include "app/CLoginDlg.h"
#include "app/CLumoraDlg.h"
#include "app/CSplashDlg.h"
#include "app/LinkedEngines.h"
#include "app/ScreenSaverInhibit.h"
#include "app/SessionEndSignal.h"
#include "app/ShippedFiles.h"
#include "app/SingleInstance.h"
#include "app/StartupRules.h"
#include "core/AppInit.h"
#include "core/AppUtils.h"
#include "core/Log.h"
#include "core/SafeFile.h"
#include "core/Settings.h"
#include "sdk/relk/Relk.h"
#include "sys/DialogService.h"
#include "sys/PeerCall.h"
#include "sys/PeerStop.h"
#include "sys/PreTranslate.h"
#include "sys/RegistryStore.h"
#include "sys/StringTable.h"
#include "sys/TextCodec.h"

CLumoraApp theApp;

CLumoraApp::CLumoraApp() = default;
CLumoraApp::~CLumoraApp() = default;

bool CLumoraApp::IsDirExist(const char* path) { return path && IsDirectory(path); }

void CLumoraApp::ActivateMainWindow() {
  if (!m_pMainDlg || !m_pMainDlg->m_bSingleInstanceMarker) return;
  if (m_pMainDlg->isMinimized()) m_pMainDlg->showNormal();
  m_pMainDlg->raise();
  m_pMainDlg->activateWindow();
  if (QWidget* modal = QApplication::activeModalWidget()) modal->raise();
}

// Cancels every modal box in turn (closing one may open the next) and,
// once none is left, closes the main window; repeats until the program has
// ended, so a box that a closing step opens does not hold the end up.
void CLumoraApp::OnSessionEnd() {
  if (m_sessionEndTimer) return;
  m_sessionEndTimer = new QTimer(qApp);
  QObject::connect(m_sessionEndTimer, &QTimer::timeout, m_sessionEndTimer, [this] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      if (auto* login = dynamic_cast<CLoginDlg*>(modal)) login->OnBnClickedBtnCancel();
      else if (auto* box = qobject_cast<QDialog*>(modal)) box->reject();
      else modal->close();
      return;
    }
    if (m_pMainDlg) m_pMainDlg->CloseForSessionEnd();
  });
  m_sessionEndTimer->start(50);
}

// The local-server switches have nothing to serve here: registering keeps the
// application id in the settings store, and every switch ends the program.
static int AnswerComSwitch(startup::ComSwitch s) {
  const std::string key = "HKEY_CLASSES_ROOT\\AppID\\Kavo.EXE";
  if (s == startup::ComSwitch::RegServer) {
    kavo::RegistryStore::CreateKey(key);
    kavo::RegistryStore::WriteValue(key, "AppID", "{6B1C2F0A-4E5D-4C7B-9A8E-2D3F4B5C6A71}");
  } else if (s == startup::ComSwitch::UnregServer) {
    kavo::RegistryStore::DeleteValue(key, "AppID");
  }
  return 0;
}

int CLumoraApp::InitInstance(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  m_strAppName = startup::ApplicationName(argc > 0 ? argv[0] : "Kavo");

  // A session end closes in order from the first box on: open boxes are
  // cancelled (the login box as its Cancel button does), then the main
  // window runs its close stages without asking for the exit password.
  SessionEndSignal sessionEnd([this] { OnSessionEnd(); });

  RegisterLinkedEngines();
  kavo::SetDefaultMsgBoxCaption([] { return g_strTitle.empty() ? QStringLiteral("Kavo") : kavo::FromGbk(g_strTitle); });
  AppInit();
  if (!startup::IsRunAsAdmin(startup::LinuxElevationFacts())) {
    std::fprintf(stderr, "需要runasadministrator\n");
    return 0;
  }
  ScreenSaverInhibit screenSaver;
  startup::LoadLanguage();

  m_instance = std::make_unique<SingleInstance>(m_strAppName);
  if (!m_instance->Acquire()) {
    m_instance->ActivateRunning();
    WriteLog(6, "CLumoraApp: the program runs already");
    kavo::AskUser({nullptr, QString(), LoadString(228), kavo::MsgBoxButtons::Ok});
    return 0;
  }
  // Only the one running program may touch what a run left behind: a second
  // start would take the files the first one is writing for a crash's.
  kavo::RemoveStaleTempFiles(GetAppPath() + "Config");
  startup::RenameOldRecordFolders();
  startup::RecoverRecordings();  // before any recording can start
  m_instance->Listen([this] { ActivateMainWindow(); });
  startup::LogMissingShippedFiles();

  startup::ComSwitch comSwitch = startup::ParseComSwitch(args);
  if (comSwitch != startup::ComSwitch::None) return AnswerComSwitch(comSwitch);

  g_pSplashDlg = new CSplashDlg;
  g_pSplashDlg->show();
  g_bAutoLoginCmd = startup::IsAutoLoginCommand(args) ? 1 : 0;

  // The windows' own key handling (Enter logs in, Esc is no cancel) holds
  // from the first box on.
  kavo::InstallPreTranslate(nullptr);
  int loginResult;
  {
    CLoginDlg login(nullptr, FALSE, FALSE);
    loginResult = login.RunModal();
  }
  if (loginResult == CLoginDlg::IDCANCEL) {
    delete g_pSplashDlg;
    g_pSplashDlg = nullptr;
    WriteLog(6, "CLumoraApp: Login cancel");
    // A cloud login still waiting for its platform ends now, not at its time limit.
    kavo::StopPeerExchanges();
    kavo::JoinPeerCalls();
    kavo::RemovePreTranslate();
    AppExit();
    return 0;
  }

  g_pSplashDlg->SetStatusText(LoadString(275));
  Relk_Init();
  {
    CLumoraDlg mainDlg;
    m_pMainDlg = &mainDlg;
    kavo::InstallPreTranslate(&mainDlg);
    QEventLoop mainLoop;
    mainDlg.m_fnOnClosed = [&mainLoop] { mainLoop.quit(); };
    mainDlg.OnInitDialog();
    mainDlg.show();
    mainLoop.exec();
    kavo::RemovePreTranslate();
    m_pMainDlg = nullptr;
  }
  delete g_pSplashDlg;
  g_pSplashDlg = nullptr;
  m_instance->Release();
  AppExit();
  Relk_Release();
  return 0;
}
