#pragma once
// The largest block FFmpeg may allocate in this process. Its RTSP client
// allocates a reply's whole body (an SDP) from the Content-Length a server
// sends before reading it, so a hostile server could make it hold hundreds
// of megabytes; the bound refuses such a reply at once. It stays above what
// real media needs: a decoded 4K picture, the sample tables of a day-long MP4.
#include <cstddef>

namespace kavo {

constexpr size_t kMaxFfmpegBlock = size_t(64) << 20;

// Sets the bound once per process; later calls do nothing.
void LimitFfmpegBlocks();

}  // namespace kavo
