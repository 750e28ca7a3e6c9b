/*
 * Makes real encoded video and audio in memory for the tests and inspects finished media files
 * with outside programs. The encoders share one path: a synthetic picture or tone goes into an
 * FFmpeg context, and Encode and Drain copy the resulting packets into an EncodedStream, with a
 * null frame at the end to flush what the encoder still holds. The checkers build shell commands,
 * pass them through Run and parse the printed text, so they judge a file by what independent
 * readers see. WriteAviRecording joins encoded streams to the AVI writer. Setup failures in the
 * encoders throw through Fail, while unreadable files mostly come back as empty or sentinel
 * results.
 */
#include "tests/recording-files/MediaSamples.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include <sys/wait.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "sdk/avi/CWriteAviFile.h"

// libx265 keeps a few encoder allocations until the process ends; they are
// not ours to find under LeakSanitizer.
extern "C" const char* __lsan_default_suppressions() { return "leak:libx265.so\n"; }

namespace rectest {
namespace {

// FFmpeg's free functions take the address of a pointer and null it; here that is the local
// parameter, as unique_ptr has already given the pointer up.
struct CodecCtxDeleter {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};

// Never returns, so callers go on without an else branch after a failed check.
void Fail(const std::string& what) { throw std::runtime_error("test media: " + what); }

// Takes packets until the encoder has none ready, which is the normal state between frames as well
// as after the flush. One input frame may therefore add no packets, one or several.
void Drain(AVCodecContext* ctx, AVPacket* pkt, EncodedStream& out, AVRational tb) {
  while (avcodec_receive_packet(ctx, pkt) == 0) {
    EncodedFrame f;
    // Copied, because the unref below releases the packet's buffer.
    f.data.assign(pkt->data, pkt->data + pkt->size);
    f.key = (pkt->flags & AV_PKT_FLAG_KEY) != 0;
    // Ticks of tb become milliseconds: with a time base of 1/25, pts 3 gives 120.
    f.ptsMs = av_rescale_q(pkt->pts, tb, AVRational{1, 1000});
    out.frames.push_back(std::move(f));
    av_packet_unref(pkt);
  }
}

// A null frame starts the flush: the encoder hands over what it still holds and accepts no more
// frames afterwards, so it must come last.
void Encode(AVCodecContext* ctx, AVFrame* frame, AVPacket* pkt, EncodedStream& out) {
  if (avcodec_send_frame(ctx, frame) < 0) Fail("send_frame");
  Drain(ctx, pkt, out, ctx->time_base);
}

// Draws a gradient that shifts with i, so consecutive pictures differ. Sums wrap at 256: x 200, y
// 100, i 10 makes 330, stored as 74. Rows are stepped by linesize, which may be larger than the
// width because of padding.
void FillPicture(AVFrame* f, int i) {
  for (int y = 0; y < f->height; ++y)
    for (int x = 0; x < f->width; ++x) f->data[0][y * f->linesize[0] + x] = uint8_t(x + y + i * 3);
  // In YUV 4:2:0 the two colour planes have half the width and half the height.
  for (int y = 0; y < f->height / 2; ++y)
    for (int x = 0; x < f->width / 2; ++x) {
      f->data[1][y * f->linesize[1] + x] = uint8_t(128 + y + i * 2);
      f->data[2][y * f->linesize[2] + x] = uint8_t(64 + x + i * 5);
    }
}

}  // namespace

EncodedStream EncodeVideo(const std::string& encoder, int width, int height, int fps, int count, int gop,
                          bool globalHeader, const std::string& x265Extra) {
  // This level is global to the process, not only to this encoder.
  av_log_set_level(AV_LOG_ERROR);
  const AVCodec* codec = avcodec_find_encoder_by_name(encoder.c_str());
  if (!codec) Fail("no encoder " + encoder);
  std::unique_ptr<AVCodecContext, CodecCtxDeleter> ctx(avcodec_alloc_context3(codec));
  ctx->width = width;
  ctx->height = height;
  ctx->time_base = AVRational{1, fps};
  ctx->framerate = AVRational{fps, 1};
  ctx->pix_fmt = AV_PIX_FMT_YUV420P;
  // Equal maximum and minimum distances, with scene-cut detection off below for x264 and x265, put
  // key frames at fixed places: a gop of 25 over 100 frames gives 0, 25, 50 and 75.
  ctx->gop_size = gop;
  ctx->keyint_min = gop;
  // Without B-frames, packets leave in display order and their times only rise.
  ctx->max_b_frames = 0;
  ctx->bit_rate = 400000;
  ctx->thread_count = 1;
  // Must be set before avcodec_open2, which fills the extradata copied further down.
  if (globalHeader) ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (encoder == "libx264") {
    av_opt_set(ctx->priv_data, "preset", "ultrafast", 0);
    av_opt_set(ctx->priv_data, "tune", "zerolatency", 0);
    av_opt_set(ctx->priv_data, "x264-params", "scenecut=0", 0);
  } else if (encoder == "libx265") {
    av_opt_set(ctx->priv_data, "preset", "ultrafast", 0);
    av_opt_set(ctx->priv_data, "tune", "zerolatency", 0);
    // With repeat-headers the parameter sets also travel in the stream at key frames. The extra
    // parameters stand last because a later value replaces an earlier one; encoders other than
    // libx265 ignore them.
    const std::string params = "keyint=" + std::to_string(gop) + ":min-keyint=" + std::to_string(gop) +
                               ":scenecut=0:open-gop=0:repeat-headers=1:log-level=error" +
                               (x265Extra.empty() ? "" : ":" + x265Extra);
    av_opt_set(ctx->priv_data, "x265-params", params.c_str(), 0);
  }
  if (avcodec_open2(ctx.get(), codec, nullptr) < 0) Fail("open " + encoder);
  EncodedStream out;
  out.width = width;
  out.height = height;
  out.fps = fps;
  if (ctx->extradata_size > 0) out.extradata.assign(ctx->extradata, ctx->extradata + ctx->extradata_size);
  std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
  std::unique_ptr<AVPacket, PacketDeleter> pkt(av_packet_alloc());
  frame->format = ctx->pix_fmt;
  frame->width = width;
  frame->height = height;
  if (av_frame_get_buffer(frame.get(), 0) < 0) Fail("frame buffer");
  for (int i = 0; i < count; ++i) {
    // The encoder may still hold a reference to the previous picture's buffer; this gives the
    // frame its own copy before it is drawn over.
    if (av_frame_make_writable(frame.get()) < 0) Fail("writable");
    FillPicture(frame.get(), i);
    // Counts in time base units, 1/fps of a second each.
    frame->pts = i;
    Encode(ctx.get(), frame.get(), pkt.get(), out);
  }
  Encode(ctx.get(), nullptr, pkt.get(), out);
  return out;
}

// Produces whole frames only, so the length rounds up: 100 ms in 40 ms frames gives three frames,
// or 120 ms. frameMs must be above zero for the loop to advance. Width, height and fps stay 0 in
// the result.
EncodedStream EncodeG711(int totalMs, int frameMs, bool alaw) {
  const AVCodec* codec = avcodec_find_encoder(alaw ? AV_CODEC_ID_PCM_ALAW : AV_CODEC_ID_PCM_MULAW);
  if (!codec) Fail("no G.711 encoder");
  std::unique_ptr<AVCodecContext, CodecCtxDeleter> ctx(avcodec_alloc_context3(codec));
  ctx->sample_rate = 8000;
  ctx->sample_fmt = AV_SAMPLE_FMT_S16;
  av_channel_layout_default(&ctx->ch_layout, 1);
  ctx->time_base = AVRational{1, 8000};
  if (avcodec_open2(ctx.get(), codec, nullptr) < 0) Fail("open G.711");
  EncodedStream out;
  std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
  std::unique_ptr<AVPacket, PacketDeleter> pkt(av_packet_alloc());
  // 8 samples per millisecond at 8 kHz: 40 ms is 320 samples, which G.711 codes as 320 bytes.
  const int samples = 8 * frameMs;
  int64_t n = 0;
  for (int ms = 0; ms < totalMs; ms += frameMs) {
    // The unref also resets the format fields, so they are set anew before each buffer is
    // allocated.
    av_frame_unref(frame.get());
    frame->format = AV_SAMPLE_FMT_S16;
    frame->nb_samples = samples;
    frame->sample_rate = 8000;
    av_channel_layout_default(&frame->ch_layout, 1);
    if (av_frame_get_buffer(frame.get(), 0) < 0) Fail("audio buffer");
    auto* s = reinterpret_cast<int16_t*>(frame->data[0]);
    // n runs on across frames, which keeps the tone free of jumps at frame borders.
    for (int i = 0; i < samples; ++i, ++n) s[i] = int16_t(8000 * std::sin(2 * M_PI * 440 * double(n) / 8000));
    // n has already moved past this frame, so its start lies one frame back.
    frame->pts = n - samples;
    Encode(ctx.get(), frame.get(), pkt.get(), out);
  }
  Encode(ctx.get(), nullptr, pkt.get(), out);
  // Each G.711 frame decodes on its own.
  for (auto& f : out.frames) f.key = true;
  return out;
}

// The input rounds up to whole encoder frames: 4000 ms at 16 kHz is 64000 samples, and at 1024 per
// frame the loop sends 63. The encoder's priming puts the first packet before zero, at -1024
// samples or -64 ms, so callers must expect negative ptsMs.
EncodedStream EncodeAac(int totalMs, int sampleRate, int channels) {
  const AVCodec* codec = avcodec_find_encoder_by_name("aac");
  if (!codec) Fail("no AAC encoder");
  std::unique_ptr<AVCodecContext, CodecCtxDeleter> ctx(avcodec_alloc_context3(codec));
  ctx->sample_rate = sampleRate;
  ctx->sample_fmt = AV_SAMPLE_FMT_FLTP;
  av_channel_layout_default(&ctx->ch_layout, channels);
  ctx->bit_rate = 48000;
  ctx->time_base = AVRational{1, sampleRate};
  if (avcodec_open2(ctx.get(), codec, nullptr) < 0) Fail("open AAC");
  EncodedStream out;
  std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
  std::unique_ptr<AVPacket, PacketDeleter> pkt(av_packet_alloc());
  // Widened before multiplying, so that long durations at high rates do not overflow an int.
  const int64_t total = int64_t(totalMs) * sampleRate / 1000;
  // frame_size is known only once the encoder has been opened.
  for (int64_t n = 0; n < total; n += ctx->frame_size) {
    av_frame_unref(frame.get());
    frame->format = AV_SAMPLE_FMT_FLTP;
    frame->nb_samples = ctx->frame_size;
    frame->sample_rate = sampleRate;
    av_channel_layout_default(&frame->ch_layout, channels);
    if (av_frame_get_buffer(frame.get(), 0) < 0) Fail("AAC buffer");
    for (int c = 0; c < channels; ++c) {
      // Planar format: each channel has its own plane, and all of them get the same tone.
      auto* s = reinterpret_cast<float*>(frame->data[c]);
      for (int i = 0; i < ctx->frame_size; ++i)
        s[i] = 0.3f * float(std::sin(2 * M_PI * 440 * double(n + i) / sampleRate));
    }
    frame->pts = n;
    Encode(ctx.get(), frame.get(), pkt.get(), out);
  }
  Encode(ctx.get(), nullptr, pkt.get(), out);
  for (auto& f : out.frames) f.key = true;
  return out;
}

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string templ = std::string(base && *base ? base : "/tmp") + "/kavo-recfiles-XXXXXX";
  // mkdtemp replaces the X's in place, so it needs the string's own writable buffer, and m_path is
  // taken only afterwards.
  if (!mkdtemp(templ.data())) Fail("mkdtemp");
  m_path = templ;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code form keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(m_path, ec);
}

