/*
 * Runs one fuzz input through the recorder parsers in two independent ways: as a byte stream cut
 * into frames and tried against every listed message type, and as text for the request,
 * configuration and firmware readers. A result that breaks a rule ends the process through
 * Require, which the fuzzer sees as a crash.
 */
#include "tests/dravik/DravikFuzzBody.h"

#include <string>

#include "sdk/dravik/DravikProtocol.h"
#include "tools/nvrsim/Firmware.h"
#include "tools/nvrsim/NvrState.h"

using namespace dravik;

namespace {

// Unlike assert, the trap stays active in builds with NDEBUG.
void Require(bool condition) {
  if (!condition) __builtin_trap();
}

template <class M>
void TryOne(const mirtel::Frame& frame) {
  M msg;
  // An accepted message must pack to the same size again, so a decoder that ignores surplus
  // payload bytes is caught.
  if (Unpack(frame, msg)) Require(Pack(msg, frame.seq).size() == mirtel::kHeaderSize + frame.payload.size());
}

template <class... M>
void TryAll(const mirtel::Frame& frame) {
  (TryOne<M>(frame), ...);
}

void FuzzFrames(const char* bytes, size_t size) {
  mirtel::FrameParser parser(kMagic);
  size_t half = size / 2;
  // A frame that crosses the middle must wait for the second piece; 7 bytes arrive as 3 and 4.
  parser.Feed(bytes, half);
  mirtel::Frame frame;
  for (int piece = 0; piece < 2; ++piece) {
    mirtel::FrameParser::Result r;
    while ((r = parser.Next(frame)) == mirtel::FrameParser::kFrame) {
      Require(frame.payload.size() <= mirtel::kMaxPayload);
      TryAll<Hello, Login, LoginResult, KeepAlive, Bye, Get, Set, SysCtl, Answer, Event, Restore, RestoreResult,
             dravik::Reboot, PutBegin, PutData, PutEnd, PutProgress, PutResult, GetFile, FileBegin, FileData, FileEnd>(
          frame);
      IsOnlineMap(frame.payload);
    }
    if (r == mirtel::FrameParser::kError) break;
    parser.Feed(bytes + half, size - half);
  }
}

// Request texts as a recorder receives them; every command that changes state.
void FuzzRequests(const char* bytes, size_t size) {
  static const NvrState base = DefaultNvrState(4, "admin", "pw");
  std::string text(bytes, size);
  for (int command : {2025, 2520, 2525, 2530, 3025, 3501, 3503, 3601}) {
    // A fresh copy keeps one command's changes from reaching the next.
    NvrState s = base;
    if (!ApplyRequest(s, command, text, 1700000000)) continue;
    Require(s.accounts.size() <= static_cast<size_t>(kMaxAccounts) && s.accounts.size() >= 2);
    for (const std::string& schedule : s.schedules) Require(schedule.size() == kScheduleLength);
  }
  NvrState imported = base;
  ApplyConfigFile(imported, text);
  std::string version;
  if (ReadFirmwareVersion(text, version)) Require(!version.empty() && version.size() < 64);
}

}  // namespace

void FuzzRecorderInput(const uint8_t* data, size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  FuzzFrames(bytes, size);
  FuzzRequests(bytes, size);
}
