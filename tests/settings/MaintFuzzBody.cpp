/*
 * Feeds one arbitrary input to the version and storage reply readers in turn, and traps if the
 * storage reader hands back more than kStorageCount entries.
 */
#include "tests/settings/MaintFuzzBody.h"

#include <string>
#include <vector>

#include "settings/MaintReplies.h"

namespace maint_fuzz {

int RepliesOne(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string version;
  maint::ParseVersionReply(text, &version);
  maint::IsHaldenVersion(version);
  std::vector<maint::StorageInfo> storages;
  maint::ParseStorageReply(text, &storages);
  if (storages.size() > size_t(maint::kStorageCount)) __builtin_trap();
  return 0;
}

}  // namespace maint_fuzz
