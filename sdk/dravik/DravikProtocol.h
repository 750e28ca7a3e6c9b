#pragma once
// The wire protocol between the recorder SDK and a recorder.
//
// Transport: one TCP connection per login to the recorder's control port,
// inside TLS (sdk/mirtel/MirtelTls.h: the recorder's self-signed
// certificate, pinned by the client at first use under "dravik:ADDRESS:PORT"),
// carrying frames of sdk/mirtel/MirtelWire.h (16-byte big-endian header,
// payload at most 256 KiB) with the magic "DRVK". Texts are GB2312 bytes.
//
// Session, once TLS is up:
//   1. The recorder sends HELLO with a fresh nonce.
//   2. The client answers LOGIN with the user name, its proof
//      mirtel::ClientProof(recorder nonce, binding, user, password) and a
//      fresh nonce of its own. The password never travels; binding is the TLS
//      session's exported keying material, so a proof is worth nothing in
//      another session, and a listener sees neither nonce nor proof.
//   3. The recorder answers LOGIN_RESULT: 0 accepted, 1 bad user or password,
//      2 refused for another reason (busy, starting). An accepting recorder
//      proves that it knows the password too, with
//      mirtel::DeviceProof(client nonce, binding, user, password); a client
//      that gets a wrong or missing proof sends nothing more. After a refusal
//      the recorder closes the connection.
//   4. Either side sends KEEPALIVE after 5 s without sending; a side that
//      hears nothing for 15 s drops the connection.
//
// Messages (dir: c = client to recorder, d = recorder to client):
//
//   type  name            dir  payload
//   0x01  HELLO           d    str nonce
//   0x02  LOGIN           c    str user, str proof, str client nonce
//   0x03  LOGIN_RESULT    d    i32 result, i32 channel count, str online map,
//                              str recorder proof (empty unless accepted)
//   0x04  KEEPALIVE       c d  -
//   0x05  BYE             c    -               (logout; the recorder closes)
//   0x10  GET             c    i32 command
//   0x11  SET             c    i32 command, str text
//   0x12  SYSCTL          c    i32 command, str text
//   0x13  ANSWER          d    i32 word (command in bits 0-23, refusal flag in
//                              bits 24-31), str text
//   0x14  EVENT           d    i32 status type, str text (50 channel count,
//                              51 online map)
//   0x20  RESTORE         c    -
//   0x21  RESTORE_RESULT  d    i32 result (0 done); seq of the RESTORE
//   0x22  REBOOT          c    -
//   0x30  PUT_BEGIN       c    i32 kind (1 configuration, 2 firmware), i64 size
//   0x31  PUT_DATA        c    str bytes (at most 64 KiB)
//   0x32  PUT_END         c    -
//   0x33  PUT_PROGRESS    d    i32 percent of the bytes the recorder took
//   0x34  PUT_RESULT      d    i32 result (0 stored)
//   0x38  GET_FILE        c    i32 kind (1 configuration)
//   0x39  FILE_BEGIN      d    i32 result (0 follows), i64 size
//   0x3A  FILE_DATA       d    str bytes (at most 64 KiB)
//   0x3B  FILE_END        d    i32 result (0 complete)
//
// Requests carry a seq of the client's choice; ANSWER, RESTORE_RESULT and the
// transfer replies carry the seq of their request, and a reply whose seq names
// no request of the connection is dropped. Only one transfer runs per
// connection at a time.
#include <cstdint>
#include <string>
#include <string_view>

#include "sdk/mirtel/MirtelWire.h"

