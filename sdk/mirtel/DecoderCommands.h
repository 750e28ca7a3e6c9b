#pragma once
// The device commands a network decoder takes over the device-control
// channel (message type SYSTEM_CONTROL_MESSAGE): a play list to show, or
// stop. Both carry kDecoderFlag as their flag, which the decoder checks;
// other device commands pass 0 there.
namespace mirtel {

constexpr const char* kDecoderMsgType = "SYSTEM_CONTROL_MESSAGE";
constexpr long kCmdDecoderPlayList = 5001;
constexpr long kCmdDecoderStop = 5002;
constexpr long kDecoderFlag = 0x50010000;

}  // namespace mirtel
