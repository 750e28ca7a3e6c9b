#pragma once
// The platform peers served the stream of a session: the relay code
// attaches one to the session, which hands it the stream parameters until
// every peer has them and then every frame, from its reader thread under the
// session's lock.
#include "sdk/pulvex/StreamRecords.h"

// Why a relay ends, for the peers that still watch it.
enum class RelayEnd { StreamStopped, ServiceStopped };

class CRelaySession {
 public:
  virtual ~CRelaySession() = default;
  // True once every peer has received the stream parameters.
  virtual bool IsAnswered() const = 0;
  virtual int SendMediaParam(const _VIDEO_PARAM* video, const _AUDIO_PARAM* audio) = 0;
  virtual int SendVideoData(const BYTE* data, long len, const _FRAME_INFO* info) = 0;
  virtual int SendAudioData(const BYTE* data, long len, const _FRAME_INFO* info) = 0;
  // Ends the relay: every peer still watching is told why.
  virtual void Close(RelayEnd why) = 0;
};
