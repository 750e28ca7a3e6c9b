#include "platform/CRelkRelaySession.h"

#include <cstring>

#include "sdk/relk/Relk.h"

CRelkRelaySession::CRelkRelaySession(DevInfo* dev) : m_pDev(dev) {}

void CRelkRelaySession::SetRequest(const char* key, int stream, int channel, int word3, LPARAM requestId) {
  if (key) m_szKey.assign(key, strnlen(key, 259));
  m_nStream = stream;
  m_nChannel = channel;
  m_nWord3 = word3;
  m_lRequest = requestId;
}

int CRelkRelaySession::SendMediaParam(const _VIDEO_PARAM* video, const _AUDIO_PARAM* audio) {
  if (m_bAnswered) return 0;
  const bool hasVideo = video && video->szCodec[0] != '\0';
  const bool hasAudio = audio && audio->szCodec[0] != '\0';
  if (hasVideo || hasAudio)
    m_hRelay = Relk_RspDeviceVideo(0, m_szKey.c_str(), m_nStream, m_nChannel, m_nWord3, m_lRequest,
                                   hasVideo ? video : nullptr, hasAudio ? audio : nullptr);
  m_bAnswered = true;
  return 0;
}

// The frame information goes on as the source gave it (key-frame flag, time
// and the B-frame offset); without it the last one goes again.
int CRelkRelaySession::Report(int media, const BYTE* data, long len, const _FRAME_INFO* info) {
  if (info) m_frameInfo = *info;
  Relk_ReportAVData(m_hRelay, m_szKey.c_str(), m_nStream, m_nChannel, media, data, static_cast<int>(len),
                    &m_frameInfo);
  return 0;
}

int CRelkRelaySession::SendVideoData(const BYTE* data, long len, const _FRAME_INFO* info) {
  return Report(0, data, len, info);
}

int CRelkRelaySession::SendAudioData(const BYTE* data, long len, const _FRAME_INFO* info) {
  return Report(1, data, len, info);
}

void CRelkRelaySession::Close() {
  if (m_hRelay) Relk_CloseDeviceVideo(m_hRelay);
  m_hRelay = 0;
  m_pDev = nullptr;
  m_szKey.clear();
  m_bAnswered = false;
}
