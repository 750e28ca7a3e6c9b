/*
 * Starts one RTSP server for all the cameras and, when asked, one device simulator with a control
 * for each, and writes the config files that make Kavo list them. The constructor does all the
 * starting and leaves a failure's reason behind, so a test asks Ready before it calls InstallInto.
 */
#include "tests/desk/DemoCameras.h"

#include <chrono>
#include <thread>

#include "tests/devctl/DevctlSupport.h"

namespace kavo::desk {

DemoCameras::DemoCameras(const std::vector<std::string>& names, bool withControl, const std::string& audio) {
  if (!kavo::CRtspTestServer::Available(&m_why)) return;
  m_server.ShareCameraEncoders(true);
  m_server.SetCameraAudio(audio);
  if (!m_server.Start(&m_why)) return;
  std::vector<devctl_test::SimDevice> devices;
  for (size_t i = 0; i < names.size(); ++i) {
    m_cameras.push_back({names[i], "desk-cam-" + std::to_string(i + 1), 0});
    devices.push_back({names[i], "ipc", "127.0.0.1", std::string("user = admin\npassword = ") + m_server.Password()});
  }
  // Without device controls the cameras keep the control port 0 they were listed with above.
  if (!withControl || names.empty()) return;
  m_sim = devctl_test::StartDevSim(devctl_test::DevSimConfigText(devices));
  if (!m_sim) {
    m_why = "the simulated device controls could not be started";
    return;
  }
  for (DemoCamera& c : m_cameras) c.controlPort = m_sim->ControlPort(c.name);
}

bool DemoCameras::Ready(std::string* why) const {
  if (why) *why = m_why;
  return m_why.empty();
}

void DemoCameras::InstallInto(const KavoOnDesk& kavo, bool openInWindows) const {
  kavo.WriteConfig("DevInfo.xml", DevInfoFor(m_cameras, m_server.Port(), kavo::CRtspTestServer::User(),
                                             kavo::CRtspTestServer::Password()));
  kavo.WriteConfig("Recover.xml", RecoverFor(openInWindows ? m_cameras : std::vector<DemoCamera>{}));
}

bool WaitForCameraPicture(const Desk& desk, const Control& window, int seconds) {
  for (int i = 0; i < seconds * 2; ++i) {
    const Picture shot = desk.Screenshot();
    // Leaves a 4-pixel border out, so that a frame round the video adds no colours, and wants more
    // than 20 shades.
    if (!shot.Empty() && shot.Colours(window.x + 4, window.y + 4, window.width - 8, window.height - 8) > 20)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  return false;
}

}  // namespace kavo::desk
