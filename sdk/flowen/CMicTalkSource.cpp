#include "sdk/flowen/CMicTalkSource.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QIODevice>
#include <QMediaDevices>
#include <QThread>

#include "sys/HandOff.h"
#include "sys/SysLog.h"

namespace kavo {

namespace {

constexpr int kTalkRate = 8000;
constexpr size_t kKeepBytes = kTalkRate;  // one second of mu-law

// Receives what the microphone captured, on the capture thread.
class PcmTap : public QIODevice {
 public:
  PcmTap(CMicTalkSource* owner, int rate, int channels) : m_owner(owner), m_rate(rate), m_channels(channels) {
    open(QIODevice::WriteOnly);
  }

 protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char* data, qint64 len) override {
    if (len > 0) m_owner->OnPcm(data, static_cast<size_t>(len), m_rate, m_channels);
    return len;
  }

 private:
  CMicTalkSource* m_owner;
  int m_rate, m_channels;
};

}  // namespace

// Resampler and mu-law encoder of the capture thread.
struct CMicTalkSource::Encoder {
  SwrContext* swr = nullptr;
  AVCodecContext* codec = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* pkt = nullptr;
  ~Encoder() {
    swr_free(&swr);
    avcodec_free_context(&codec);
    av_frame_free(&frame);
    av_packet_free(&pkt);
  }
  bool Open(int rate, int channels) {
    const AVCodec* enc = avcodec_find_encoder(AV_CODEC_ID_PCM_MULAW);
    codec = enc ? avcodec_alloc_context3(enc) : nullptr;
    if (!codec) return false;
    codec->sample_rate = kTalkRate;
    codec->sample_fmt = AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&codec->ch_layout, 1);
    AVChannelLayout in, out;
    av_channel_layout_default(&in, channels);
    av_channel_layout_default(&out, 1);
    swr_alloc_set_opts2(&swr, &out, AV_SAMPLE_FMT_S16, kTalkRate, &in, AV_SAMPLE_FMT_S16, rate, 0, nullptr);
    frame = av_frame_alloc();
    pkt = av_packet_alloc();
    return avcodec_open2(codec, enc, nullptr) == 0 && swr && swr_init(swr) == 0 && frame && pkt;
  }
  std::string Encode(const char* data, size_t len, int channels) {
    const int inSamples = static_cast<int>(len / (2 * channels));
    const int maxOut = swr_get_out_samples(swr, inSamples);
    if (maxOut <= 0) return {};
    frame->nb_samples = maxOut;
    frame->format = AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&frame->ch_layout, 1);
    frame->sample_rate = kTalkRate;
    if (av_frame_get_buffer(frame, 0) < 0) return {};
    const uint8_t* inPlanes[] = {reinterpret_cast<const uint8_t*>(data)};
    const int got = swr_convert(swr, frame->data, maxOut, inPlanes, inSamples);
    std::string out;
    if (got > 0) {
      frame->nb_samples = got;
      if (avcodec_send_frame(codec, frame) == 0)
        while (avcodec_receive_packet(codec, pkt) == 0) {
          out.append(reinterpret_cast<const char*>(pkt->data), pkt->size);
          av_packet_unref(pkt);
        }
    }
    av_frame_unref(frame);
    return out;
  }
};

CMicTalkSource::CMicTalkSource() {
  QAudioDevice device = QMediaDevices::defaultAudioInput();
  if (device.isNull()) {
    SysLog(5, "Talk: no microphone; the device hears silence");
    return;
  }
  QAudioFormat format;
  format.setSampleRate(kTalkRate);
  format.setChannelCount(1);
  format.setSampleFormat(QAudioFormat::Int16);
  if (!device.isFormatSupported(format)) {
    format = device.preferredFormat();
    format.setSampleFormat(QAudioFormat::Int16);
  }
  m_encoder = std::make_unique<Encoder>();
  if (!m_encoder->Open(format.sampleRate(), format.channelCount())) {
    SysLog(3, "Talk: the voice encoder cannot be opened");
    m_encoder.reset();
    return;
  }
  m_thread = new QThread;
  m_thread->setObjectName("talk-capture");
  m_thread->start();
  // The source and its tap live and die on the capture thread.
  QObject* anchor = new QObject;
  anchor->moveToThread(m_thread);
  QMetaObject::invokeMethod(anchor, KAVO_HANDED_OFF([this, device, format, anchor] {
                              auto* tap = new PcmTap(this, format.sampleRate(), format.channelCount());
                              auto* source = new QAudioSource(device, format, anchor);
                              tap->setParent(anchor);
                              source->start(tap);
                              std::lock_guard<std::mutex> lock(m_mutex);
                              m_capturing = source->error() == QAudio::NoError;
                            }));
  QObject::connect(m_thread, &QThread::finished, anchor, &QObject::deleteLater);
}

CMicTalkSource::~CMicTalkSource() {
  if (m_thread) {
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
  }
}

void CMicTalkSource::OnPcm(const char* data, size_t len, int, int channels) {
  if (!m_encoder) return;
  std::string ulaw = m_encoder->Encode(data, len, channels);
  std::lock_guard<std::mutex> lock(m_mutex);
  m_ulaw += ulaw;
  if (m_ulaw.size() > kKeepBytes) m_ulaw.erase(0, m_ulaw.size() - kKeepBytes);
}

std::string CMicTalkSource::Take() {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::string out;
  out.swap(m_ulaw);
  return out;
}

bool CMicTalkSource::Capturing() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_capturing;
}

}  // namespace kavo
