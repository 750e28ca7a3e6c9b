#pragma once
// Placeholders for the threads and services of later subsystems that the
// main window creates, starts and stops: recording, peer replays, the
// relay SDK.
#include <QObject>

#include <string>

#include "app/placeholders/PlaceholderLog.h"
#include "core/Records.h"
#include "sys/MsgTarget.h"

class QEvent;

class CRecSchemeManager {
 public:
  explicit CRecSchemeManager(CMsgTarget* /*notify*/) { placeholder::Record("CRecSchemeManager::CRecSchemeManager"); }
  void StartThread() { placeholder::Record("CRecSchemeManager::StartThread"); }
  void StopThread() { placeholder::Record("CRecSchemeManager::StopThread"); }
  void OnStopRecord(RecSchemeInfo* /*scheme*/, const char* /*name*/, int /*slotLength*/) {
    placeholder::Record("CRecSchemeManager::OnStopRecord");
  }
};

class CRecFileManager {
 public:
  explicit CRecFileManager(CMsgTarget* /*notify*/) { placeholder::Record("CRecFileManager::CRecFileManager"); }
  void StartThread() { placeholder::Record("CRecFileManager::StartThread"); }
  void StopThread() { placeholder::Record("CRecFileManager::StopThread"); }
};

class CRemoteReplayMgr {
 public:
  void StopAll() { placeholder::Record("CRemoteReplayMgr::StopAll"); }
};


// The relay-platform SDK and the relay-server login thread.
#include "platform/VssLogins.h"
#include "sdk/relk/Relk.h"
