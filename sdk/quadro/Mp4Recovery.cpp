#include "sdk/quadro/Mp4Recovery.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <sys/stat.h>

#include <cstdio>
#include <vector>

#include "sdk/pulvex/FfmpegLog.h"
#include "sys/SysLog.h"

namespace quadro {
namespace {

bool EndsWith(const std::string& s, const std::string& suffix) {
  return s.size() > suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

int64_t SizeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? int64_t(st.st_size) : -1;
}

struct Remux {
  AVFormatContext* in = nullptr;
  AVFormatContext* out = nullptr;
  ~Remux() {
    if (in) avformat_close_input(&in);
    if (out) {
      if (out->pb) avio_closep(&out->pb);
      avformat_free_context(out);
    }
  }
};

constexpr long kUnreadable = -2;

// Copies the packets of `from` into a plain MP4 at `to`; the number of
// packets copied, -1 when the output could not be written, kUnreadable
// when `from` is no MP4 file that can be read.
long CopyPackets(const std::string& from, const std::string& to) {
  Remux r;
  if (avformat_open_input(&r.in, from.c_str(), nullptr, nullptr) < 0) return kUnreadable;
  if (avformat_find_stream_info(r.in, nullptr) < 0) return kUnreadable;
  if (avformat_alloc_output_context2(&r.out, nullptr, "mp4", to.c_str()) < 0 || !r.out) return -1;
  std::vector<int> map(r.in->nb_streams, -1);
  for (unsigned i = 0; i < r.in->nb_streams; ++i) {
    const AVCodecParameters* par = r.in->streams[i]->codecpar;
    if (par->codec_type != AVMEDIA_TYPE_VIDEO && par->codec_type != AVMEDIA_TYPE_AUDIO) continue;
    AVStream* st = avformat_new_stream(r.out, nullptr);
    if (!st || avcodec_parameters_copy(st->codecpar, par) < 0) return -1;
    st->codecpar->codec_tag = 0;
    st->time_base = r.in->streams[i]->time_base;
    map[i] = st->index;
  }
  if (r.out->nb_streams == 0) return 0;
  if (avio_open(&r.out->pb, to.c_str(), AVIO_FLAG_WRITE) < 0) return -1;
  if (avformat_write_header(r.out, nullptr) < 0) return -1;
  AVPacket* pkt = av_packet_alloc();
  long copied = 0;
  std::vector<int64_t> lastDts(r.out->nb_streams, INT64_MIN);
  // The torn end of the last fragment ends the read.
  while (pkt && av_read_frame(r.in, pkt) >= 0) {
    const int out = pkt->stream_index < int(map.size()) ? map[size_t(pkt->stream_index)] : -1;
    if (out >= 0 && pkt->size > 0) {
      av_packet_rescale_ts(pkt, r.in->streams[pkt->stream_index]->time_base, r.out->streams[out]->time_base);
      pkt->stream_index = out;
      pkt->pos = -1;
      if (pkt->dts == AV_NOPTS_VALUE || pkt->dts > lastDts[size_t(out)]) {
        lastDts[size_t(out)] = pkt->dts;
        // A copy the disk refused is no copy: the temporary file stays whole.
        if (av_interleaved_write_frame(r.out, pkt) < 0) {
          copied = -1;
          break;
        }
        ++copied;
      }
    }
    av_packet_unref(pkt);
  }
  av_packet_free(&pkt);
  if (copied < 0 || av_write_trailer(r.out) < 0) return -1;
  // The last bytes reach the disk at the close: a close that failed left
  // the copy without its end.
  avio_flush(r.out->pb);
  if (r.out->pb->error < 0 || avio_closep(&r.out->pb) < 0) return -1;
  return copied;
}

// Copies the whole fragments of `from` into a plain MP4 that takes the
// place of `final` (which may be `from` itself).
Mp4Recovery CopyIntoPlainFile(const std::string& from, const std::string& final) {
  kavo::InstallFfmpegLog();  // what FFmpeg says of a torn file goes into our log
  const std::string part = final + ".part";
  const long copied = CopyPackets(from, part);
  if (copied <= 0) {
    std::remove(part.c_str());
    if (copied == -1) return Mp4Recovery::kFailed;
    // A temporary file that holds not one frame (a stop or a kill within
    // the first seconds) is nothing to keep: it goes, rather than being
    // met as unusable at every start.
    if (from != final && (copied == 0 || SizeOf(from) == 0) && std::remove(from.c_str()) == 0)
      return Mp4Recovery::kRemoved;
    return Mp4Recovery::kUnusable;
  }
  if (std::rename(part.c_str(), final.c_str()) != 0) {
    std::remove(part.c_str());
    return Mp4Recovery::kFailed;
  }
  if (from != final) std::remove(from.c_str());
  kavo::SysLog(4, "Quadro: an unfinished record file was finished with %ld frames", copied);
  return Mp4Recovery::kFinished;
}

}  // namespace

Mp4Recovery FinishTmpFile(const std::string& utf8Path) {
  if (!EndsWith(utf8Path, ".mp4.tmp")) return Mp4Recovery::kNotNeeded;
  const std::string final = utf8Path.substr(0, utf8Path.size() - 4);
  if (Exists(final)) return Mp4Recovery::kFailed;
  return CopyIntoPlainFile(utf8Path, final);
}

Mp4Recovery FinishCutFile(const std::string& utf8Path) {
  if (!EndsWith(utf8Path, ".mp4.tmp")) return Mp4Recovery::kNotNeeded;
  if (Exists(utf8Path)) return FinishTmpFile(utf8Path);
  const std::string final = utf8Path.substr(0, utf8Path.size() - 4);
  return Exists(final) ? CopyIntoPlainFile(final, final) : Mp4Recovery::kNotNeeded;
}

}  // namespace quadro
