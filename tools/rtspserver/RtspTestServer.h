#pragma once
// Starts the test RTSP server (rtspserver.py beside this file) as a child
// process on 127.0.0.1 and waits until it listens. Used by the tests, the
// benchmark and the demo.
//
// Mounts (Url("<path>"); WxH from Start's size, 25 fps):
//   h264 h264a h265 h265a   test pattern; "a": with PCMU audio
//   red                     solid red H.264
//   auth/h264 auth/h264a    Digest authentication (User(), Password())
//   basic/h264 basic/h264a  Basic authentication only (same credentials)
//   bframes                 H.264 main profile with B-frames (bframes=2)
//   sdponly                 H.264, SPS/PPS only in the SDP, none in-band
//   udponly                 H.264 over RTP/UDP only; RTP/TCP SETUP gets 461
//   hd cif                  1920x1080 / 352x288 H.264, one shared encoder
//   mpeg4 mpeg4cif          a camera's main and sub stream with audio
//                           (PCMU, or AAC as SetCameraAudio says)
//   stream1 stream2         the same, as the ONVIF camera's profiles name them
#include <sys/types.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kavo {

class CRtspTestServer {
 public:
  CRtspTestServer();
  ~CRtspTestServer();
  CRtspTestServer(const CRtspTestServer&) = delete;
  CRtspTestServer& operator=(const CRtspTestServer&) = delete;

  // True when Debian's python3 with the GStreamer RTSP server bindings and
  // the encoders the server uses are installed; else *why says what is missing.
  static bool Available(std::string* why);

  // All clients of a camera mount (/mpeg4, /mpeg4cif) share one encoder:
  // many windows on one server without one encoder each. Before Start.
  void ShareCameraEncoders(bool on) { m_sharedCameras = on; }
  // The picture of the camera mounts: a videotestsrc pattern name ("smpte",
  // the default; "red", "ball", ...). Before Start.
  void SetCameraPattern(const std::string& pattern) { m_cameraPattern = pattern; }
  // The sound of the camera mounts: "pcmu" (8 kHz mono, the default) or
  // "aac48" (AAC-LC, 48 kHz stereo). Before Start.
  void SetCameraAudio(const std::string& audio) { m_cameraAudio = audio; }
  // Options of rtspserver.py that make a camera of another kind ("--only",
  // "mpeg4": one stream; "--refuse-tcp", "400"; "--camera-auth"). Before Start.
  void SetServerOptions(std::vector<std::string> options) { m_extraArgs = std::move(options); }

  // port 0 picks a free one. size is the test patterns' WxH.
  bool Start(std::string* error, int port = 0, const std::string& size = "320x240");
  // Starts again on `port`, the one it had before a Kill, with the last
  // start's size: a camera back from a reboot. While the server was down,
  // any loopback connection on the machine may have taken that port as its
  // own end for a moment (a free port the kernel picked; a client retrying
  // can even connect to itself there), so the start is tried again until
  // the port is free, for up to kStartAgainS seconds.
  bool StartAgain(int port, std::string* error);
  void Kill();  // SIGKILL: the peer vanishes mid-stream
  void Stop();  // SIGTERM and wait
  bool Running() const { return m_pid > 0; }
  pid_t Pid() const { return m_pid; }
  int Port() const { return m_port; }
  // "rtsp://127.0.0.1:<port>/<path>"
  std::string Url(const std::string& path) const;

  // False once the server process has ended by itself (not by Stop or
  // Kill); ExitReport then says how: its exit status or signal and the last
  // lines it printed (empty while it runs, after Stop or Kill, or before a
  // start). Start clears it.
  bool Alive();
  std::string ExitReport();
  // The reports of every server of this process that ended by itself.
  static std::string UnexpectedExits();

  static const char* User() { return "admin"; }
  // Characters that must be percent-encoded in a url's user info.
  static const char* Password() { return "p@ss:w/rd%1"; }

 private:
  void ReadOutput(int fd);
  bool WaitReady(std::string* error);
  void Reap(int status);
  void JoinReader();
  std::string Tail() const;

  static constexpr int kStartAgainS = 15;
  pid_t m_pid = -1;
  int m_port = 0;
  std::string m_size = "320x240";  // the last start's
  bool m_sharedCameras = false;
  std::string m_cameraPattern = "smpte";
  std::string m_cameraAudio = "pcmu";
  std::vector<std::string> m_extraArgs;
  // What the server printed (standard output and error), its last lines.
  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  std::deque<std::string> m_lines;
  std::string m_partial;
  bool m_eof = false;
  std::thread m_reader;
  // How the last run ended when it ended by itself; empty otherwise.
  std::string m_exit;
};

}  // namespace kavo
