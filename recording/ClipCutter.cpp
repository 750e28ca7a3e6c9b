#include "recording/ClipCutter.h"

#include <cstdio>
#include <vector>

#include "recording/AviIo.h"
#include "recording/CReadAviFile.h"
#include "recording/CWriteAviFile.h"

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
  std::vector<unsigned char> buffer(avi::kMaxChunkBytes);
  for (int second = reader.GetCurSecond(); second >= 0 && second <= range.end; second = reader.GetCurSecond()) {
    int isVideo = 0, isKey = 0;
    const int len = reader.ReadFrame(buffer.data(), &isVideo, &isKey, int(buffer.size()));
    if (len <= 0) break;
    if (isVideo) writer.WriteVideoFrame(isKey, buffer.data(), len);
    else writer.WriteAudioFrame(buffer.data(), len);
  }
  writer.Stop();
  return Result::Done;
}

}  // namespace clipcut