// The shell runs the command and only its standard output is collected; a caller that wants the
// error text adds 2>&1. A command the shell cannot find does not throw but shows as exit code 127.
// *status is -1 when the process did not exit normally, for example when a signal ended it.
std::string Run(const std::string& command, int* status) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) Fail("popen");
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  // Comes after reading to the end, since pclose waits for the command and closes the pipe.
  const int rc = pclose(p);
  if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

std::map<std::string, std::string> Probe(const std::string& file, const std::string& stream) {
  // Counting frames makes ffprobe decode the stream, so damaged pictures can bring out messages.
  // Those share the output through 2>&1, and lines without '=' gather under "error", a key that is
  // absent when there were none.
  const std::string cmd = "ffprobe -v error -count_frames -select_streams " + stream +
                          " -show_entries stream=codec_name,codec_tag_string,nb_read_frames,width,height"
                          ":format=duration -of default=nw=1 '" +
                          file + "' 2>&1";
  std::map<std::string, std::string> out;
  std::istringstream lines(Run(cmd));
  std::string line;
  while (std::getline(lines, line)) {
    const auto eq = line.find('=');
    if (eq == std::string::npos) out["error"] += line + "\n";
    else out[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return out;
}

double DiscoveredSeconds(const std::string& file) {
  // Debian's own python3, whose GStreamer bindings the system installs.
  const std::string script =
      "import sys, gi\n"
      "gi.require_version('Gst', '1.0'); gi.require_version('GstPbutils', '1.0')\n"
      "from gi.repository import Gst, GstPbutils\n"
      "Gst.init(None)\n"
      "info = GstPbutils.Discoverer.new(30 * Gst.SECOND).discover_uri(Gst.filename_to_uri(sys.argv[1]))\n"
      "print(info.get_duration() / Gst.SECOND)\n";
  int status = -1;
  // The script stands between the shell's double quotes, so it must keep to single quotes and
  // avoid characters the shell expands there, such as $.
  const std::string out = Run("/usr/bin/python3 -c \"" + script + "\" '" + file + "' 2>/dev/null", &status);
  return status == 0 && !out.empty() ? std::atof(out.c_str()) : -1;
}

namespace {

// One stream's entries as ffprobe reads them, frames counted.
std::map<std::string, std::string> StreamEntries(const std::string& file, const std::string& stream) {
  std::map<std::string, std::string> out;
  // Counts packets without decoding them. The duration is the stream's own, where Probe asks for
  // the container's. Error text is dropped, so an unreadable file gives an empty map.
  std::istringstream lines(Run("ffprobe -v error -count_packets -select_streams " + stream +
                               " -show_entries stream=nb_frames,nb_read_packets,duration,avg_frame_rate"
                               " -of default=nw=1 '" +
                               file + "' 2>/dev/null"));
  std::string line;
  while (std::getline(lines, line))
    if (const auto eq = line.find('='); eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 1);
  return out;
}

// Reads ffprobe's fractions: "30000/1001" gives about 29.97, a plain "25" gives 25, and "0/0"
// gives 0 instead of a division by zero.
double Rate(const std::string& fraction) {
  const auto slash = fraction.find('/');
  const double num = std::atof(fraction.c_str());
  const double den = slash == std::string::npos ? 1 : std::atof(fraction.c_str() + slash + 1);
  return den > 0 ? num / den : 0;
}

}  // namespace

std::string HeaderDisagreements(const std::string& file) {
  std::ostringstream says;
  const auto video = StreamEntries(file, "v:0");
  const double read = std::atof(video.count("nb_read_packets") ? video.at("nb_read_packets").c_str() : "0");
  const double rate = video.count("avg_frame_rate") ? Rate(video.at("avg_frame_rate")) : 0;
  // Every later comparison rests on the picture length, so without pictures or a rate this is the
  // whole answer. It also guards the division below.
  if (read < 1 || rate <= 0) return "no picture read";
  // The yardstick for the other lengths: 50 packets at 25 a second make 2 s.
  const double pictureSeconds = read / rate;
  if (video.count("nb_frames") && video.at("nb_frames") != "N/A" && std::atof(video.at("nb_frames").c_str()) != read)
    says << "the header counts " << video.at("nb_frames") << " pictures, the file holds " << read << "; ";
  const auto audio = StreamEntries(file, "a:0");
  // A file without sound, or with no stated sound length, passes this check.
  if (audio.count("duration") && audio.at("duration") != "N/A") {
    const double sound = std::atof(audio.at("duration").c_str());
    if (std::fabs(sound - pictureSeconds) > 0.5)
      says << "the sound lasts " << sound << " s, the picture " << pictureSeconds << " s; ";
  }
  const double probed = std::atof(
      Run("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + file + "'").c_str());
  // Allows half a second or 5 percent, whichever is more: 0.5 s for a 10 s file, 3 s for a 60 s
  // one.
  if (std::fabs(probed - pictureSeconds) > std::max(0.5, pictureSeconds * 0.05))
    says << "ffprobe reads " << probed << " s of " << pictureSeconds << " s of pictures; ";
  const double discovered = DiscoveredSeconds(file);
  // A file the discoverer cannot read gives -1, which is far enough from a real length to be
  // reported here too.
  if (std::fabs(discovered - probed) > 0.1)
    says << "GStreamer's discoverer reads " << discovered << " s, ffprobe " << probed << " s; ";
  return says.str();
}

// ffprobe may list packets in another order than they lie in the file, so the lowest byte position
// is searched for. The video must be stream 0. With no packet that has a position the answer is
// false.
bool FirstChunkIsKeyFrame(const std::string& file) {
  std::istringstream lines(
      Run("ffprobe -v error -show_entries packet=stream_index,pos,flags -of csv=p=0 '" + file + "' 2>/dev/null"));
  std::string line, first;
  long long firstPos = -1;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string stream, pos, flags;
    std::getline(fields, stream, ',');
    std::getline(fields, pos, ',');
    std::getline(fields, flags, ',');
    const long long at = std::atoll(pos.c_str());
    if (pos != "N/A" && (firstPos < 0 || at < firstPos)) firstPos = at, first = stream + "," + flags;
  }
  // first looks like "0,K__": the stream index, a comma, then the flags from index 2 on.
  return first.size() >= 3 && first[0] == '0' && first.find('K', 2) != std::string::npos;
}

AVI_VIDEO_DESC VideoDesc(const char* codec, int width, int height, int fps, int bitrate,
                         const std::vector<uint8_t>& priv) {
  // Zeroed first, so fields not set here are 0. snprintf cuts a codec name that is too long and
  // still terminates it.
  AVI_VIDEO_DESC v{};
  std::snprintf(v.codec, sizeof v.codec, "%s", codec);
  v.width = width;
  v.height = height;
  v.framerate = fps;
  v.bitrate = bitrate;
  // Private data beyond the array's size is cut off, and privlen gives the number of bytes really
  // copied.
  v.privlen = int(std::min(priv.size(), sizeof v.priv));
  std::copy(priv.begin(), priv.begin() + v.privlen, v.priv);
  return v;
}

AVI_AUDIO_DESC AudioDesc(const char* codec, int rate, int bits, int channels) {
  AVI_AUDIO_DESC a{};
  std::snprintf(a.codec, sizeof a.codec, "%s", codec);
  a.samplerate = rate;
  a.bitspersample = bits;
  a.channels = channels;
  return a;
}

// fps must lie between 1 and 1000, or the audio frame length 1000 / fps is no longer a positive
// whole number of milliseconds.
bool WriteAviRecording(const std::string& path, const std::string& encoder, bool audio, int fps, int seconds) {
  const EncodedStream v = EncodeVideo(encoder, 320, 240, fps, fps * seconds, fps);
  const EncodedStream a = EncodeG711(seconds * 1000, 1000 / fps);
  CWriteAviFile w;
  // SetFileName reports success with 0, Start and Stop with 1.
  if (w.SetFileName(path) != 0) return false;
  const AVI_VIDEO_DESC vd = VideoDesc(encoder == "libx265" ? "H265" : "H264", 320, 240, fps);
  const AVI_AUDIO_DESC ad = AudioDesc();
  w.SetMediaParam(audio ? 1 : 0, &ad, &vd);
  if (w.Start() != 1) return false;
  for (size_t i = 0; i < v.frames.size(); ++i) {
    const auto& f = v.frames[i];
    // Multiplying before dividing keeps rounding from adding up: at 30 fps the stamps are 0, 33,
    // 66, 100.
    w.WriteVideoFrameAt(f.key ? 1 : 0, f.data.data(), int(f.data.size()), int64_t(i) * 1000 / fps);
    // The counts can differ because the chunk length is rounded down: 4 s at 30 fps has 120
    // pictures but 122 chunks of 33 ms, and the last two are left out.
    if (audio && i < a.frames.size()) w.WriteAudioFrame(a.frames[i].data.data(), int(a.frames[i].data.size()));
  }
  return w.Stop() == 1;
}

// A file that cannot be opened gives an empty vector, just as an empty file does.
std::vector<uint8_t> ReadAll(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Replaces earlier content; the data is flushed when the stream closes on return.
void WriteAll(const std::string& file, const std::vector<uint8_t>& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Reads a little-endian number: bytes 10 27 00 00 in hex give 10000. If fewer than four bytes
// remain at the offset, the result is 0xDEADBEEF rather than a read past the end.
uint32_t LE32(const std::vector<uint8_t>& b, size_t at) {
  if (at + 4 > b.size()) return 0xDEADBEEF;
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

}  // namespace rectest
