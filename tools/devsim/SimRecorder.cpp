/*
 * Serves a folder of AVI and MP4 files as a recorder's storage. The constructor takes one sorted
 * snapshot of the file names, and later calls work from it without changing it, so files added
 * afterwards do not show up. Requests that name a device path go through LocalPath, which yields a
 * host path for listed names alone. File contents and lengths are read anew on each call, with
 * libavformat opening the containers when frames or durations are needed.
 */
#include "tools/devsim/SimRecorder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
}

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxFiles = 10000;
constexpr int kFilesPerPage = 20;
// Frames stops reading at this count; at 25 frames a second it is 800 seconds of video.
constexpr size_t kMaxFrames = 20000;
constexpr size_t kMaxServedBytes = 256u * 1024 * 1024;

bool IsRecording(const fs::path& p) {
  const std::string ext = p.extension().string();
  // Matches all-lower or all-upper case; a mixed ".Mp4" is not listed.
  return ext == ".avi" || ext == ".mp4" || ext == ".AVI" || ext == ".MP4";
}

// Closes the container on every return path; avformat_close_input accepts a context that was never
// opened.
struct Input {
  AVFormatContext* ctx = nullptr;
  ~Input() { avformat_close_input(&ctx); }
};

// The bitstream filter that gives Annex B access units of a stream stored
// the MP4 way (length-prefixed with its parameter sets in extradata).
const AVBitStreamFilter* AnnexBFilter(const AVCodecParameters* par) {
  // The MP4-style configuration record starts with version byte 1, while Annex B extradata starts
  // with the zeros of a start code.
  const bool lengthPrefixed = par->extradata_size > 0 && par->extradata[0] == 1;
  if (!lengthPrefixed) return nullptr;
  if (par->codec_id == AV_CODEC_ID_H264) return av_bsf_get_by_name("h264_mp4toannexb");
  if (par->codec_id == AV_CODEC_ID_HEVC) return av_bsf_get_by_name("hevc_mp4toannexb");
  return nullptr;
}

}  // namespace

CSimRecorder::CSimRecorder(std::string folder) : m_folder(std::move(folder)) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(m_folder, ec)) {
    // The limit applies before sorting, so in a larger folder the directory's own order decides
    // which names are kept.
    if (m_files.size() >= kMaxFiles) break;
    if (entry.is_regular_file(ec) && IsRecording(entry.path())) m_files.push_back(entry.path().filename().string());
  }
  // LocalPath needs this order for its binary search, and it also defines which file is the first.
  std::sort(m_files.begin(), m_files.end());
}

std::string CSimRecorder::FileListText(const std::string& page) const {
  // Pages count from 0, and negative or non-numeric text means page 0. Page 2 lists indices 40 to
  // 59.
  const int n = std::max(0, std::atoi(page.c_str()));
  std::string text = "<RESPONSE_PARAM FileCount=\"" + std::to_string(m_files.size()) + "\">";
  for (size_t i = static_cast<size_t>(n) * kFilesPerPage; i < m_files.size() && i < (n + 1u) * kFilesPerPage; ++i) {
    std::error_code ec;
    const auto size = fs::file_size(fs::path(m_folder) / m_files[i], ec);
    text += "<RECORD_FILE FilePath=\"" + std::string(kDevicePrefix) + m_files[i] + "\" FileLength=\"" +
            std::to_string(ec ? 0 : size) + "\" />";
  }
  return text + "</RESPONSE_PARAM>";
}

std::string CSimRecorder::LocalPath(const std::string& devicePath) const {
  const std::string prefix = kDevicePrefix;
  // An empty path stands for the first file. With no files the name stays empty and the search
  // below fails.
  std::string name = devicePath.empty() && !m_files.empty() ? m_files.front() : std::string();
  if (name.empty() && devicePath.compare(0, prefix.size(), prefix) == 0) name = devicePath.substr(prefix.size());
  // Only a listed name: no other path of the host is ever served.
  if (!std::binary_search(m_files.begin(), m_files.end(), name)) return std::string();
  return (fs::path(m_folder) / name).string();
}

