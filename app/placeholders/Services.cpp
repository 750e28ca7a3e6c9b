#include "app/placeholders/Services.h"


void Relk_Init() { placeholder::Record("Relk_Init"); }
void Relk_Release() { placeholder::Record("Relk_Release"); }
void Relk_SetMsgWnd(CMsgTarget*) { placeholder::Record("Relk_SetMsgWnd"); }
void Relk_SetCallbacks(void*) { placeholder::Record("Relk_SetCallbacks"); }
void Relk_LoginOut(intptr_t) { placeholder::Record("Relk_LoginOut"); }
void Relk_StopRelk() { placeholder::Record("Relk_StopRelk"); }
void Relk_InvitePreset(intptr_t login, const char* key, int streamType, int channel) {
  placeholder::Record(placeholder::Call("Relk_InvitePreset", static_cast<long long>(login), key ? key : "", streamType,
                                        channel));
}
int Relk_ReportAlarmInfo(const char* key, int channel, const _DEV_ALARM_INFO*) {
  placeholder::Record(placeholder::Call("Relk_ReportAlarmInfo", key ? key : "", channel));
  return 0;
}

bool DllPreTranslateMessage(QObject*, QEvent*) { return false; }
int Halden_MoveWindow(int) {
  placeholder::Record("Halden_MoveWindow");
  return 1;
}
