#pragma once
// The RTSP pull client: one control for the whole program. Streams are added
// by url and get an id chosen by the control; their frames are read by a
// registered reader (ReadVideoFrame/ReadAudioFrame) or, for streams without
// a reader, pushed as data events. Every advised sink sees the events of
// every stream, on the thread that created the control (the UI thread), and
// filters by its own stream id.
#include <cstdint>

#include "sys/WinTypes.h"

namespace kavo {

// Status codes of StatusNotify. Receivers act on 5 (online), 6 and 75
// (offline); 63 to 75 are all connection states.
enum PulvexStatus : long {
  kStatusOnline = 5,         // media flows (or the login is held)
  kStatusOffline = 6,        // a connection attempt failed
  kStatusAlarm = 7,          // block carries a _DEV_ALARM_INFO
  kStatusPtzAnswer = 10,     // text carries the device's PTZ answer
  kStatusConnecting = 63,    // first connection attempt
  kStatusReconnecting = 64,  // connecting again after a loss
  kStatusAuthFailed = 65,    // the device refused user or password
  kStatusNoMedia = 66,       // the url answers but carries nothing we can play
  // Why an attempt failed, each just before its 6: what the operator is told.
  kStatusNotFound = 67,           // the server does not know the stream's path
  kStatusConnectionRefused = 68,  // nothing listens at the address and port
  kStatusNoAnswer = 69,           // connected, or trying to, but nothing came back
  kStatusTransportRefused = 70,   // neither RTP over TCP nor over UDP was accepted
  kStatusFallbackOpened = 71,     // the url's path is unknown: its fallback (text) is opened instead
  kStatusClosedByPeer = 75,       // the stream ended, stalled or broke
  kStatusChannelState = 77,       // text carries the NVR channel states
};

// Sink of the control's events. Texts are UTF-8; blocks are 176 bytes
// (status), 848 bytes (_MEDIA_PARAM) and 16 bytes (_FRAME_INFO).
class _IPulvexCtrlEvents {
 public:
  virtual ~_IPulvexCtrlEvents() = default;
  virtual void StatusNotify(long streamId, long code, const char* text, const BYTE* block) = 0;  // dispid 1
  virtual void MediaRecv(long streamId, long mediaType, const BYTE* param, long reserved) = 0;   // dispid 2
  virtual void VideoDataRecv(long streamId, const BYTE* data, long len, const BYTE* info, long infoLen) = 0;  // 3
  virtual void AudioDataRecv(long streamId, const BYTE* data, long len, const BYTE* info, long infoLen) = 0;  // 4
};

class IPulvexCtrl {
 public:
  virtual ~IPulvexCtrl() = default;

  // Observers in place of connection points; a sink is called on the UI
  // thread only and must stay alive until it is unadvised.
  virtual void Advise(_IPulvexCtrlEvents* sink) = 0;
  virtual void Unadvise(_IPulvexCtrlEvents* sink) = 0;

  // A new stream id (> 0) at once; the connection runs in the background.
  // 0 or less only for a url or scheme the control cannot use.
  virtual long AddStream(const char* url, const char* user, const char* pwd, long transport) = 0;  // dispid 3
  virtual long AddStreamBySerial(const char* serial, uint16_t port, const char* name, const char* user, const char* pwd,
                                 long transport) = 0;  // dispid 5
  // The stream's events and frames stop; returns at once.
  virtual long DeleteStream(long streamId) = 0;                     // dispid 2
  virtual long RegisterReader(long streamId, long readerId) = 0;    // dispid 10
  virtual long UnregisterReader(long streamId, long readerId) = 0;  // dispid 11
  // 0 with *len >= 1: one whole frame copied into buf (capacity *len on
  // entry) and its _FRAME_INFO into info. Anything else: no frame now.
  virtual long ReadVideoFrame(long streamId, long readerId, BYTE* buf, long* len, BYTE* info, long* infoLen) = 0;  // 12
  virtual long ReadAudioFrame(long streamId, long readerId, BYTE* buf, long* len, BYTE* info, long* infoLen) = 0;  // 13
  virtual long SendPtzCmd(long streamId, const char* cmd) = 0;  // dispid 15; 0 = success
  virtual long SetTalk(long streamId, long on) = 0;             // dispid 16
  virtual void Close() = 0;                                     // dispid 6
};

}  // namespace kavo
