/*
 * Runs FFmpeg's bitstream filters on single frames: ExtractExtradata sets up a filter for one
 * call, while CAdtsToRaw keeps its filter and packet from Open for each later Filter call. Both
 * copy the input into a packet of their own, send it and receive the result into the same packet,
 * so the caller's buffer is never changed.
 */
#include "sdk/quadro/BitstreamFilters.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
}

#include <cstring>

namespace quadro {
namespace {

struct Bsf {
  AVBSFContext* ctx = nullptr;
  // Frees the context on every way out, also when Init failed halfway.
  ~Bsf() { av_bsf_free(&ctx); }
  // Sets the filter up for a bare video codec id.
  bool Init(const char* name, AVCodecID id) {
    const AVBitStreamFilter* f = av_bsf_get_by_name(name);
    if (!f || av_bsf_alloc(f, &ctx) < 0) return false;
    ctx->par_in->codec_type = AVMEDIA_TYPE_VIDEO;
    ctx->par_in->codec_id = id;
    return av_bsf_init(ctx) >= 0;
  }
};

bool CopyToPacket(AVPacket* pkt, const uint8_t* data, size_t len) {
  // The limit leaves room for the padding av_new_packet adds and makes the cast to int lossless.
  if (len > size_t(INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE) || av_new_packet(pkt, int(len)) < 0) return false;
  std::memcpy(pkt->data, data, len);
  return true;
}

}  // namespace

std::string ExtractExtradata(AVCodecID id, const uint8_t* data, size_t len) {
  Bsf bsf;
  if (!data || len == 0 || !bsf.Init("extract_extradata", id)) return {};
  AVPacket* pkt = av_packet_alloc();
  std::string out;
  // A successful send takes over the packet's data and leaves it blank, which is why the same
  // packet can receive the result.
  if (pkt && CopyToPacket(pkt, data, len) && av_bsf_send_packet(bsf.ctx, pkt) >= 0 &&
      av_bsf_receive_packet(bsf.ctx, pkt) >= 0) {
    size_t size = 0;
    // The side data belongs to the packet, so it is copied out before the packet is freed.
    const uint8_t* extra = av_packet_get_side_data(pkt, AV_PKT_DATA_NEW_EXTRADATA, &size);
    if (extra && size > 0) out.assign(reinterpret_cast<const char*>(extra), size);
  }
  av_packet_free(&pkt);
  return out;
}

CAdtsToRaw::~CAdtsToRaw() {
  av_bsf_free(&m_bsf);
  av_packet_free(&m_pkt);
}

bool CAdtsToRaw::Open(const uint8_t* asc, size_t ascLen, int sampleRate, int channels) {
  const AVBitStreamFilter* f = av_bsf_get_by_name("aac_adtstoasc");
  if (!f || av_bsf_alloc(f, &m_bsf) < 0) return false;
  AVCodecParameters* par = m_bsf->par_in;
  par->codec_type = AVMEDIA_TYPE_AUDIO;
  par->codec_id = AV_CODEC_ID_AAC;
  par->sample_rate = sampleRate;
  av_channel_layout_default(&par->ch_layout, channels);
  // With the configuration known, frames without an ADTS header pass as they are.
  par->extradata = static_cast<uint8_t*>(av_mallocz(ascLen + AV_INPUT_BUFFER_PADDING_SIZE));
  if (!par->extradata) return false;
  std::memcpy(par->extradata, asc, ascLen);
  par->extradata_size = int(ascLen);
  m_pkt = av_packet_alloc();
  return m_pkt && av_bsf_init(m_bsf) >= 0;
}

bool CAdtsToRaw::Filter(const uint8_t* data, size_t len, std::vector<uint8_t>& out) {
  if (!m_bsf || !m_pkt || !CopyToPacket(m_pkt, data, len)) return false;
  if (av_bsf_send_packet(m_bsf, m_pkt) < 0) {
    // A refused send leaves the data with the caller, so it is released here before the packet is
    // used again.
    av_packet_unref(m_pkt);
    return false;
  }
  const bool ok = av_bsf_receive_packet(m_bsf, m_pkt) >= 0 && m_pkt->size > 0;
  if (ok) out.assign(m_pkt->data, m_pkt->data + m_pkt->size);
  av_packet_unref(m_pkt);
  return ok;
}

}  // namespace quadro
