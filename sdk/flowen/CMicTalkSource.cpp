/*
 * Turns microphone sound into encoded bytes that another thread collects. The constructor settles
 * the capture format, opens the encoder and starts a thread whose event loop runs the audio
 * source. Each captured block then goes through PcmTap::writeData, OnPcm and Encoder::Encode into
 * m_voice, which Take empties. The encoder needs no lock, because it is complete before the thread
 * starts and works only there until the thread has ended; m_voice and m_capturing are shared and
 * stay under m_mutex.
 */
#include "sdk/flowen/CMicTalkSource.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QIODevice>
#include <QMediaDevices>
#include <QThread>

#include "sdk/media/AacConfig.h"
#include "sys/HandOff.h"
#include "sys/SysLog.h"

namespace kavo {

namespace {

// Receives what the microphone captured, on the capture thread.
class PcmTap : public QIODevice {
 public:
  // Opened for writing because QAudioSource, started with a device, pushes the captured bytes into
  // it through write().
  PcmTap(CMicTalkSource* owner, int rate, int channels) : m_owner(owner), m_rate(rate), m_channels(channels) {
    open(QIODevice::WriteOnly);
  }

 protected:
  qint64 readData(char*, qint64) override { return -1; }
  // Reports the whole block as consumed even when nothing was encoded, so the audio source has no
  // remainder to offer again.
  qint64 writeData(const char* data, qint64 len) override {
    if (len > 0) m_owner->OnPcm(data, static_cast<size_t>(len), m_rate, m_channels);
    return len;
  }

