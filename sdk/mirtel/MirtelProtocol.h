#pragma once
// The device-control protocol between the program and its devices.
//
// Transport: one TCP connection per device-control id to the device's
// control port (PtzPort, default 8091), inside TLS (MirtelTls.h: the
// device's self-signed certificate, pinned by the client at first use),
// carrying frames of MirtelWire.h with the magic "MRTL". Texts are GBK bytes.
//
// Session, once TLS is up:
//   1. The device sends HELLO with a fresh nonce.
//   2. The client answers LOGIN with the user name, its proof
//      ClientProof(device nonce, binding, user, password) and a fresh nonce
//      of its own. The password never travels; binding is the TLS session's
//      exported keying material, so a proof is worth nothing in another
//      session.
//   3. The device answers LOGIN_RESULT: 0 accepted, 1 refused (bad user or
//      password), 2 refused for another reason (locked, busy). An accepting
//      device proves that it knows the password too, with
//      DeviceProof(client nonce, binding, user, password); a client that
//      gets a wrong or missing device proof treats the peer as an impostor
//      and drops it. After a refusal the device closes the connection.
//   4. Then either side sends requests at any time. Each side sends PING
//      after 10 s without sending anything; a side that hears nothing for
//      30 s drops the connection. Answers to PING (and the client's clock
//      corrections) are not queued twice while one is still unsent, and a
//      side whose unsent bytes pass kMaxUnsent drops a peer that does not
//      read.
//
// Messages (dir: c = client to device, d = device to client):
//
//   type  name             dir  payload
//   0x01  HELLO            d    str nonce
//   0x02  LOGIN            c    str user, str proof, str client nonce
//   0x03  LOGIN_RESULT     d    i32 result, str model, i32 channels, i32 player mode,
//                               str device proof (empty unless accepted)
//   0x04  PING             c d  -
//   0x05  PONG             c d  -              (answers PING)
//   0x10  AUX_REQUEST      c    str message type, i32 code, i32 flag, str body
//   0x11  AUX_REPLY        d    i32 result, i32 code, str text
//   0x12  PTZ_REQUEST      c    str command text
//   0x13  PTZ_REPLY        d    i32 result, i32 code, str text
//   0x20  STATUS           d    i32 status type, str text
//   0x21  ALARM            d    str 176-byte _DEV_ALARM_INFO (little-endian)
//   0x30  TIME_GET         c    -
//   0x31  TIME             d    i64 device clock, seconds since 1970 (UTC)
//   0x32  TIME_SET         c    i64 seconds since 1970 (UTC)
//   0x40  TALK             c    i32 on (1 start, 0 stop)
//   0x41  MEDIA_PARAM      d    i32 media type, str parameter text
//   0x42  MEDIA_DATA       d    i32 media type, str 16-byte frame info, str data
//   0x43  BROADCAST        c    i32 on, i32 codec, i32 sample rate, i32 bits, i32 channels
//   0x44  IFRAME           c    i32 stream (0 main, 1 sub)
//   0x45  STREAM_OPEN      c    str stream name, i32 login only (1: hold the login, no media)
//   0x46  STREAM_RESULT    d    i32 result (0 streaming or held, 1 no such stream, 2 busy)
//   0x47  TALK_DATA        c    str 16-byte frame info, str voice: G.711 mu-law bytes, or (an AAC
//                               broadcast) one AAC access unit with its ADTS header
//   0x50  REPLAY_FILE      c    str remote path
//   0x51  REPLAY_CONTROL   c    i32 channel (-1 file playback), i32 code, i32 value, str time
//   0x52  NVR_REPLAY       c    i32 channel, str start "YYYYMMDDhhmmss"
//   0x53  REPLAY_STATUS    d    i32 status (7 ended), i32 value (the channel)
//   0x60  UPLOAD_BEGIN     c    i32 kind (1 firmware, 0 configuration), str file name, i64 size
//   0x61  UPLOAD_DATA      c    str bytes
//   0x62  UPLOAD_END       c    -
//   0x63  UPLOAD_RESULT    d    i32 result (0 stored)
//   0x64  DOWNLOAD_FILE    c    i32 kind, str remote path
//   0x65  DOWNLOAD_TIME    c    i32 channel, str start, str end ("YYYYMMDDhhmmss")
//   0x66  DOWNLOAD_BEGIN   d    i32 result (0 follows), i64 size
//   0x67  DOWNLOAD_DATA    d    str bytes
//   0x68  DOWNLOAD_END     d    i32 result (0 complete)
//   0x69  DOWNLOAD_STOP    c    -
//
// Replies carry the seq of their request. STATUS, ALARM, MEDIA_* and
// REPLAY_STATUS are the device's own reports (seq 0): status types 6, 7, 8
// (talk), 26 (channel count, decimal text) and 27 (channel states, one
// '0'/'1' per channel, channel 1 first) come from the device; the client adds
// the connection states 2, 3, 4 and 5 and the transfer states itself and
// drops any such status a device sends (DeviceMaySendStatus).
//
// Media types: 1 file playback parameters, 3 talk-back audio (parameters:
// the RA_START_RESPONSE text; data: G.711 µ-law bytes), 4 recorder playback
// (parameters and data). A playback data item starts with the 20-byte
// header built by EncodeReplayFrameHeader; byte 14 is the frame type.
//
// Live streams (the pull client's CVekStream) use the same session on a
// second connection, to the device's video port, whose frames may be as long
// as kMaxMediaPayload (one whole picture). After the login the client sends
// STREAM_OPEN with the stream name ("mpeg4", "mpeg4cif", "h264-D1", a
// recorder channel as "-N" after it) and the device answers STREAM_RESULT
// (the request's seq), then MEDIA_PARAM of media type 5 (the 848-byte
// _MEDIA_PARAM, little-endian, named "BrenloH264") whenever the parameters
// change and MEDIA_DATA of types 5 (an Annex-B video frame, key frames with
// their parameter sets) and 6 (G.711 audio), each with its _FRAME_INFO (key
// flag 1, ms time stamp). The device also sends ALARM, STATUS 27 and the
// PTZ_REPLY of a PTZ_REQUEST there; the client sends PTZ_REQUEST, TALK and,
// while talk is on, TALK_DATA of 20 ms each. Both sides keep it alive with
// PING as on the control connection. A login-only open gets STREAM_RESULT
// and nothing but keep-alive after it.
//
// Serial registry (reaching a device by serial number, AddDeviceNat): one
// UDP datagram RESOLVE (0x70, str serial) to the registry, answered by
// RESOLVED (0x71, i32 result 0 found, str address, i32 port), same framing.
#include <cstdint>
#include <string>
#include <string_view>

