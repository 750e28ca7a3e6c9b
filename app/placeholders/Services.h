#pragma once
// The threads and services of other subsystems that the main window
// creates, starts and stops: the recording threads and the relay SDK.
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
