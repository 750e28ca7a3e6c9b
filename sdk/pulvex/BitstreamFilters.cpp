#include "BitstreamFilters.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavutil/opt.h>
}

#include <climits>
#include <cstring>

namespace kavo {
namespace {

// A filter for the codec with a copy of the extradata as its input record.
AVBSFContext* OpenFilter(const char* name, AVCodecID id, const uint8_t* extra, size_t len) {
  const AVBitStreamFilter* filter = av_bsf_get_by_name(name);
  if (!filter || len > INT_MAX - AV_INPUT_BUFFER_PADDING_SIZE) return nullptr;
  AVBSFContext* bsf = nullptr;
  if (av_bsf_alloc(filter, &bsf) < 0) return nullptr;
  bsf->par_in->codec_type = AVMEDIA_TYPE_VIDEO;
  bsf->par_in->codec_id = id;
  bsf->par_in->extradata = static_cast<uint8_t*>(av_mallocz(len + AV_INPUT_BUFFER_PADDING_SIZE));
  if (!bsf->par_in->extradata) {
    av_bsf_free(&bsf);
    return nullptr;
  }
  memcpy(bsf->par_in->extradata, extra, len);
  bsf->par_in->extradata_size = static_cast<int>(len);
  return bsf;
}

// Every unit the record declares lies inside it. The filters trust the
// counts and grow their output unit by unit, so a record that claims tens
// of thousands of empty units past its end would cost seconds of copying.
bool RecordFits(AVCodecID id, const uint8_t* p, size_t len) {
  size_t i = id == AV_CODEC_ID_H264 ? 5 : 22;
  auto units = [&](size_t count) {
    for (size_t k = 0; k < count; ++k) {
      if (i + 2 > len) return false;
      i += 2 + ((size_t(p[i]) << 8) | p[i + 1]);
      if (i > len) return false;
    }
    return true;
  };
  if (i >= len) return false;
  if (id == AV_CODEC_ID_H264) {
    if (!units(p[i++] & 0x1F)) return false;
    return i >= len || units(p[i++]);  // the PPS list may be missing
  }
  const size_t arrays = p[i++];
  for (size_t a = 0; a < arrays; ++a) {
    if (i + 3 > len) return false;
    const size_t count = (size_t(p[i + 1]) << 8) | p[i + 2];
    i += 3;
    if (!units(count)) return false;
  }
  return true;
}

}  // namespace

std::string ExtradataToAnnexB(AVCodecID id, const uint8_t* data, size_t len) {
  if (!data || len == 0) return {};
  const char* name = id == AV_CODEC_ID_H264   ? "h264_mp4toannexb"
                     : id == AV_CODEC_ID_HEVC ? "hevc_mp4toannexb"
                                              : nullptr;
  // Version 1 marks an avcC/hvcC record; Annex-B data starts with a zero.
  if (!name || data[0] != 1) return std::string(reinterpret_cast<const char*>(data), len);
  if (!RecordFits(id, data, len)) return {};
  AVBSFContext* bsf = OpenFilter(name, id, data, len);
  std::string out;
  if (bsf && av_bsf_init(bsf) == 0 && bsf->par_out->extradata && bsf->par_out->extradata_size > 0)
    out.assign(reinterpret_cast<const char*>(bsf->par_out->extradata), bsf->par_out->extradata_size);
  av_bsf_free(&bsf);
  return out;
}

CParamSetInserter::~CParamSetInserter() { Free(); }

void CParamSetInserter::Free() { av_bsf_free(&m_bsf); }

bool CParamSetInserter::Reset(AVCodecID id, const std::string& sets) {
  Free();
  if (sets.empty()) return false;
  m_bsf = OpenFilter("dump_extra", id, reinterpret_cast<const uint8_t*>(sets.data()), sets.size());
  if (!m_bsf) return false;
  av_opt_set(m_bsf->priv_data, "freq", "keyframe", 0);
  if (av_bsf_init(m_bsf) < 0) {
    Free();
    return false;
  }
  return true;
}

bool CParamSetInserter::Apply(const uint8_t* data, size_t len, std::vector<uint8_t>& out) {
  if (!m_bsf || !data || len == 0 || len > INT_MAX - AV_INPUT_BUFFER_PADDING_SIZE) return false;
  AVPacket* pkt = av_packet_alloc();
  if (!pkt) return false;
  bool ok = false;
  if (av_new_packet(pkt, static_cast<int>(len)) == 0) {
    memcpy(pkt->data, data, len);
    pkt->flags |= AV_PKT_FLAG_KEY;
    if (av_bsf_send_packet(m_bsf, pkt) == 0 && av_bsf_receive_packet(m_bsf, pkt) == 0) {
      out.assign(pkt->data, pkt->data + pkt->size);
      ok = true;
    }
  }
  av_packet_free(&pkt);
  return ok;
}

}  // namespace kavo
