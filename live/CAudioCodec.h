#pragma once
// The talk-back decoder of an NVR talk: audio packets from the device are
// queued by their ordering key, a decode thread expands G.711 mu-law to
// 16-bit PCM and keeps the output ring a little ahead of its play cursor,
// muting while the ring runs dry and gathering 10 packets again whenever
// the queue empties. AAC talk is accepted but not played.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "live/IAudioRenderer.h"
#include "sys/WinTypes.h"

class CAudioCodec {
 public:
  // Packet layout, as the device sends it.
  enum {
    kSeqOffset = 8,
    kPayloadSizeOffset = 10,
    kStreamTypeOffset = 14,
    kKeyOffset = 16,
    kHeaderSize = 20,
    kPacketBuffer = 1600,
    kMaxPayload = 1360,
    kStartPackets = 10,
    kMaxQueued = 50,  // a second of 20 ms packets; older ones make room
  };
  using RendererFactory = std::function<std::unique_ptr<IAudioRenderer>()>;
  using Clock = std::function<int64_t()>;  // milliseconds

  CAudioCodec();
  virtual ~CAudioCodec();
  CAudioCodec(const CAudioCodec&) = delete;
  CAudioCodec& operator=(const CAudioCodec&) = delete;

  // 0 opened (or already open), -1 no renderer or buffer, -2 no output.
  int OpenDec(void* wnd);
  // 0 queued, -1 refused (not open, or a malformed packet).
  int InputData(const BYTE* packet, int length);
  int CloseDec();

  bool IsOpen() const { return m_bOpen; }
  size_t QueuedPackets() const;

  int m_nAudioType = 0;  // 0 G.711 mu-law, 1 AAC
  int m_nSampleRate = 8000;
  int m_nBitsPerSample = 16;
  int m_nChannels = 1;

  // Seams: the output (the default is the Qt sink, falling back to a null
  // sink when the machine has no sound device), the clock, and whether a
  // thread drives the decoding (tests call DecodePass themselves).
  RendererFactory m_makeRenderer;
  Clock m_clock;
  bool m_bOwnThread = true;

  // One pass of the decode loop; true when it wrote sound.
  bool DecodePass();

 private:
  std::unique_ptr<IAudioRenderer> MakeRenderer();
  void DecodeAudioData();
  int64_t NowMs() const;

  std::atomic<bool> m_bOpen{false};
  std::atomic<bool> m_bStarted{false};
  std::atomic<int> m_nExit{0};
  mutable std::mutex m_mutex;  // the queue, the volume and the writes
  std::map<uint32_t, std::vector<uint8_t>> m_packets;
  std::unique_ptr<IAudioRenderer> m_renderer;
  std::thread m_thread;
  bool m_bRebuffering = true;
  int64_t m_lastWriteMs = 0;
};
