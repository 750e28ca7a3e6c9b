#include "recording/ClipCutter.h"

#include <cstdio>
#include <vector>

#include "sdk/avi/AviIo.h"
#include "sdk/avi/CReadAviFile.h"
#include "sdk/avi/CWriteAviFile.h"

namespace clipcut {

std::string LengthText(int seconds) {
  if (seconds < 0) seconds = 0;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
  return buf;
}

Range ClampRange(int startSecond, int endSecond, int length) {
  Range r{startSecond, endSecond};
  if (r.start >= length) r.start = length - 1;
  if (r.end > length) r.end = length;
  return r;
}

std::string ClipName(const std::tm& t) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "crop_%d%02d%02d_%02d%02d%02d.avi", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec);
  return buf;
}

std::string ClipPath(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

namespace {

// Copies the chunks of the range from where the reader stands: Done,
// SourceRefused when the source broke off before the range ended,
// ClipRefused when a chunk could not be written.
Result CopyChunks(CReadAviFile& reader, CWriteAviFile& writer, int lastSecond, int& videoFrames) {
  std::vector<unsigned char> buffer(avi::kMaxChunkBytes);
  for (int second = reader.GetCurSecond(); second >= 0 && second <= lastSecond; second = reader.GetCurSecond()) {
    int isVideo = 0, isKey = 0;
    const int len = reader.ReadFrame(buffer.data(), &isVideo, &isKey, int(buffer.size()));
    if (len == -2) return Result::Done;  // the end of the source's data
    if (len <= 0) return Result::SourceRefused;
    if (isVideo) {
      const int r = writer.WriteVideoFrame(isKey, buffer.data(), len);
      // Only frames before the first key frame may be left out.
      if (r != 0 && (isKey || videoFrames > 0)) return Result::ClipRefused;
      if (r == 0) ++videoFrames;
    } else if (writer.WriteAudioFrame(buffer.data(), len) != 0) {
      return Result::ClipRefused;
    }
  }
  return Result::Done;
}

}  // namespace

Result CutClip(const std::string& source, Range range, const std::string& clipPath) {
  CReadAviFile reader;
  if (range.empty() || range.start < 0 || !reader.Open(source)) return Result::SourceRefused;
  AVI_VIDEO_DESC video{};
  AVI_AUDIO_DESC audio{};
  reader.GetVideoHeader(&video);
  reader.GetAudioHeader(&audio);
  if (reader.SeekToSecond(range.start) != 0) return Result::SourceRefused;

  CWriteAviFile writer;
  if (writer.SetFileName(clipPath) != 0) return Result::ClipRefused;
  writer.SetMediaParam(reader.GetMediaType() == 17 ? 1 : 0, &audio, &video);
  writer.UseDescribedRate(true);
  if (writer.Start() != 1) {
    avi::RemoveFile(clipPath);
    return Result::ClipRefused;
  }
  // A clip is whole or it is not left behind: a partial one (a full disk, a
  // damaged source) would pass for the range the operator asked for.
  int videoFrames = 0;
  Result result = CopyChunks(reader, writer, range.end, videoFrames);
  if (writer.Stop() != 1) result = Result::ClipRefused;
  if (result == Result::Done && videoFrames == 0) result = Result::SourceRefused;
  if (result != Result::Done) avi::RemoveFile(clipPath);
  return result;
}

}  // namespace clipcut
