#pragma once
// A platform peer served the stream of a session: the relay code attaches
// one to the session, which hands it the stream parameters once and then
// every frame from its reader thread, under the session's lock.
#include "sdk/pulvex/StreamRecords.h"

class CRelaySession {
 public:
  virtual ~CRelaySession() = default;
  // True once the peer has received the stream parameters.
  virtual bool IsAnswered() const = 0;
  virtual int SendMediaParam(const _VIDEO_PARAM* video, const _AUDIO_PARAM* audio) = 0;
  virtual int SendVideoData(const BYTE* data, long len, const _FRAME_INFO* info) = 0;
  virtual int SendAudioData(const BYTE* data, long len, const _FRAME_INFO* info) = 0;
  virtual void Close() = 0;
};