bool CSimRecorder::FileContent(const std::string& devicePath, std::string& content) const {
  const std::string path = LocalPath(devicePath);
  if (path.empty()) return false;
  std::error_code ec;
  if (fs::file_size(path, ec) > kMaxServedBytes || ec) return false;
  std::ifstream in(path, std::ios::binary);
  content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // Reading through buffer iterators leaves the stream's flags alone, so this reports whether the
  // file could be opened.
  return static_cast<bool>(in) || in.eof();
}

// Copies the packets of the best video stream into a temporary MP4 without re-encoding, then reads
// that file back into memory. Each failure ends in an empty string.
std::string CSimRecorder::RecordingBetween(long long fromSecond, long long toSecond) const {
  const std::string path = LocalPath("");
  if (path.empty() || toSecond <= fromSecond) return std::string();
  const double seconds = static_cast<double>(toSecond - fromSecond);
  Input in;
  if (avformat_open_input(&in.ctx, path.c_str(), nullptr, nullptr) < 0) return std::string();
  in.ctx->flags |= AVFMT_FLAG_GENPTS;  // AVI stores no presentation stamps; MP4 needs them
  if (avformat_find_stream_info(in.ctx, nullptr) < 0) return std::string();
  const int video = av_find_best_stream(in.ctx, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (video < 0) return std::string();
  const std::string outPath = (fs::temp_directory_path() / ("devsim-" + std::to_string(::getpid()) + "-" +
                                                            std::to_string(reinterpret_cast<uintptr_t>(this)) + ".mp4"))
                                  .string();
  AVFormatContext* out = nullptr;
  if (avformat_alloc_output_context2(&out, nullptr, "mp4", outPath.c_str()) < 0) return std::string();
  AVStream* os = avformat_new_stream(out, nullptr);
  AVStream* is = in.ctx->streams[video];
  bool ok = os && avcodec_parameters_copy(os->codecpar, is->codecpar) >= 0;
  if (ok) {
    // Lets the MP4 muxer choose its own tag; one taken from an AVI may be refused when the header
    // is written.
    os->codecpar->codec_tag = 0;
    os->time_base = is->time_base;
    ok = avio_open(&out->pb, outPath.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(out, nullptr) >= 0;
  }
  AVPacket* pkt = av_packet_alloc();
  int64_t firstDts = AV_NOPTS_VALUE;
  while (ok && av_read_frame(in.ctx, pkt) >= 0) {
    if (pkt->stream_index == video) {
      // Time is measured from the first packet, because a stream need not start at zero.
      if (firstDts == AV_NOPTS_VALUE) firstDts = pkt->dts != AV_NOPTS_VALUE ? pkt->dts : 0;
      const int64_t pts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
      // With a 1/90000 time base, 30 seconds end at the first packet 2700000 ticks or more past
      // firstDts.
      if (pts != AV_NOPTS_VALUE && (pts - firstDts) * av_q2d(is->time_base) >= seconds) {
        av_packet_unref(pkt);
        break;
      }
      // The output has a single stream, whatever index the video had in the source.
      pkt->stream_index = 0;
      if (pkt->pts == AV_NOPTS_VALUE) pkt->pts = pkt->dts;
      // Writing the header may have changed os->time_base, so the stamps must be converted even
      // though it was set to the input's.
      av_packet_rescale_ts(pkt, is->time_base, os->time_base);
      pkt->pos = -1;
      ok = av_interleaved_write_frame(out, pkt) >= 0;
    }
    // A written packet has already given up its data, so this matters for packets of other
    // streams, which would leak without it.
    av_packet_unref(pkt);
  }
  av_packet_free(&pkt);
  // The trailer writes the index an MP4 needs to be readable, and it may only follow a header that
  // succeeded.
  if (ok) ok = av_write_trailer(out) >= 0;
  // Closing flushes buffered bytes to disk, so it must come before the file is read back.
  if (out->pb) avio_closep(&out->pb);
  avformat_free_context(out);
  std::string bytes;
  if (ok) {
    std::ifstream f(outPath, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  std::error_code ec;
  fs::remove(outPath, ec);
  return bytes;
}

std::string CSimRecorder::DayMap() const {
  std::string map(1440, 'C');
  for (const std::string& name : m_files) {
    // Names that do not start with six digits have no start time and mark nothing.
    if (name.size() < 6 || !std::all_of(name.begin(), name.begin() + 6, [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    const int start = std::stoi(name.substr(0, 2)) * 3600 + std::stoi(name.substr(2, 2)) * 60 +
                      std::stoi(name.substr(4, 2));
    Input in;
    double seconds = 0;
    if (avformat_open_input(&in.ctx, (fs::path(m_folder) / name).c_str(), nullptr, nullptr) >= 0 &&
        avformat_find_stream_info(in.ctx, nullptr) >= 0 && in.ctx->duration > 0)
      seconds = static_cast<double>(in.ctx->duration) / AV_TIME_BASE;
    // "080030.avi" lasting 90 seconds starts at second 28830 and marks minutes 480 and 481. Taking
    // off one second keeps a file that ends exactly on a minute from marking the next, and the
    // minimum of 1 lets a file of unknown length mark its starting minute.
    const int first = start / 60, last = static_cast<int>((start + std::max(1.0, seconds) - 1) / 60);
    // The map covers one day, so whatever runs past midnight is cut off.
    for (int m = first; m <= last && m < 1440; ++m) map[m] = 'A';
  }
  return map;
}

// The result is never null; a failure to open or set up the file gives an empty vector.
std::shared_ptr<const std::vector<SimFrame>> CSimRecorder::Frames(const std::string& devicePath) const {
  auto frames = std::make_shared<std::vector<SimFrame>>();
  const std::string path = LocalPath(devicePath);
  Input in;
  if (path.empty() || avformat_open_input(&in.ctx, path.c_str(), nullptr, nullptr) < 0) return frames;
  if (avformat_find_stream_info(in.ctx, nullptr) < 0) return frames;
  const int video = av_find_best_stream(in.ctx, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (video < 0) return frames;
  AVStream* is = in.ctx->streams[video];
  AVBSFContext* bsf = nullptr;
  if (const AVBitStreamFilter* f = AnnexBFilter(is->codecpar)) {
    if (av_bsf_alloc(f, &bsf) < 0 || avcodec_parameters_copy(bsf->par_in, is->codecpar) < 0 ||
        (bsf->time_base_in = is->time_base, av_bsf_init(bsf)) < 0) {
      av_bsf_free(&bsf);
      return frames;
    }
  }
  AVPacket* pkt = av_packet_alloc();
  int64_t first = AV_NOPTS_VALUE;
  auto take = [&](AVPacket* p) {
    // Decode time is preferred because packets arrive in that order; presentation times can jump
    // back where there are B-frames.
    const int64_t ts = p->dts != AV_NOPTS_VALUE ? p->dts : p->pts;
    if (first == AV_NOPTS_VALUE) first = ts != AV_NOPTS_VALUE ? ts : 0;
    const double ms = ts == AV_NOPTS_VALUE ? 0.0 : (ts - first) * av_q2d(is->time_base) * 1000.0;
    frames->push_back(SimFrame{std::string(reinterpret_cast<const char*>(p->data), static_cast<size_t>(p->size)),
                               static_cast<uint64_t>(std::max(0.0, ms)), (p->flags & AV_PKT_FLAG_KEY) != 0});
  };
  while (frames->size() < kMaxFrames && av_read_frame(in.ctx, pkt) >= 0) {
    if (pkt->stream_index != video) {
      av_packet_unref(pkt);
      continue;
    }
    // Without a filter the packets are taken just as the container stores them.
    if (!bsf) {
      take(pkt);
      av_packet_unref(pkt);
      continue;
    }
    // A successful send takes over the packet's data, so pkt can be reused for the output. The
    // inner loop empties the filter before the next send.
    if (av_bsf_send_packet(bsf, pkt) < 0) break;
    while (av_bsf_receive_packet(bsf, pkt) >= 0) {
      take(pkt);
      av_packet_unref(pkt);
    }
  }
  av_packet_free(&pkt);
  av_bsf_free(&bsf);
  return frames;
}
