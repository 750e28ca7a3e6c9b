#pragma once
// Bodies of the recordings frames. Fixed answers travel as the block the
// asking side receives; the variable ones are a fixed head and a tail.
// Every body from the wire is checked against its sizes before use.
#include <string>

#include "sdk/relk/RelkRecords.h"

namespace kavo::relk {

// 9046: the search answer without its text pointer; the text follows.
struct SearchAnswerHead {
  char szKey[40];
  int32_t nResult, nStream, nSource, nCount;
};

struct ReplayDataHead {
  char szKey[40];
  int32_t nWord40, nWord44, nMedia, nReserved;
  _RELK_FRAME_INFO info;
  char szPath[kRelkPathSize];
};

enum : int32_t { kDateHasVideo = 1, kDateHasAudio = 2 };
struct DateDataHead {
  char szKey[40];
  int32_t nChannel, nMedia, nFirstFrame, nTotal, nStartSecond, nFlags;  // flags: which blocks follow
  _RELK_FRAME_INFO info;
};

struct DloadDataHead {
  char szKey[40];
  int32_t nWord40, nWord44;
  uint64_t ullOffset, ullTotal;
  char szPath[kRelkPathSize];
};

// Bytes of a value as a body (or the start of one).
template <class T>
std::string BodyOf(const T& value) {
  return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

// The variable bodies from the wire: false when their sizes do not add up.
// Texts come back ended inside their fields, codec data lengths bounded;
// `data` points into the body.
struct ReplayData {
  ReplayDataHead head;
  const char* data;
  size_t length;
};
bool ParseReplayData(const std::string& body, ReplayData& out);

struct DateData {
  DateDataHead head;
  bool hasVideo, hasAudio;
  _VIDEO_PARAM video;
  _AUDIO_PARAM audio;
  const char* data;
  size_t length;
};
bool ParseDateData(const std::string& body, DateData& out);

struct DloadData {
  DloadDataHead head;
  const char* data;
  size_t length;
};
bool ParseDloadData(const std::string& body, DloadData& out);

struct SearchAnswer {
  SearchAnswerHead head;
  const char* text;  // not ended: textLength bytes
  size_t textLength;
};
bool ParseSearchAnswer(const std::string& body, SearchAnswer& out);

// Ends every text of a block from the wire inside its field and drops
// codec data lengths beyond their field.
void TerminateRecordTexts(UINT msg, void* block);
void TrimVideoParam(_VIDEO_PARAM& video);

}  // namespace kavo::relk
