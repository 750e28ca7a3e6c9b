/*
 * Keeps the member lists of the record strategies in step with g_lstDevInfo. Each change edits the
 * DevInfo copies inside the strategies under g_csDevInfo, and calls WriteStrategies only when
 * something really changed, so an idle call costs no file write.
 */
#include "devices/StrategyMembers.h"

#include <algorithm>
#include <mutex>

#include "core/GlobalLists.h"
#include "core/Log.h"
#include "core/RecInfoFile.h"
#include "sys/TextCodec.h"

namespace {

bool Listed(const DevInfo& member) {
  return std::any_of(g_lstDevInfo.begin(), g_lstDevInfo.end(),
                     [&](const DevInfo& d) { return IsSameDevice(d, member); });
}

}  // namespace

void WriteStrategies(const char* why) {
  // The other two functions call this while already holding g_csDevInfo, so the mutex has to stay
  // recursive.
  std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
  if (!SaveRecInfo()) WriteLog(-2, "Devices: the record strategies could not be written after %s", why);
}

void ForgetDeletedStrategyMembers() {
  std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
  size_t gone = 0;
  for (RecSchemeInfo* scheme : g_lstRecSchemeInfo) {
    const size_t before = scheme->lstDevInfo.size();
    // Listed scans the global list, so the deleted device must have left g_lstDevInfo before this
    // runs.
    scheme->lstDevInfo.remove_if([](const DevInfo& m) { return !Listed(m); });
    gone += before - scheme->lstDevInfo.size();
  }
  if (gone) WriteStrategies("a delete");
}

void RenameStrategyMembers(const char* devId, const char* oldName, const char* newName) {
  if (!devId || !oldName || !newName) return;
  std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
  // A probe for IsSameDevice: id and old name are filled in, the other fields stay zero.
  DevInfo before = MakeZeroDevInfo();
  kavo::CopyField(before.DevId, devId);
  kavo::CopyField(before.DevName, oldName);
  bool renamed = false;
  for (RecSchemeInfo* scheme : g_lstRecSchemeInfo)
    for (DevInfo& m : scheme->lstDevInfo)
      if (IsSameDevice(m, before)) {
        kavo::CopyField(m.DevName, newName);
        renamed = true;
      }
  if (renamed) WriteStrategies("a rename");
}
