#pragma once
// What the device maintenance page shows of a device's storage reply.
#include <QString>

#include "settings/MaintReplies.h"

namespace maint {

// What a storage panel shows.
struct StorageView {
  QString total, used, free, percent;
  bool formatEnabled = false, unmountEnabled = false;
};
StorageView ViewOf(const StorageInfo& info);
// The labels before any reply: "<label> :".
StorageView EmptyView();

// "%s(%d%%)": a progress status.
QString ProgressText(unsigned stringId, long percent);

}  // namespace maint
