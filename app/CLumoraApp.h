#pragma once
// The application object: runs the whole life of the program, from the data
// start through login and the main window to the data exit.
#include <memory>
#include <string>
#include <vector>

class CLumoraDlg;
class SingleInstance;
class QTimer;

class CLumoraApp {
 public:
  CLumoraApp();
  ~CLumoraApp();

  // The start-up sequence; returns the process exit code.
  int InitInstance(int argc, char** argv);

  static bool IsDirExist(const char* path);

 private:
  void ActivateMainWindow();
  void OnSessionEnd();

  std::string m_strAppName;
  std::unique_ptr<SingleInstance> m_instance;
  CLumoraDlg* m_pMainDlg = nullptr;
  QTimer* m_sessionEndTimer = nullptr;  // runs from SIGTERM until the end
};

extern CLumoraApp theApp;
