#pragma once
// The live stream of one connection to a simulated device's video port:
// STREAM_OPEN picks the stream by name ("mpeg4", "mpeg4cif", "h264cif",
// "h264-D1", a recorder channel as "-N" after it), then the device sends
// the parameter block and paces real encoded frames (and G.711 audio) at
// the clip's rate; a login-only open holds the session without media. Talk
// audio the client sends (TALK_DATA) is handed to the device.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "sdk/mirtel/MirtelWire.h"
#include "tools/devsim/SimVideoSource.h"

class CSimDevice;

class CSimLiveStream {
 public:
  using Clock = std::chrono::steady_clock;
  // Queues one whole frame to the client.
  using Send = std::function<void(const std::string&)>;

  CSimLiveStream(CSimDevice& device, Send send) : m_device(device), m_send(std::move(send)) {}

  // True when the frame belongs to the live stream (and was handled).
  bool Handle(const mirtel::Frame& frame, Clock::time_point now);
  // unsent: bytes the connection holds for the client; a slow client loses
  // frames up to the next key frame instead of growing the queue.
  void OnTimer(Clock::time_point now, size_t unsent);
  bool Active() const { return m_open; }
  Clock::time_point NextDeadline() const;

 private:
  bool Open(const std::string& name, bool loginOnly);
  void SendVideo(Clock::time_point now, bool congested);
  void SendAudio(Clock::time_point now);

  CSimDevice& m_device;
  Send m_send;
  bool m_open = false;
  bool m_media = false;
  std::shared_ptr<const SimVideoClip> m_clip;
  size_t m_next = 0;  // frame of the clip
  bool m_skipToKey = false;
  double m_stampMs = 0;
  double m_audioStampMs = 0;
  Clock::time_point m_nextVideo, m_nextAudio;
  uint32_t m_tonePhase = 0;
};
