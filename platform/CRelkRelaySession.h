#pragma once
// The relay of one served stream to every peer that asked for it. Each
// peer's request is a feed of its own: answered once with the stream's
// parameters, then given every frame, until that peer closes it (which ends
// no other feed) or the relay ends (which tells every viewer why). Its
// stream session drives it from the reader thread under the session's lock;
// feeds are added and removed under the same lock.
#include <cstdint>
#include <string>
#include <vector>

#include "live/CRelaySession.h"

struct DevInfo;

class CRelkRelaySession : public CRelaySession {
 public:
  explicit CRelkRelaySession(DevInfo* dev);

  // A peer's request (its key, stream, channel and third word, the request
  // id and the link handle that names the peer).
  void AddFeed(const char* key, int stream, int channel, int word3, LPARAM requestId, int link);
  // The peer of `link` closed its video: its feeds end, no one else's.
  // Returns the number of feeds left.
  size_t RemoveFeedsOf(int link);
  size_t FeedCount() const { return m_feeds.size(); }

  bool IsAnswered() const override;
  int SendMediaParam(const _VIDEO_PARAM* video, const _AUDIO_PARAM* audio) override;
  int SendVideoData(const BYTE* data, long len, const _FRAME_INFO* info) override;
  int SendAudioData(const BYTE* data, long len, const _FRAME_INFO* info) override;
  void Close(RelayEnd why) override;

 private:
  struct Feed {
    std::string key;
    int stream = 0, channel = 0, word3 = 0;
    LPARAM request = 0;
    int link = 0;
    bool answered = false;
    intptr_t relay = 0;  // the SDK's handle once answered; 0 = none
  };
  int Report(int media, const BYTE* data, long len, const _FRAME_INFO* info);

  DevInfo* m_pDev;
  std::vector<Feed> m_feeds;
  _FRAME_INFO m_frameInfo{};
};
