#pragma once
// Turns packet times of one media type into the frame timestamps callers
// see: milliseconds from the start of the stream, always going forwards,
// continuing across reconnects. RTP times jump when the first sender report
// re-synchronises a stream and restart when the device reboots; a jump is
// bridged by one frame interval instead of passed on.
namespace kavo {

class CStreamClock {
 public:
  // rawMs: the packet's time in ms on the demuxer's clock.
  double Map(double rawMs);
  // The next packet starts a new session (reconnect): it continues one
  // frame interval after the last timestamp handed out.
  void Restart();

 private:
  bool m_started = false;
  bool m_any = false;
  double m_base = 0;
  double m_last = 0;
  double m_interval = 40;
};

}  // namespace kavo
