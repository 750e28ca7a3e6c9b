/*
 * Fans one stream out to a list of feeds. A feed starts unanswered with relay 0; SendMediaParam
 * answers it and stores the SDK handle, and Report sends frames just to feeds with a handle.
 * RemoveFeedsOf and Close take feeds out again. No method locks anything itself, so the list
 * depends on the caller's lock.
 */
#include "platform/CRelkRelaySession.h"

#include <algorithm>
#include <cstring>

#include "sdk/relk/Relk.h"

CRelkRelaySession::CRelkRelaySession(DevInfo* dev) : m_pDev(dev) {}

void CRelkRelaySession::AddFeed(const char* key, int stream, int channel, int word3, LPARAM requestId, int link) {
  Feed feed;
  // A null key leaves the feed's key empty; a longer one is cut at 259 characters, and strnlen
  // reads no further than that.
  if (key) feed.key.assign(key, strnlen(key, 259));
  feed.stream = stream;
  feed.channel = channel;
  feed.word3 = word3;
  feed.request = requestId;
  feed.link = link;
  m_feeds.push_back(std::move(feed));
}

size_t CRelkRelaySession::RemoveFeedsOf(int link) {
  auto mine = [link](const Feed& f) { return f.link == link; };
  // The handles are closed before the erase, which would lose them. One link can own several
  // feeds, so the whole list is walked.
  for (const Feed& f : m_feeds)
    if (mine(f) && f.relay) Relk_CloseDeviceVideo(f.relay);  // its own close: the SDK tells it nothing
  m_feeds.erase(std::remove_if(m_feeds.begin(), m_feeds.end(), mine), m_feeds.end());
  return m_feeds.size();
}

bool CRelkRelaySession::IsAnswered() const {
  // An empty list counts as answered. Adding a feed turns the result false until the next
  // SendMediaParam.
  return std::all_of(m_feeds.begin(), m_feeds.end(), [](const Feed& f) { return f.answered; });
}

int CRelkRelaySession::SendMediaParam(const _VIDEO_PARAM* video, const _AUDIO_PARAM* audio) {
  // A parameter block with an empty codec name counts as absent.
  const bool hasVideo = video && video->szCodec[0] != '\0';
  const bool hasAudio = audio && audio->szCodec[0] != '\0';
  for (Feed& f : m_feeds) {
    // Skipping answered feeds lets this be called again for a late peer without opening a second
    // relay for the others.
    if (f.answered) continue;
    if (hasVideo || hasAudio)
      f.relay = Relk_RspDeviceVideo(0, f.key.c_str(), f.stream, f.channel, f.word3, f.request,
                                    hasVideo ? video : nullptr, hasAudio ? audio : nullptr);
    f.answered = true;
  }
  return 0;
}

// The frame information goes on as the source gave it (key-frame flag, time
// and the B-frame offset); without it the last one goes again.
int CRelkRelaySession::Report(int media, const BYTE* data, long len, const _FRAME_INFO* info) {
  // Video and audio share this one copy, so a frame without information repeats that of the last
  // frame of either kind, or zeros if there was none.
  if (info) m_frameInfo = *info;
  for (const Feed& f : m_feeds)
    if (f.relay)
      Relk_ReportAVData(f.relay, f.key.c_str(), f.stream, f.channel, media, data, static_cast<int>(len), &m_frameInfo);
  return 0;
}

int CRelkRelaySession::SendVideoData(const BYTE* data, long len, const _FRAME_INFO* info) {
  return Report(0, data, len, info);
}

int CRelkRelaySession::SendAudioData(const BYTE* data, long len, const _FRAME_INFO* info) {
  return Report(1, data, len, info);
}

void CRelkRelaySession::Close(RelayEnd why) {
  const int reason = why == RelayEnd::ServiceStopped ? kRelkEndServiceStopped : kRelkEndStreamStopped;
  for (const Feed& f : m_feeds) {
    if (f.relay) Relk_CloseDeviceVideo(f.relay, reason);
    // A peer still waiting for its answer is refused rather than left waiting.
    else if (!f.answered)
      Relk_RspDeviceVideo(1, f.key.c_str(), f.stream, f.channel, f.word3, f.request, nullptr, nullptr);
  }
  // With the list empty, a second Close sends nothing.
  m_feeds.clear();
  m_pDev = nullptr;
}
