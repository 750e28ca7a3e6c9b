// Fuzz entry for what a relay peer's recordings answers carry: the file list
// text of a search and the parameter blocks of a replay start or of a day's
// stream. First byte: 0
// a list text (not terminated), else a video block then an audio block.
// Rows stay within their fields and a block is taken only within its size.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <QByteArray>
#include <QString>

#include "playback/PlatformPlayback.h"
#include "playback/PlatformRecSearch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const char* text = reinterpret_cast<const char*>(data + 1);
  const size_t n = size - 1;
  if (data[0] == 0) {
    std::vector<_REC_FILE_INFO> rows;
    platformrec::ParseRecFileList(text, &rows, n);
    for (const _REC_FILE_INFO& r : rows)
      if (r.FilePath.size() > platformrec::kMaxFilePath || r.FileLength.size() > platformrec::kMaxFileLength)
        std::abort();
    if (rows.size() > n) std::abort();
    return 0;
  }
  _VIDEO_PARAM video{};
  _AUDIO_PARAM audio{};
  std::memcpy(&video, text, std::min(n, sizeof video));
  if (n > sizeof video) std::memcpy(&audio, text + sizeof video, std::min(n - sizeof video, sizeof audio));
  QString v, a;
  const bool took = platformrec::RepackVideo(video, &v);
  if (took && !v.isEmpty() && QByteArray::fromBase64(v.toLatin1()).size() != sizeof video) std::abort();
  if (!took && video.nPrivLen >= 0 && video.nPrivLen <= 256) std::abort();
  platformrec::RepackAudio(audio, &a);
  if (!a.isEmpty() && QByteArray::fromBase64(a.toLatin1()).size() != sizeof audio) std::abort();
  // The same blocks announced again by a day's stream never restart its window.
  if (platformrec::StreamParamsChanged(video, audio, video, audio)) std::abort();
  return 0;
}
