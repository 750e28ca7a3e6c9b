// Kavo: the surveillance client.
#include <QApplication>

#include <cstdlib>

#include "app/CLumoraApp.h"
#include "app/PointerProbe.h"
#include "core/CCrashReporter.h"
#include "core/Log.h"
#include "sys/CoreDumps.h"
#include "ui/SkinTheme.h"

// The program's log for the configuration libraries it opens, which find it
// by its name (kavo::kHostLogSymbol) and adopt it as the log sink.
extern "C" __attribute__((visibility("default"))) void Kavo_HostLog(int level, const char* line) {
  WriteLog(level, "%s", line);
}

int main(int argc, char** argv) {
  // Before anything holds a secret: no core file unless the operator asks.
  kavo::ApplyCoreDumpChoice();
  // A fault anywhere from here on, the toolkit's start included, leaves a
  // report in the data folder.
  static CCrashReporter crashReporter;
  // The panels are placed in screen pixels.
  setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
  QApplication app(argc, argv);
  app.setQuitOnLastWindowClosed(false);
  kavo::ui::ApplySkin();
  kavo::app::InstallPointerProbeFromEnvironment();
  return theApp.InitInstance(argc, argv);
}
