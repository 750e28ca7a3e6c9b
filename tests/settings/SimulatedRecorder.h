#pragma once
// A simulated recorder of HaldenConfig's family on loopback, four channels
// behind the login "admin", and the device record that reaches it.
#include <string>

#include "core/AppUtils.h"
#include "core/Records.h"
#include "tools/nvrsim/NvrSim.h"

namespace settings_test {

class SimulatedRecorder {
 public:
  static constexpr const char* kUser = "admin";
  static constexpr const char* kPassword = "pw-Halden-42";

  SimulatedRecorder() : m_sim(Options()) {}
  bool Start(std::string* why) { return m_sim.Start(why); }
  CNvrSim& Sim() { return m_sim; }

  // An online recorder record at `port`, with the recorder's login.
  DevInfo Device(DevInfo d) const {
    d.DevType = DEV_TYPE_NVR;
    d.VekNvr = 1;
    d.HaldenNvr = 1;
    d.Online = 1;
    d.PtzPort = m_sim.Port();
    kavo::CopyField(d.LoginName, kUser);
    kavo::CopyField(d.LoginPsw, kPassword);
    return d;
  }

 private:
  static NvrSimOptions Options() {
    NvrSimOptions options;
    options.channels = 4;
    options.user = kUser;
    options.password = kPassword;
    return options;
  }
  CNvrSim m_sim;
};

}  // namespace settings_test
