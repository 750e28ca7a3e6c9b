#pragma once
// The relay of one served stream: answers the peer's video request once with
// the stream's parameters, then reports every frame to the relay SDK. Its
// stream session drives it from the reader thread under the session's lock.
#include <cstdint>
#include <string>

#include "live/CRelaySession.h"

struct DevInfo;

class CRelkRelaySession : public CRelaySession {
 public:
  explicit CRelkRelaySession(DevInfo* dev);
  void SetRequest(const char* key, int stream, int channel, int word3, LPARAM requestId);

  bool IsAnswered() const override { return m_bAnswered; }
  int SendMediaParam(const _VIDEO_PARAM* video, const _AUDIO_PARAM* audio) override;
  int SendVideoData(const BYTE* data, long len, const _FRAME_INFO* info) override;
  int SendAudioData(const BYTE* data, long len, const _FRAME_INFO* info) override;
  void Close() override;

  intptr_t RelayHandle() const { return m_hRelay; }

 private:
  int Report(int media, const BYTE* data, long len, const _FRAME_INFO* info);

  DevInfo* m_pDev;
  int m_nStream = 0, m_nChannel = 0, m_nWord3 = 0;
  LPARAM m_lRequest = 0;
  std::string m_szKey;
  _FRAME_INFO m_frameInfo{};
  bool m_bAnswered = false;
  intptr_t m_hRelay = 0;
};
