#pragma once
// PTZ calls on the profile and PTZ address kept in the device information
// block. Preset names are UTF-8 here.
#include <string>
#include <vector>

#include "OnvifReplies.h"
#include "SoapClient.h"
#include "core/DeviceBlocks.h"

namespace vistel {

// Directions of the PTZ panel: 0 up, 1 down, 2 left, 3 right, 4 left-up,
// 5 left-down, 6 right-up, 7 right-down; zoom 8 tele, 9 wide.
struct PtzVelocity {
  float x = 0, y = 0;
};
bool MoveVelocity(int direction, float pan, float tilt, PtzVelocity& out);
bool ZoomVelocity(int direction, float speed, float& out);

class COnvifPtz {
 public:
  COnvifPtz(const OnvifDevInfoBlock& block, Credentials credentials, HttpLimits limits = {});

  int ContinuousMove(int direction, float pan, float tilt);
  int Zoom(int direction, float speed);
  int Stop(bool panTilt, bool zoom);
  int GetPresets(std::vector<PtzPreset>& out);
  int GotoPreset(const std::string& name);
  int AddPreset(const std::string& name);
  int RemovePreset(const std::string& name);

 private:
  int Call(const SoapRequest& request, const char* response, std::string* reply = nullptr);
  int TokenOf(const std::string& name, std::string& token);

  std::string url_, profile_;
  Credentials cred_;
  int clockOffset_;
  HttpLimits limits_;
};

}  // namespace vistel
