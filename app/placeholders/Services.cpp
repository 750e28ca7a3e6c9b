/*
 * Fixed answers: the first returns false unlogged, the second logs and returns 1.
 */
#include "app/placeholders/Services.h"



bool DllPreTranslateMessage(QObject*, QEvent*) { return false; }
int Halden_MoveWindow(int) {
  placeholder::Record("Halden_MoveWindow");
  return 1;
}