namespace dravik {

inline constexpr std::string_view kMagic = "DRVK";
constexpr uint32_t kMaxChunk = 64 * 1024;
// Longest configuration text either side accepts.
constexpr uint32_t kMaxText = 128 * 1024;
// Largest file either side transfers.
constexpr int64_t kMaxFileSize = 64LL * 1024 * 1024;
constexpr int kMaxChannels = 256;
// Longest nonce either side accepts.
constexpr size_t kMaxNonce = 256;
constexpr int kCommandMask = 0x00FFFFFF;

enum MsgType : uint8_t {
  kHello = 0x01,
  kLogin = 0x02,
  kLoginResult = 0x03,
  kKeepAlive = 0x04,
  kBye = 0x05,
  kGet = 0x10,
  kSet = 0x11,
  kSysCtl = 0x12,
  kAnswer = 0x13,
  kEvent = 0x14,
  kRestore = 0x20,
  kRestoreResult = 0x21,
  kReboot = 0x22,
  kPutBegin = 0x30,
  kPutData = 0x31,
  kPutEnd = 0x32,
  kPutProgress = 0x33,
  kPutResult = 0x34,
  kGetFile = 0x38,
  kFileBegin = 0x39,
  kFileData = 0x3A,
  kFileEnd = 0x3B,
};

enum LoginResultCode : int32_t { kLoginOk = 0, kLoginRefused = 1, kLoginUnavailable = 2 };
enum FileKind : int32_t { kConfigFile = 1, kFirmware = 2 };

const char* MsgTypeName(uint8_t type);

// The message shapes of the wire (MirtelWire.h); this protocol's Pack
// writes its own magic.
using mirtel::msg::EmptyMsg;
using mirtel::msg::IntMsg;

using KeepAlive = EmptyMsg<kKeepAlive>;
using Bye = EmptyMsg<kBye>;
using Restore = EmptyMsg<kRestore>;
using Reboot = EmptyMsg<kReboot>;
using PutEnd = EmptyMsg<kPutEnd>;

using Get = IntMsg<kGet>;
using RestoreResult = IntMsg<kRestoreResult>;
using PutProgress = IntMsg<kPutProgress>;
using PutResult = IntMsg<kPutResult>;
using GetFile = IntMsg<kGetFile>;
using FileEnd = IntMsg<kFileEnd>;

template <uint8_t T>
struct BytesMsg {
  static constexpr uint8_t kType = T;
  std::string bytes;
  void Write(mirtel::PayloadWriter& w) const { w.Str(bytes); }
  void Read(mirtel::PayloadReader& r) {
    bytes = r.Str();
    if (bytes.size() > kMaxChunk) r.Fail();
  }
};
using Hello = BytesMsg<kHello>;
using PutData = BytesMsg<kPutData>;
using FileData = BytesMsg<kFileData>;

struct Login {
  static constexpr uint8_t kType = kLogin;
  std::string user, proof, clientNonce;
  void Write(mirtel::PayloadWriter& w) const { w.Str(user).Str(proof).Str(clientNonce); }
  void Read(mirtel::PayloadReader& r) {
    user = r.Str();
    proof = r.Str();
    clientNonce = r.Str();
    if (clientNonce.size() > kMaxNonce) r.Fail();
  }
};

struct LoginResult {
  static constexpr uint8_t kType = kLoginResult;
  int32_t result = 0;
  int32_t channels = 0;
  std::string online;
  std::string recorderProof;
  void Write(mirtel::PayloadWriter& w) const { w.I32(result).I32(channels).Str(online).Str(recorderProof); }
  void Read(mirtel::PayloadReader& r) {
    result = r.I32();
    channels = r.I32();
    online = r.Str();
    recorderProof = r.Str();
    if (channels < 0 || channels > kMaxChannels || online.size() > kMaxChannels) r.Fail();
  }
};

// A command with its text: SET, SYSCTL, ANSWER (word) and EVENT (type).
template <uint8_t T>
struct CommandMsg {
  static constexpr uint8_t kType = T;
  int32_t command = 0;
  std::string text;
  void Write(mirtel::PayloadWriter& w) const { w.I32(command).Str(text); }
  void Read(mirtel::PayloadReader& r) {
    command = r.I32();
    text = r.Str();
    if (text.size() > kMaxText) r.Fail();
  }
};
using Set = CommandMsg<kSet>;
using SysCtl = CommandMsg<kSysCtl>;
using Answer = CommandMsg<kAnswer>;
using Event = CommandMsg<kEvent>;

struct PutBegin {
  static constexpr uint8_t kType = kPutBegin;
  int32_t kind = 0;
  int64_t size = 0;
  void Write(mirtel::PayloadWriter& w) const { w.I32(kind).I64(size); }
  void Read(mirtel::PayloadReader& r) {
    kind = r.I32();
    size = r.I64();
    if (size < 0 || size > kMaxFileSize) r.Fail();
  }
};

struct FileBegin {
  static constexpr uint8_t kType = kFileBegin;
  int32_t result = 0;
  int64_t size = 0;
  void Write(mirtel::PayloadWriter& w) const { w.I32(result).I64(size); }
  void Read(mirtel::PayloadReader& r) {
    result = r.I32();
    size = r.I64();
    if (size < 0 || size > kMaxFileSize) r.Fail();
  }
};

template <class M>
std::string Pack(const M& msg, uint32_t seq = 0) {
  mirtel::PayloadWriter w;
  msg.Write(w);
  return mirtel::EncodeFrame(kMagic, M::kType, seq, w.Bytes());
}

// False when the frame is of another type or its payload does not hold
// exactly the message's fields within their bounds.
template <class M>
bool Unpack(const mirtel::Frame& frame, M& msg) {
  if (frame.type != M::kType) return false;
  mirtel::PayloadReader r(frame.payload);
  msg.Read(r);
  return r.Done();
}

// Answer word of a command with its refusal flag (bits 24-31).
inline int32_t AnswerWord(int command, int flag) {
  return static_cast<int32_t>((static_cast<uint32_t>(command) & kCommandMask) |
                              (static_cast<uint32_t>(flag & 0xFF) << 24));
}

// An online map is '0'/'1' per channel; anything else is not one.
bool IsOnlineMap(std::string_view map);

}  // namespace dravik
