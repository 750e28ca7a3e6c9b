/*
 * Pushes one byte string through the parsers and decoders; their return values are mostly ignored,
 * so what can fail a run is a crash, a sanitizer report or a trap from Require. FuzzNetworkInput
 * hands the same bytes to the three other entry points in turn. In the control stream two parsers
 * advance in lockstep through NextOfBoth, and each frame they agree on is tried against the whole
 * list of message types.
 */
#include "tests/devctl/FrameFuzzBody.h"

#include <cstring>
#include <string>

#include "live/DevAlarmBlock.h"
#include "sdk/findra/FindraProtocol.h"
#include "sdk/mirtel/MirtelProtocol.h"

using namespace mirtel;

namespace {

// The result of Unpack is dropped on purpose: refusing a frame is as good an outcome as decoding
// it.
template <class M>
void TryOne(const Frame& frame) {
  M msg;
  Unpack(frame, msg);
}

template <class... M>
void TryAll(const Frame& frame) {
  (TryOne<M>(frame), ...);
}

// Unlike assert, the trap also fires in builds with NDEBUG, and it ends the process at once so
// that the fuzzer keeps the input.
void Require(bool condition) {
  if (!condition) __builtin_trap();
}

// A parser in wipe mode (a recorder's control channel) beside the plain one
// over the same bytes: it must hand out the very same frames.
FrameParser::Result NextOfBoth(FrameParser& parser, FrameParser& wiping, Frame& frame) {
  Frame wiped;
  const FrameParser::Result r = parser.Next(frame);
  Require(wiping.Next(wiped) == r && wiping.Pending() == parser.Pending() &&
          std::strcmp(wiping.Error(), parser.Error()) == 0);
  if (r == FrameParser::kFrame)
    Require(wiped.type == frame.type && wiped.seq == frame.seq && wiped.payload == frame.payload);
  return r;
}

}  // namespace

void FuzzControlStream(const uint8_t* data, size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  FrameParser parser(kControlMagic), wiping(kControlMagic);
  wiping.WipeConsumed();
  // Cutting the input makes a frame straddle two Feed calls: with 5 bytes the parsers first see 2,
  // then the other 3.
  size_t half = size / 2;
  parser.Feed(bytes, half);
  wiping.Feed(bytes, half);
  Frame frame;
  for (int piece = 0; piece < 2; ++piece) {
    FrameParser::Result r;
    while ((r = NextOfBoth(parser, wiping, frame)) == FrameParser::kFrame)
      TryAll<Hello, Login, LoginResult, AuxRequest, AuxReply, PtzRequest, PtzReply, Status, Alarm, TimeReply, TimeSet,
             Talk, MediaParam, MediaData, Broadcast, IFrame, mirtel::ReplayFile, ReplayControl, NvrReplay, ReplayStatus,
             UploadBegin, UploadData, UploadResult, mirtel::DownloadFile, DownloadTime, DownloadBegin, DownloadData,
             DownloadEnd, Resolve, Resolved>(frame);
    Status status;
    if (Unpack(frame, status)) (void)DeviceMaySendStatus(status.type);
    if (r == FrameParser::kError) break;
    parser.Feed(bytes + half, size - half);
    wiping.Feed(bytes + half, size - half);
  }
}

void FuzzSearchDatagram(const uint8_t* data, size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  Frame frame;
  if (findra::ParseDatagram(bytes, size, frame)) {
    findra::Answer answer;
    findra::DeviceRequest request;
    findra::DeviceResult result;
    findra::Tunnel tunnel;
    findra::UnpackAnswer(frame, answer);
    findra::UnpackRequest(frame, request);
    findra::UnpackResult(frame, result);
    findra::UnpackTunnel(frame, tunnel);
  }
}

void FuzzAlarmBlock(const uint8_t* data, size_t size) {
  _DEV_ALARM_INFO info;
  // A refused block leaves nothing to check, so info is read only after a successful decode.
  if (!DecodeDevAlarmBlock(data, size, info)) return;
  // What the alarm list reads of it: a text that ends within its field.
  volatile size_t length = std::strlen(info.szText);
  (void)length;
}

void FuzzNetworkInput(const uint8_t* data, size_t size) {
  FuzzControlStream(data, size);
  FuzzSearchDatagram(data, size);
  FuzzAlarmBlock(data, size);
}
