// Fuzz entry for the relay SDK's frame parser and the bodies it hands on.
// The first byte picks the chunk size the stream is fed in, as TCP may cut
// it anywhere. Built as a libFuzzer target in clang builds and run over
// seeds and their mutations by relk_tests everywhere.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "sdk/relk/RelkRecordWire.h"
#include "sdk/relk/RelkWire.h"

namespace {

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

void CheckBody(const kavo::relk::RelkFrame& frame) {
  using namespace kavo::relk;
  Require(frame.body.size() <= kMaxRelkBody);
  DevListBody list;
  if (ParseDevListBody(frame.body, list)) {
    Require(list.count >= 0 && list.count <= kMaxRelkListItems);
    Require(8 + static_cast<size_t>(list.count) * kRelkItemBytes == frame.body.size());
  }
  AvBody av;
  if (ParseAvBody(frame.body, av)) {
    Require(av.key[sizeof av.key - 1] == '\0');
    Require(av.length > 0 && av.data + av.length == frame.body.data() + frame.body.size());
  }
  // The recordings bodies: whatever they claim, their parts lie inside the body.
  const char* end = frame.body.data() + frame.body.size();
  ReplayData replay;
  if (ParseReplayData(frame.body, replay))
    Require(replay.length > 0 && replay.data + replay.length == end && !replay.head.szPath[kRelkPathSize - 1]);
  DateData day;
  if (ParseDateData(frame.body, day)) {
    Require(day.length > 0 && day.data + day.length == end);
    Require(day.video.nPrivLen >= 0 && day.video.nPrivLen <= static_cast<int32_t>(sizeof day.video.priv));
  }
  DloadData download;
  if (ParseDloadData(frame.body, download)) Require(download.data + download.length == end);
  SearchAnswer search;
  if (ParseSearchAnswer(frame.body, search)) Require(search.textLength <= kRelkMaxFileListText);
  ForwardedBody forwarded;
  if (ParseForwardedBody(frame.body, forwarded)) {
    Require(forwarded.hops >= 0 && forwarded.type != kForwarded && forwarded.type != kLogin);
    Require(forwarded.inner.size() + 8 == frame.body.size());
  }
  // The instance ids of a login and of its verdict: hex of their size, or none.
  if (frame.body.size() >= kLoginUserField) {
    char user[kLoginUserField];
    std::memcpy(user, frame.body.data(), sizeof user);
    user[sizeof user - 1] = '\0';
    const std::string id = LoginUserId(user);
    Require(id.empty() || id.size() == kInstanceIdSize);
  }
  BodyReader verdict(frame.body);
  int32_t result = 0;
  if (verdict.Int32(result)) {
    const std::string id = ReadInstanceId(verdict);
    Require(id.empty() || id.size() == kInstanceIdSize);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t chunk = 1 + data[0] % 64;
  kavo::relk::RelkFrameParser parser;
  kavo::relk::RelkFrame frame;
  size_t frames = 0;
  for (size_t at = 1; at < size; at += chunk) {
    const size_t n = size - at < chunk ? size - at : chunk;
    const bool ok = parser.Feed(data + at, n);
    while (parser.Next(frame)) {
      ++frames;
      Require(frames * kavo::relk::kRelkHeaderSize <= size);
      CheckBody(frame);
    }
    if (!ok) {
      Require(parser.Failed() && !parser.Feed("x", 1));
      break;
    }
  }
  return 0;
}
