#pragma once
// What every removal of a device record does before the record leaves the
// list: its windows are stopped, the strategy recording and the streams of
// its two sessions ended, its row dropped from the maintenance page, its
// device-control login deleted and its placements removed from the e-map.
// One implementation serves every deletion of records.
#include <string>

#include "core/Records.h"

// `logPrefix` names the function the log lines were first written for
// ("CSettingDevInfoDlg::OnBnClickedBtnDevDel()").
void TearDownDevRecord(DevInfo& dev, const char* logPrefix = "CSettingDevInfoDlg::OnBnClickedBtnDevDel()");

// Ends the strategy recording of both stream sessions of a record and the
// streams no window renders (their stream ids are cleared); Recording,
// the slot and the strategy name are cleared when a session recorded. Also
// what a strategy change does to its former members. Callers hold
// g_csDevInfo.
void StopStrategyRecording(DevInfo& dev, const char* logPrefix);

// "%s:%s" of the main window's MAC text and the record's address, the key by
// which the relay platform knows a local device (at most 259 characters).
std::string RelayKey(const DevInfo& dev);
// The channel a video-server stream record reports: the last character of
// its name read as a digit (0 when it is none).
int LastDigitOfName(const char* name);
