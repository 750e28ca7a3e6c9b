#include "tests/devctl/FrameFuzzBody.h"

#include "sdk/findra/FindraProtocol.h"
#include "sdk/mirtel/MirtelProtocol.h"

using namespace mirtel;

namespace {

template <class M>
void TryOne(const Frame& frame) {
  M msg;
  Unpack(frame, msg);
}

template <class... M>
void TryAll(const Frame& frame) {
  (TryOne<M>(frame), ...);
}

}  // namespace

void FuzzNetworkInput(const uint8_t* data, size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  FrameParser parser(kControlMagic);
  size_t half = size / 2;
  parser.Feed(bytes, half);
  Frame frame;
  for (int piece = 0; piece < 2; ++piece) {
    FrameParser::Result r;
    while ((r = parser.Next(frame)) == FrameParser::kFrame)
      TryAll<Hello, Login, LoginResult, AuxRequest, AuxReply, PtzRequest, PtzReply, Status, Alarm, TimeReply,
             TimeSet, Talk, MediaParam, MediaData, Broadcast, IFrame, mirtel::ReplayFile, ReplayControl, NvrReplay,
             ReplayStatus, UploadBegin, UploadData, UploadResult, mirtel::DownloadFile, DownloadTime, DownloadBegin,
             DownloadData, DownloadEnd, Resolve, Resolved>(frame);
    if (r == FrameParser::kError) break;
    parser.Feed(bytes + half, size - half);
  }
  if (findra::ParseDatagram(bytes, size, frame)) {
    findra::Answer answer;
    findra::DeviceRequest request;
    findra::DeviceResult result;
    findra::UnpackAnswer(frame, answer);
    findra::UnpackRequest(frame, request);
    findra::UnpackResult(frame, result);
  }
}
