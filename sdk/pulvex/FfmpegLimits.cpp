/*
 * Caps the size of any single FFmpeg allocation, once for the whole process.
 */
#include "sdk/pulvex/FfmpegLimits.h"

extern "C" {
#include <libavutil/mem.h>
}

#include <mutex>

namespace kavo {

void LimitFfmpegBlocks() {
  static std::once_flag once;
  std::call_once(once, [] { av_max_alloc(kMaxFfmpegBlock); });
}

}  // namespace kavo