 private:
  // Not owned. It stays valid because the owner's destructor waits for the capture thread, where
  // the tap is used and deleted.
  CMicTalkSource* m_owner;
  int m_rate, m_channels;
};

// FFmpeg's encoder of the format: the PCM mu-law one for G.711, its own
// "aac" for AAC (LC by default); null for any other codec.
const AVCodec* FindEncoder(const TalkFormat& format) {
  if (format.codec == kTalkG711) return avcodec_find_encoder(AV_CODEC_ID_PCM_MULAW);
  // A rate without an AAC index is refused here, since an ADTS header can state the rate only as
  // such an index.
  if (format.codec == kTalkAac && AacRateIndex(format.sampleRate) >= 0) return avcodec_find_encoder_by_name("aac");
  return nullptr;
}

}  // namespace

// Resampler, sample queue and encoder of the capture thread. The queue
// holds the samples until a whole encoder frame (1024 for AAC) is there.
struct CMicTalkSource::Encoder {
  SwrContext* swr = nullptr;
  AVAudioFifo* fifo = nullptr;
  AVCodecContext* codec = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* pkt = nullptr;
  // Counts samples, not time: successive 1024-sample AAC frames get 0, 1024, 2048.
  int64_t pts = 0;
  bool adts = false;
  // Also cleans up after an Open that failed halfway. pkt is allocated only after avcodec_open2
  // succeeded, so testing it keeps a codec that was never opened from being drained.
  ~Encoder() {
    // The encoder's last frames are drained and dropped: the talk is over.
    if (codec && pkt && avcodec_send_frame(codec, nullptr) == 0)
      while (avcodec_receive_packet(codec, pkt) == 0) av_packet_unref(pkt);
    swr_free(&swr);
    if (fifo) av_audio_fifo_free(fifo);
    avcodec_free_context(&codec);
    av_frame_free(&frame);
    av_packet_free(&pkt);
  }
  bool Open(const TalkFormat& format, int inRate, int inChannels) {
    const AVCodec* enc = FindEncoder(format);
    codec = enc ? avcodec_alloc_context3(enc) : nullptr;
    if (!codec || format.channels < 1 || format.channels > 2) return false;
    adts = format.codec == kTalkAac;
    codec->sample_rate = format.sampleRate;
    // FFmpeg's own AAC encoder takes planar float, the mu-law one interleaved 16-bit samples; the
    // resampler and the queue below follow this choice.
    codec->sample_fmt = adts ? AV_SAMPLE_FMT_FLTP : AV_SAMPLE_FMT_S16;
    // 24 kbit/s per channel, so 48000 for stereo AAC. Mu-law needs no setting, as its bit rate
    // follows from the sample rate.
    codec->bit_rate = adts ? 24000 * format.channels : 0;
    av_channel_layout_default(&codec->ch_layout, format.channels);
    if (avcodec_open2(codec, enc, nullptr) != 0) return false;
    AVChannelLayout in;
    av_channel_layout_default(&in, inChannels);
    // One conversion covers rate, channel count and sample format, from the microphone's
    // interleaved S16 to what the codec was opened with.
    swr_alloc_set_opts2(&swr, &codec->ch_layout, codec->sample_fmt, codec->sample_rate, &in, AV_SAMPLE_FMT_S16, inRate,
                        0, nullptr);
    // Room for one second to begin with; av_audio_fifo_write enlarges the queue when more comes
    // in.
    fifo = av_audio_fifo_alloc(codec->sample_fmt, format.channels, codec->sample_rate);
    frame = av_frame_alloc();
    pkt = av_packet_alloc();
    return swr && swr_init(swr) == 0 && fifo && frame && pkt;
  }
  // Whole encoder frames once the queue holds them (PCM takes any size).
  int FrameSamples() const { return codec->frame_size > 0 ? codec->frame_size : av_audio_fifo_size(fifo); }
  bool Queue(const char* data, size_t len, int inChannels) {
    // Samples per channel at two bytes each: 1920 bytes of stereo are 1920 / (2 * 2) = 480.
    const int inSamples = static_cast<int>(len / (2 * inChannels));
    // An upper bound that includes samples the resampler still holds from earlier blocks; the real
    // count is what swr_convert returns.
    const int maxOut = swr_get_out_samples(swr, inSamples);
    if (maxOut <= 0) return false;
    uint8_t** planes = nullptr;
    if (av_samples_alloc_array_and_samples(&planes, nullptr, codec->ch_layout.nb_channels, maxOut, codec->sample_fmt,
                                           0) < 0)
      return false;
    const uint8_t* inPlanes[] = {reinterpret_cast<const uint8_t*>(data)};
    const int got = swr_convert(swr, planes, maxOut, inPlanes, inSamples);
    if (got > 0) av_audio_fifo_write(fifo, reinterpret_cast<void**>(planes), got);
    // Two allocations to release: the sample block, which planes[0] points to, and then the array
    // of plane pointers.
    av_freep(&planes[0]);
    av_freep(&planes);
    return true;
  }
  std::string Encode(const char* data, size_t len, int inChannels) {
    std::string out;
    if (!Queue(data, len, inChannels)) return out;
    // With AAC and blocks of 480 samples at the encoder's rate, two blocks (960) yield nothing;
    // the third makes 1440, so one frame of 1024 goes out and 416 wait. For PCM, n is all that is
    // queued, and the next FrameSamples() is 0, which ends the loop.
    for (int n = FrameSamples(); n > 0 && av_audio_fifo_size(fifo) >= n; n = FrameSamples()) {
      // Set anew on each pass because av_frame_unref below resets the fields; av_frame_get_buffer
      // sizes the buffer from the count, format and layout.
      frame->nb_samples = n;
      frame->format = codec->sample_fmt;
      av_channel_layout_copy(&frame->ch_layout, &codec->ch_layout);
      frame->sample_rate = codec->sample_rate;
      if (av_frame_get_buffer(frame, 0) < 0) break;
      av_audio_fifo_read(fifo, reinterpret_cast<void**>(frame->data), n);
      frame->pts = pts;
      pts += n;
      if (avcodec_send_frame(codec, frame) == 0)
        while (avcodec_receive_packet(codec, pkt) == 0) {
          Append(out);
          av_packet_unref(pkt);
        }
      av_frame_unref(frame);
    }
    return out;
  }
  void Append(std::string& out) const {
    uint8_t header[kAdtsHeaderSize];
    if (adts) {
      // A packet whose header cannot be built is dropped whole, as bare AAC data would break the
      // ADTS framing for the reader.
      if (!AdtsHeader(codec->sample_rate, codec->ch_layout.nb_channels, pkt->size, header)) return;
      out.append(reinterpret_cast<const char*>(header), sizeof header);
    }
    out.append(reinterpret_cast<const char*>(pkt->data), pkt->size);
  }
};

// Each early return leaves m_encoder null and no thread running, which is what Opened() and the
// destructor go by.
CMicTalkSource::CMicTalkSource(TalkFormat format) : m_format(format) {
  QAudioDevice device = QMediaDevices::defaultAudioInput();
  if (device.isNull()) {
    SysLog(5, "Talk: no microphone; the device hears silence");
    return;
  }
  QAudioFormat capture;
  // Mono at the rate the device is told, when the microphone offers it;
  // else what it prefers, resampled.
  capture.setSampleRate(format.sampleRate);
  capture.setChannelCount(1);
  capture.setSampleFormat(QAudioFormat::Int16);
  if (!device.isFormatSupported(capture)) {
    capture = device.preferredFormat();
    // The preferred rate and channel count stay and are converted later, but the samples must be
    // 16-bit: Encoder::Queue counts two bytes for each.
    capture.setSampleFormat(QAudioFormat::Int16);
  }
  m_encoder = std::make_unique<Encoder>();
  if (!m_encoder->Open(format, capture.sampleRate(), capture.channelCount())) {
    SysLog(3, "Talk: no voice encoder for codec %ld at %d Hz, %d channels", format.codec, format.sampleRate,
           format.channels);
    m_encoder.reset();
    return;
  }
  m_thread = new QThread;
  m_thread->setObjectName("talk-capture");
  m_thread->start();
  // The source and its tap live and die on the capture thread.
  QObject* anchor = new QObject;
  anchor->moveToThread(m_thread);
  // Queued to the anchor's thread, so the constructor may return before capture starts, and
  // Capturing() can be false at first.
  QMetaObject::invokeMethod(anchor, KAVO_HANDED_OFF([this, device, capture, anchor] {
                              auto* tap = new PcmTap(this, capture.sampleRate(), capture.channelCount());
                              auto* source = new QAudioSource(device, capture, anchor);
                              tap->setParent(anchor);
                              source->start(tap);
                              std::lock_guard<std::mutex> lock(m_mutex);
                              m_capturing = source->error() == QAudio::NoError;
                            }));
  // Deferred deletions still run as a thread finishes, so the anchor takes its children, the
  // source and the tap, down on the capture thread.
  QObject::connect(m_thread, &QThread::finished, anchor, &QObject::deleteLater);
}

std::unique_ptr<ITalkSource> CMicTalkSource::Open(const TalkFormat& format) {
  auto source = std::make_unique<CMicTalkSource>(format);
  if (!source->Opened()) return nullptr;
  return source;
}

// Waiting here, before the members are destroyed, ensures that no OnPcm call is left using
// m_encoder or m_voice.
CMicTalkSource::~CMicTalkSource() {
  if (m_thread) {
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
  }
}

// Encodes before taking the lock, so Take() does not wait for the encoder. The rate goes unused,
// since the resampler was set up with it in Open.
void CMicTalkSource::OnPcm(const char* data, size_t len, int, int channels) {
  if (!m_encoder) return;
  std::string voice = m_encoder->Encode(data, len, channels);
  if (voice.empty()) return;
  std::lock_guard<std::mutex> lock(m_mutex);
  m_voice += voice;
  mirtel::KeepLastSecond(m_voice, m_format.codec);
}

std::string CMicTalkSource::Take() {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::string out;
  out.swap(m_voice);
  return out;
}

bool CMicTalkSource::Capturing() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_capturing;
}

}  // namespace kavo
