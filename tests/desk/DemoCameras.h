#pragma once
// Cameras for a desk test, as the demo has them: one test RTSP server
// (GStreamer's RTSP server, which nobody here wrote) serving each camera's
// /mpeg4 main stream (H.264 with PCMU sound) and /mpeg4cif sub stream, and
// for each camera that has one a simulated device control (devsim).
#include <memory>
#include <string>
#include <vector>

#include "tests/desk/Desk.h"
#include "tests/desk/KavoOnDesk.h"
#include "tools/devsim/DevSim.h"
#include "tools/rtspserver/RtspTestServer.h"

namespace kavo::desk {

class DemoCameras {
 public:
  // Cameras named name 1 … name n; `withControl` gives each a device control;
  // `audio` is their sound as the test server names it ("pcmu", "aac48").
  DemoCameras(const std::vector<std::string>& names, bool withControl = true, const std::string& audio = "pcmu");
  // False, with the reason, when the servers could not be started (the
  // RTSP server's packages missing: the test then skips).
  bool Ready(std::string* why) const;
  // Writes the device file and a four-window layout that opens every camera.
  void InstallInto(const KavoOnDesk& kavo, bool openInWindows = true) const;
  const std::vector<DemoCamera>& Cameras() const { return m_cameras; }
  kavo::CRtspTestServer& Server() { return m_server; }
  CDevSim* Control() { return m_sim.get(); }

 private:
  std::vector<DemoCamera> m_cameras;
  kavo::CRtspTestServer m_server;
  std::unique_ptr<CDevSim> m_sim;
  std::string m_why;
};

// Waits until the video window shows a camera's test pattern (many colours,
// not black); false after the limit.
bool WaitForCameraPicture(const Desk& desk, const Control& window, int seconds = 30);

}  // namespace kavo::desk
