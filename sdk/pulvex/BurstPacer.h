#pragma once
// A camera's picture comes as a run of packets, and FFmpeg's RTSP reader
// sleeps and wakes once for each packet that finds the socket empty: a busy
// camera or server sends a full-HD picture's packets one by one, and the
// stream's thread then wakes for nearly every one of them. Once a picture
// has taken more than one wake-up to read, the thread pauses briefly after
// each picture, so that the next one's packets gather in the socket and are
// read in one go. A stream whose pictures arrive in one run each (a small
// picture, a quick sender) gains nothing from the pause and does not pause;
// neither does a thread with a backlog, whose reads find their packets
// waiting. Every so often a picture is read without the pause, to see
// whether the stream still needs it.
namespace kavo {

class CBurstPacer {
 public:
  static constexpr int kPauseMs = 8;     // at most this much later for a picture
  static constexpr int kResample = 100;  // pictures between two reads without a pause

  // After each packet read: the wake-ups its read took and whether it is a
  // picture. True when the thread should pause now.
  bool AfterRead(long wakeUps, bool picture);

 private:
  long m_wakeUps = 0;     // since the last picture
  long m_runWakeUps = 0;  // the last picture read without a pause took
  bool m_paused = false;  // the thread paused after the last picture
  int m_sincePlain = 0;   // pictures since the last one read without a pause
};

}  // namespace kavo
