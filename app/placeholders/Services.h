#pragma once
// Placeholders for the threads and services of later subsystems that the
// main window creates, starts and stops: peer replays and the relay SDK.
// The recording threads are the real ones.
#include <QObject>

#include <string>

#include "app/placeholders/PlaceholderLog.h"
#include "core/Records.h"
#include "recording/CRecFileManager.h"
#include "recording/CRecSchemeManager.h"
#include "sys/MsgTarget.h"

class QEvent;

// The relay-platform SDK and the relay-server login thread.
#include "platform/VssLogins.h"
#include "sdk/relk/Relk.h"
