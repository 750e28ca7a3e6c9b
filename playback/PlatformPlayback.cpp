/*
 * Stream data comes in and player commands go out through separate paths. The relay callbacks copy
 * a frame with its info and parameters, Take decides under the pending-byte bound whether it
 * passes, and Post queues it to the feed's thread, where the sink runs. The repacking functions
 * turn parameter blocks into Base64 text, and StreamParamsChanged compares announced blocks with
 * held ones. RequestOfCommand works without state and maps a command and its value to a request.
 */
#include "playback/PlatformPlayback.h"

#include <QByteArray>
#include <QMetaObject>

#include <cstring>

#include "sdk/rewo/IRewoCtrl.h"
#include "sys/HandOff.h"

namespace platformrec {

namespace {
bool HasName(const char* name, size_t size) { return strnlen(name, size) > 0; }
QString Base64(const void* block, size_t size) {
  return QString::fromLatin1(QByteArray(static_cast<const char*>(block), static_cast<int>(size)).toBase64());
}
}  // namespace

// An empty text with true means there is no video stream; false means the block was refused, so
// callers have to check both.
bool RepackVideo(const _VIDEO_PARAM& in, QString* base64) {
  base64->clear();
  if (!HasName(in.szCodec, sizeof in.szCodec)) return true;
  // Checked before the copy below: a negative length would become a huge size_t, and a long one
  // would run past the field.
  if (in.nPrivLen < 0 || in.nPrivLen > static_cast<int32_t>(sizeof in.priv)) return false;
  // Starting from zeros keeps the name terminated, as one byte less than the field is copied, and
  // leaves the configuration bytes after nPrivLen zero.
  _VIDEO_PARAM out{};
  std::memcpy(out.szCodec, in.szCodec, sizeof out.szCodec - 1);
  out.nWidth = in.nWidth;
  out.nHeight = in.nHeight;
  out.nReserved = 0;
  out.nFrameRate = in.nFrameRate;
  out.nBitRate = in.nBitRate;
  std::memcpy(out.priv, in.priv, static_cast<size_t>(in.nPrivLen));
  out.nPrivLen = in.nPrivLen;
  *base64 = Base64(&out, sizeof out);
  return true;
}

bool RepackAudio(const _AUDIO_PARAM& in, QString* base64) {
  base64->clear();
  if (!HasName(in.szCodec, sizeof in.szCodec)) return true;
  _AUDIO_PARAM out{};
  std::memcpy(out.szCodec, in.szCodec, sizeof out.szCodec - 1);
  out.nSampleRate = in.nSampleRate;
  out.nBitsPerSample = in.nBitsPerSample;
  out.nChannels = in.nChannels;
  out.nCodedBits = in.nCodedBits;
  out.nBitRate = in.nBitRate;
  *base64 = Base64(&out, sizeof out);
  return true;
}

// A null info gives 16 zero bytes; otherwise bytes 4 to 7 stay zero between the int and the
// double.
void FrameInfo16(const _RELK_FRAME_INFO* info, unsigned char out[16]) {
  std::memset(out, 0, 16);
  if (!info) return;
  std::memcpy(out, &info->nKeyFrame, sizeof info->nKeyFrame);
  std::memcpy(out + 8, &info->dTimeMs, sizeof info->dTimeMs);
}

namespace {
// 2, 4, 8, 16, 32 as 0..4; -1 another value.
int PowerOfTwoStep(int value) {
  // For 8, v runs 2, 4, 8 and the step is 2; 1, 6 or 64 match nothing.
  for (int step = 0, v = 2; step < 5; ++step, v *= 2)
    if (value == v) return step;
  return -1;
}
}  // namespace

PlatformRequest RequestOfCommand(int command, int value) {
  using R = PlatformRequest;
  switch (command) {
    case kavo::kRewoCmdContinue: return {R::kControl, kRelkContinue};
    case kavo::kRewoCmdPause: return {R::kControl, kRelkPause};
    case kavo::kRewoCmdStop: return {R::kControl, kRelkStop};
    case kavo::kRewoCmdPrevious: return {R::kControl, kRelkPrevious};
    case kavo::kRewoCmdNext: return {R::kControl, kRelkNext};
    case kavo::kRewoCmdFast: {
      // 0 and 1 are taken out first, since the step lookup would reject them and they would end as
      // speed code 1.
      if (value == 0) return {R::kControl, kRelkPauseFlag};
      if (value == 1) return {R::kControl, kRelkContinueFlag};
      const int step = PowerOfTwoStep(value);
      // Fast 8 has step 2 and gives speed code 4; fast 6 gives 1.
      return {R::kSpeed, step < 0 ? 1 : 2 + step};
    }
    case kavo::kRewoCmdSlow: {
      const int step = PowerOfTwoStep(value);
      // Slow 8 gives 7 + 2 = 9; here 0 and 1 have no special meaning and give 1.
      return {R::kSpeed, step < 0 ? 1 : 7 + step};
    }
    case kavo::kRewoCmdSeek: return {R::kSeek, value};
    case kavo::kRewoCmdNormalSpeed: return {R::kSpeed, 0};
    default: return {};
  }
}

// The members are set before registering, because a callback may arrive on a relay thread as soon
// as the SDK knows this object.
ReplayFeed::ReplayFeed(Sink sink, size_t maxPending) : m_sink(std::move(sink)), m_maxPending(maxPending) {
  Relk_SetRealReplayCallback(&ReplayFeed::OnReplay, this);
  Relk_SetReplayByDateCallback(&ReplayFeed::OnReplayByDate, this);
}

ReplayFeed::~ReplayFeed() {
  // The SDK delivers nothing after this returns; queued frames die with us.
  Relk_SetRealReplayCallback(nullptr, nullptr);
  Relk_SetReplayByDateCallback(nullptr, nullptr);
}

int ReplayFeed::OnReplay(int media, const BYTE* data, int length, const _RELK_FRAME_INFO* info, const char* path,
                         void* user) {
  if (!user || !data || length <= 0 || (media != 0 && media != 1)) return 0;
  ReplayFrame frame;
  frame.media = media;
  frame.data.assign(data, data + length);
  FrameInfo16(info, frame.info);
  // A frame without info is never a key frame, so it cannot end a wait for one.
  frame.key = info && info->nKeyFrame == 1;
  if (path) frame.file.assign(path, strnlen(path, kRelkPathSize));
  static_cast<ReplayFeed*>(user)->Take(std::move(frame));
  return 0;
}

// Returns 1 for a frame passed on to Take, even if Take then drops it, and 0 for refused
// arguments; the by-file callback returns 0 either way.
int ReplayFeed::OnReplayByDate(const char* key, int channel, int media, const BYTE* data, int length,
                               const _RELK_FRAME_INFO* info, const _VIDEO_PARAM* video, const _AUDIO_PARAM* audio,
                               int paramFlag, int totalSeconds, int baseSecond, void* user) {
  if (!user || !key || !data || length <= 0 || (media != 0 && media != 1)) return 0;
  ReplayFrame frame;
  frame.byDate = true;
  frame.media = media;
  frame.data.assign(data, data + length);
  FrameInfo16(info, frame.info);
  frame.key = info && info->nKeyFrame == 1;
  frame.deviceKey.assign(key, strnlen(key, sizeof(_RELK_DATE_NOTICE::szKey)));
  frame.channel = channel;
  frame.paramFlag = paramFlag != 0;
  // The blocks are read only when the flag announces them; a null pointer then leaves that block
  // zero.
  if (frame.paramFlag) {
    // Names end inside their fields whatever the peer sent.
    if (video) frame.video = *video;
    if (audio) frame.audio = *audio;
    frame.video.szCodec[sizeof frame.video.szCodec - 1] = '\0';
    frame.audio.szCodec[sizeof frame.audio.szCodec - 1] = '\0';
  }
  frame.totalSeconds = totalSeconds;
  frame.baseSecond = baseSecond;
  static_cast<ReplayFeed*>(user)->Take(std::move(frame));
  return 1;
}

// With a bound of 100 and 101 bytes waiting, a video frame is dropped and m_skipToKey set. Once 20
// bytes wait, a non-key video frame is still dropped, as its reference pictures may be missing,
// while a key frame passes and clears the flag. Audio depends on the bound alone and leaves the
// flag as it is.
void ReplayFeed::Take(ReplayFrame frame) {
  const size_t pending = m_pending.load();
  bool drop = pending > m_maxPending;
  if (frame.media == 0) {
    if (drop) m_skipToKey = true;
    drop = drop || (m_skipToKey && !frame.key);
    if (!drop) m_skipToKey = false;
  }
  if (!drop) return Post(std::move(frame));
  ++m_dropped;
  // The frame counts as dropped, yet its parameters travel on with media -1 and no data. Past
  // twice the bound they are lost too, which keeps the queue limited.
  if (frame.byDate && frame.paramFlag && pending <= 2 * m_maxPending) {
    frame.media = -1;
    frame.data.clear();
    Post(std::move(frame));
  }
}

void ReplayFeed::Post(ReplayFrame frame) {
  // By-date frames also count their two parameter blocks, so frames emptied by Take still add to
  // the pending bytes.
  const size_t size = frame.data.size() + (frame.byDate ? sizeof frame.video + sizeof frame.audio : 0);
  m_pending += size;
  auto shared = std::make_shared<ReplayFrame>(std::move(frame));
  QMetaObject::invokeMethod(this, KAVO_HANDED_OFF([this, shared, size] {
                              m_pending -= size;
                              m_sink(*shared);
                            }),
                            Qt::QueuedConnection);
}

namespace {
// Stops at the terminator, so leftover bytes behind a name do not make two equal names differ.
bool SameName(const char* a, const char* b, size_t size) { return std::strncmp(a, b, size) == 0; }
}  // namespace

// A width going from 1920 to 1280 counts as a change; a new frame rate, bit rate, nCodedBits or
// codec configuration alone does not.
bool StreamParamsChanged(const _VIDEO_PARAM& heldVideo, const _AUDIO_PARAM& heldAudio, const _VIDEO_PARAM& video,
                         const _AUDIO_PARAM& audio) {
  return !SameName(heldVideo.szCodec, video.szCodec, sizeof video.szCodec) || heldVideo.nWidth != video.nWidth ||
         heldVideo.nHeight != video.nHeight || heldVideo.nReserved != video.nReserved ||
         !SameName(heldAudio.szCodec, audio.szCodec, sizeof audio.szCodec) ||
         heldAudio.nSampleRate != audio.nSampleRate || heldAudio.nBitsPerSample != audio.nBitsPerSample ||
         heldAudio.nChannels != audio.nChannels;
}

}  // namespace platformrec