#include "sdk/mirtel/MirtelWire.h"

struct sockaddr_in;

namespace mirtel {

inline constexpr std::string_view kControlMagic = "MRTL";
constexpr uint16_t kDefaultControlPort = 8091;
constexpr uint16_t kDefaultRegistryPort = 8090;
constexpr int kAlarmBlockSize = 176;
constexpr int kFrameInfoSize = 16;
constexpr int kReplayFrameHeaderSize = 20;
// Unsent bytes one side holds for its peer before it gives the peer up.
constexpr size_t kMaxUnsent = 4 * 1024 * 1024;
// Live media connections: the largest frame a reader takes (1,560,576
// bytes) with the fields around it.
constexpr uint32_t kMaxMediaPayload = 0x17D000 + 1024;
// Media types of live streams.
constexpr int32_t kLiveParam = 5;
constexpr int32_t kLiveVideo = 5;
constexpr int32_t kLiveAudio = 6;
enum StreamResultCode : int32_t { kStreamOk = 0, kStreamUnknown = 1, kStreamBusy = 2 };

// "host:port" split; false without a port in 1..65535.
bool ParseHostPort(const std::string& text, std::string& host, int& port);
// An IPv4 socket address of a dotted host and a port; false when unusable.
bool MakeAddress(const std::string& host, int port, sockaddr_in& sa);
// One RESOLVE datagram to a registry at "host:port" (two tries of 300 ms);
// false when none answers with a usable address. Blocks: not for the UI.
bool QueryRegistry(const std::string& registry, const std::string& name, std::string& host, int& port);

// Status types a device reports itself (talk 6 to 9, channel count 26,
// channel states 27); every other status is the client's own.
bool DeviceMaySendStatus(int32_t type);

enum MsgType : uint8_t {
  kHello = 0x01,
  kLogin = 0x02,
  kLoginResult = 0x03,
  kPing = 0x04,
  kPong = 0x05,
  kAuxRequest = 0x10,
  kAuxReply = 0x11,
  kPtzRequest = 0x12,
  kPtzReply = 0x13,
  kStatus = 0x20,
  kAlarm = 0x21,
  kTimeGet = 0x30,
  kTime = 0x31,
  kTimeSet = 0x32,
  kTalk = 0x40,
  kMediaParam = 0x41,
  kMediaData = 0x42,
  kBroadcast = 0x43,
  kIFrame = 0x44,
  kStreamOpen = 0x45,
  kStreamResult = 0x46,
  kTalkData = 0x47,
  kReplayFile = 0x50,
  kReplayControl = 0x51,
  kNvrReplay = 0x52,
  kReplayStatus = 0x53,
  kUploadBegin = 0x60,
  kUploadData = 0x61,
  kUploadEnd = 0x62,
  kUploadResult = 0x63,
  kDownloadFile = 0x64,
  kDownloadTime = 0x65,
  kDownloadBegin = 0x66,
  kDownloadData = 0x67,
  kDownloadEnd = 0x68,
  kDownloadStop = 0x69,
  kResolve = 0x70,
  kResolved = 0x71,
};

// Name of a message type for log lines; "unknown" for others.
const char* MsgTypeName(uint8_t type);

enum LoginResultCode : int32_t { kLoginOk = 0, kLoginRefused = 1, kLoginUnavailable = 2 };

// Messages without fields, of one text field, of one number (MirtelWire.h).
using msg::EmptyMsg;
using msg::IntMsg;
using msg::TextMsg;

using Ping = EmptyMsg<kPing>;
using Pong = EmptyMsg<kPong>;
using TimeGet = EmptyMsg<kTimeGet>;
using UploadEnd = EmptyMsg<kUploadEnd>;
using DownloadStop = EmptyMsg<kDownloadStop>;

struct Hello {
  static constexpr uint8_t kType = kHello;
  std::string nonce;
  void Write(PayloadWriter& w) const { w.Str(nonce); }
  void Read(PayloadReader& r) { nonce = r.Str(); }
};

struct Login {
  static constexpr uint8_t kType = kLogin;
  std::string user, proof, clientNonce;
  void Write(PayloadWriter& w) const { w.Str(user).Str(proof).Str(clientNonce); }
  void Read(PayloadReader& r) {
    user = r.Str();
    proof = r.Str();
    clientNonce = r.Str();
  }
};

struct LoginResult {
  static constexpr uint8_t kType = kLoginResult;
  int32_t result = 0;
  std::string model;
  int32_t channels = 0;
  int32_t playerMode = 0;
  std::string deviceProof;
  void Write(PayloadWriter& w) const { w.I32(result).Str(model).I32(channels).I32(playerMode).Str(deviceProof); }
  void Read(PayloadReader& r) {
    result = r.I32();
    model = r.Str();
    channels = r.I32();
    playerMode = r.I32();
    deviceProof = r.Str();
  }
};

struct AuxRequest {
  static constexpr uint8_t kType = kAuxRequest;
  std::string msgType;
  int32_t code = 0, flag = 0;
  std::string body;
  void Write(PayloadWriter& w) const { w.Str(msgType).I32(code).I32(flag).Str(body); }
  void Read(PayloadReader& r) {
    msgType = r.Str();
    code = r.I32();
    flag = r.I32();
    body = r.Str();
  }
};

// The reply of an AUX or PTZ request.
template <uint8_t T>
struct ReplyMsg {
  static constexpr uint8_t kType = T;
  int32_t result = 0, code = 0;
  std::string text;
  void Write(PayloadWriter& w) const { w.I32(result).I32(code).Str(text); }
  void Read(PayloadReader& r) {
    result = r.I32();
    code = r.I32();
    text = r.Str();
  }
};
using AuxReply = ReplyMsg<kAuxReply>;
using PtzReply = ReplyMsg<kPtzReply>;

using PtzRequest = TextMsg<kPtzRequest>;
using Alarm = TextMsg<kAlarm>;
using ReplayFile = TextMsg<kReplayFile>;
using UploadData = TextMsg<kUploadData>;
using DownloadData = TextMsg<kDownloadData>;
using Resolve = TextMsg<kResolve>;

using Talk = IntMsg<kTalk>;
using IFrame = IntMsg<kIFrame>;
using UploadResult = IntMsg<kUploadResult>;
using StreamResult = IntMsg<kStreamResult>;
using DownloadEnd = IntMsg<kDownloadEnd>;

template <uint8_t T>
struct ClockMsg {
  static constexpr uint8_t kType = T;
  int64_t seconds = 0;
  void Write(PayloadWriter& w) const { w.I64(seconds); }
  void Read(PayloadReader& r) { seconds = r.I64(); }
};
using TimeReply = ClockMsg<kTime>;
using TimeSet = ClockMsg<kTimeSet>;

struct Status {
  static constexpr uint8_t kType = kStatus;
  int32_t type = 0;
  std::string text;
  void Write(PayloadWriter& w) const { w.I32(type).Str(text); }
  void Read(PayloadReader& r) {
    type = r.I32();
    text = r.Str();
  }
};

struct MediaParam {
  static constexpr uint8_t kType = kMediaParam;
  int32_t mediaType = 0;
  std::string text;
  void Write(PayloadWriter& w) const { w.I32(mediaType).Str(text); }
  void Read(PayloadReader& r) {
    mediaType = r.I32();
    text = r.Str();
  }
};

struct MediaData {
  static constexpr uint8_t kType = kMediaData;
  int32_t mediaType = 0;
  std::string info;  // 16 bytes
  std::string data;
  void Write(PayloadWriter& w) const { w.I32(mediaType).Str(info).Str(data); }
  void Read(PayloadReader& r) {
    mediaType = r.I32();
    info = r.Str();
    data = r.Str();
  }
};

struct StreamOpen {
  static constexpr uint8_t kType = kStreamOpen;
  std::string name;
  int32_t loginOnly = 0;
  void Write(PayloadWriter& w) const { w.Str(name).I32(loginOnly); }
  void Read(PayloadReader& r) {
    name = r.Str();
    loginOnly = r.I32();
  }
};

struct TalkData {
  static constexpr uint8_t kType = kTalkData;
  std::string info;  // 16 bytes
  std::string data;
  void Write(PayloadWriter& w) const { w.Str(info).Str(data); }
  void Read(PayloadReader& r) {
    info = r.Str();
    data = r.Str();
  }
};

struct Broadcast {
  static constexpr uint8_t kType = kBroadcast;
  int32_t on = 0, codec = 0, rate = 0, bits = 0, channels = 0;
  void Write(PayloadWriter& w) const { w.I32(on).I32(codec).I32(rate).I32(bits).I32(channels); }
  void Read(PayloadReader& r) {
    on = r.I32();
    codec = r.I32();
    rate = r.I32();
    bits = r.I32();
    channels = r.I32();
  }
};

struct ReplayControl {
  static constexpr uint8_t kType = kReplayControl;
  int32_t channel = -1, code = 0, value = 0;
  std::string time;
  void Write(PayloadWriter& w) const { w.I32(channel).I32(code).I32(value).Str(time); }
  void Read(PayloadReader& r) {
    channel = r.I32();
    code = r.I32();
    value = r.I32();
    time = r.Str();
  }
};

struct NvrReplay {
  static constexpr uint8_t kType = kNvrReplay;
  int32_t channel = 0;
  std::string start;
  void Write(PayloadWriter& w) const { w.I32(channel).Str(start); }
  void Read(PayloadReader& r) {
    channel = r.I32();
    start = r.Str();
  }
};

struct ReplayStatus {
  static constexpr uint8_t kType = kReplayStatus;
  int32_t status = 0, value = 0;
  void Write(PayloadWriter& w) const { w.I32(status).I32(value); }
  void Read(PayloadReader& r) {
    status = r.I32();
    value = r.I32();
  }
};

struct UploadBegin {
  static constexpr uint8_t kType = kUploadBegin;
  int32_t kind = 0;
  std::string name;
  int64_t size = 0;
  void Write(PayloadWriter& w) const { w.I32(kind).Str(name).I64(size); }
  void Read(PayloadReader& r) {
    kind = r.I32();
    name = r.Str();
    size = r.I64();
  }
};

struct DownloadFile {
  static constexpr uint8_t kType = kDownloadFile;
  int32_t kind = 0;
  std::string path;
  void Write(PayloadWriter& w) const { w.I32(kind).Str(path); }
  void Read(PayloadReader& r) {
    kind = r.I32();
    path = r.Str();
  }
};

struct DownloadTime {
  static constexpr uint8_t kType = kDownloadTime;
  int32_t channel = 0;
  std::string start, end;
  void Write(PayloadWriter& w) const { w.I32(channel).Str(start).Str(end); }
  void Read(PayloadReader& r) {
    channel = r.I32();
    start = r.Str();
    end = r.Str();
  }
};

struct DownloadBegin {
  static constexpr uint8_t kType = kDownloadBegin;
  int32_t result = 0;
  int64_t size = 0;
  void Write(PayloadWriter& w) const { w.I32(result).I64(size); }
  void Read(PayloadReader& r) {
    result = r.I32();
    size = r.I64();
  }
};

struct Resolved {
  static constexpr uint8_t kType = kResolved;
  int32_t result = 0;
  std::string address;
  int32_t port = 0;
  void Write(PayloadWriter& w) const { w.I32(result).Str(address).I32(port); }
  void Read(PayloadReader& r) {
    result = r.I32();
    address = r.Str();
    port = r.I32();
  }
};

// One whole frame of a message.
template <class M>
std::string Pack(const M& msg, uint32_t seq = 0) {
  PayloadWriter w;
  msg.Write(w);
  return EncodeFrame(kControlMagic, M::kType, seq, w.Bytes());
}

// False when the frame is of another type or its payload does not hold
// exactly the message's fields.
template <class M>
bool Unpack(const Frame& frame, M& msg) {
  if (frame.type != M::kType) return false;
  PayloadReader r(frame.payload);
  msg.Read(r);
  return r.Done();
}

// The 20-byte header in front of every playback data item:
//   0  u32 LE  length of the data that follows the header
//   4  u64 LE  time stamp, milliseconds
//   12 u16 LE  frame number
//   14 u8      frame type: 0 video, 1 audio, 2 video with recorder time
//              stamp, 3 recorder audio
//   15 u8      1 for a key frame
//   16 4 bytes zero
std::string EncodeReplayFrameHeader(uint32_t length, uint64_t stampMs, uint16_t number, uint8_t frameType,
                                    bool keyFrame);

// The 16-byte frame information that travels with media data, as the
// program's _FRAME_INFO lays it out: i32 flag word, i32 zero, double time
// stamp in milliseconds, little-endian.
std::string EncodeFrameInfo(int32_t flags, double stampMs);

}  // namespace mirtel
