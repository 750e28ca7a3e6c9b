/*
 * Turns the bodies of recordings frames into structs whose texts end inside their fields and whose
 * lengths fit the data. The parsers for variable bodies check the size first, copy the fixed head
 * out, and leave the output pointing at the tail within the body, so the body must outlive the
 * output and stay unchanged. Fixed blocks are repaired in place, with the message number choosing
 * which fields to end.
 */
#include "sdk/relk/RelkRecordWire.h"

#include <cstring>

namespace kavo::relk {

void TrimVideoParam(_VIDEO_PARAM& video) {
  video.szCodec[sizeof video.szCodec - 1] = '\0';
  // An impossible length becomes 0 instead of being cut to the field size, so the codec data
  // counts as absent.
  if (video.nPrivLen < 0 || video.nPrivLen > static_cast<int32_t>(sizeof video.priv)) video.nPrivLen = 0;
}

// No size is passed in, so the block must already be known to be as large as the struct of its
// message, and at least 40 bytes for a message without a case.
void TerminateRecordTexts(UINT msg, void* block) {
  auto* text = static_cast<char*>(block);
  switch (msg) {
    case WM_RELK_REQ_REPLAY_SEARCH: {
      auto* req = static_cast<_RELK_SEARCH_REQ*>(block);
      req->szStart[sizeof req->szStart - 1] = '\0';
      req->szEnd[sizeof req->szEnd - 1] = '\0';
      break;
    }
    case WM_RELK_REQ_REPLAY_START:
    case WM_RELK_REQ_DLOAD_START: static_cast<_RELK_FILE_REQ*>(block)->szPath[kRelkPathSize - 1] = '\0'; break;
    case WM_RELK_REQ_REPLAY_CONTROL:
    case WM_RELK_REQ_REPLAY_SEEK:
    case WM_RELK_REQ_REPLAY_SPEED:
    case WM_RELK_REQ_DLOAD_STOP: static_cast<_RELK_REPLAY_CTRL*>(block)->szPath[kRelkPathSize - 1] = '\0'; break;
    case WM_RELK_REQ_REPLAY_START_BYDATE:
    case WM_RELK_REQ_REPLAY_CONTROL_BYDATE:
    case WM_RELK_REQ_REPLAY_SEEK_BYDATE:
    case WM_RELK_REQ_REPLAY_SPEED_BYDATE:
      text[43] = '\0';  // their key field is 44 bytes
      // Leaves before the cut at byte 39 below, which would shorten a key of 40 to 43 characters.
      return;
    case WM_RELK_RSP_REPLAY_START: {
      auto* rsp = static_cast<_RELK_REPLAY_START_RSP*>(block);
      rsp->audio.szCodec[sizeof rsp->audio.szCodec - 1] = '\0';
      TrimVideoParam(rsp->video);
      rsp->szPath[kRelkPathSize - 1] = '\0';
      break;
    }
    case WM_RELK_RSP_DLOAD_START: static_cast<_RELK_DLOAD_START_RSP*>(block)->szPath[kRelkPathSize - 1] = '\0'; break;
    case WM_RELK_REPLAY_STOPPED:
    case WM_RELK_DLOAD_STOPPED: static_cast<_RELK_FILE_NOTICE*>(block)->szPath[kRelkPathSize - 1] = '\0'; break;
    default: break;
  }
  text[39] = '\0';
}

namespace {
// A fixed head with its texts ended, then a tail of at least one byte.
template <class Head>
bool SplitHeadAndTail(const std::string& body, Head& head, const char** data, size_t* length) {
  if (body.size() <= sizeof head) return false;
  // Copied out, since the bytes of a string need not be aligned for the struct.
  std::memcpy(&head, body.data(), sizeof head);
  head.szKey[sizeof head.szKey - 1] = '\0';
  *data = body.data() + sizeof head;
  *length = body.size() - sizeof head;
  return true;
}
}  // namespace

bool ParseReplayData(const std::string& body, ReplayData& out) {
  if (!SplitHeadAndTail(body, out.head, &out.data, &out.length)) return false;
  out.head.szPath[kRelkPathSize - 1] = '\0';
  return true;
}

bool ParseDateData(const std::string& body, DateData& out) {
  if (body.size() <= sizeof out.head) return false;
  std::memcpy(&out.head, body.data(), sizeof out.head);
  out.head.szKey[sizeof out.head.szKey - 1] = '\0';
  out.hasVideo = out.head.nFlags & kDateHasVideo;
  out.hasAudio = out.head.nFlags & kDateHasAudio;
  size_t at = sizeof out.head;
  const size_t blocks = (out.hasVideo ? sizeof out.video : 0) + (out.hasAudio ? sizeof out.audio : 0);
  // The head takes 88 bytes (40 of key, 24 of numbers, 24 of frame info), so with no flags set the
  // data starts at 88 and the shortest body accepted is 89 bytes.
  if (body.size() <= at + blocks) return false;
  // Cleared so that a block the flags leave out reads as zeros, not as values of an earlier parse.
  out.video = {};
  out.audio = {};
  if (out.hasVideo) {
    std::memcpy(&out.video, body.data() + at, sizeof out.video);
    TrimVideoParam(out.video);
    at += sizeof out.video;
  }
  if (out.hasAudio) {
    std::memcpy(&out.audio, body.data() + at, sizeof out.audio);
    out.audio.szCodec[sizeof out.audio.szCodec - 1] = '\0';
    at += sizeof out.audio;
  }
  out.data = body.data() + at;
  out.length = body.size() - at;
  return true;
}

bool ParseDloadData(const std::string& body, DloadData& out) {
  if (!SplitHeadAndTail(body, out.head, &out.data, &out.length)) return false;
  out.head.szPath[kRelkPathSize - 1] = '\0';
  return true;
}

bool ParseSearchAnswer(const std::string& body, SearchAnswer& out) {
  // A body of just the 56-byte head is valid here, unlike in the data parsers: a failed search has
  // no text.
  if (body.size() < sizeof out.head || body.size() > sizeof out.head + kRelkMaxFileListText) return false;
  std::memcpy(&out.head, body.data(), sizeof out.head);
  out.head.szKey[sizeof out.head.szKey - 1] = '\0';
  out.text = body.data() + sizeof out.head;
  out.textLength = body.size() - sizeof out.head;
  return true;
}

}  // namespace kavo::relk
