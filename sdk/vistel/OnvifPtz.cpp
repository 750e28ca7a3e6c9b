/*
 * Drives a camera's pan, tilt, zoom and presets over ONVIF. A panel direction becomes signed
 * speeds, a request builder makes the body, and Call sends it and checks the reply. Address,
 * profile and clock offset are copied from the block at construction, so a later change of the
 * block has no effect here. Going to or removing a preset takes two exchanges, since the device
 * knows presets by token and callers by name.
 */
#include "OnvifPtz.h"

#include <cstring>

#include "VistelErrors.h"

namespace vistel {
namespace {

float Clamp(float v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

// A text field of the block, never read past its end.
template <size_t N>
std::string Field(const char (&f)[N]) {
  // strnlen gives N when the array is full and has no terminator.
  return std::string(f, strnlen(f, N));
}

}  // namespace

bool MoveVelocity(int direction, float pan, float tilt, PtzVelocity& out) {
  // One {x, y} row per direction, positive being right and up. Direction 4 with pan 0.5 and tilt 2
  // gives x = -0.5 and y = 1.
  static const int kSigns[8][2] = {{0, 1}, {0, -1}, {-1, 0}, {1, 0}, {-1, 1}, {-1, -1}, {1, 1}, {1, -1}};
  if (direction < 0 || direction > 7) return false;
  out.x = kSigns[direction][0] * Clamp(pan);
  out.y = kSigns[direction][1] * Clamp(tilt);
  return true;
}

bool ZoomVelocity(int direction, float speed, float& out) {
  if (direction != 8 && direction != 9) return false;
  out = direction == 8 ? Clamp(speed) : -Clamp(speed);
  return true;
}

COnvifPtz::COnvifPtz(const OnvifDevInfoBlock& block, Credentials credentials, HttpLimits limits)
    : url_(Field(block.szPtzServiceUrl)),
      profile_(Field(block.szProfileToken)),
      cred_(std::move(credentials)),
      clockOffset_(block.nClockOffset),
      limits_(limits) {}

int COnvifPtz::Call(const SoapRequest& request, const char* response, std::string* replyOut) {
  if (url_.empty() || profile_.empty()) return kOvfBadArgs;
  std::string reply;
  CSoapClient client(url_, cred_, clockOffset_, limits_);
  if (int r = client.Call(request, reply)) return r;
  // Handed back unparsed: a fault in this reply is found only by the caller's own parser.
  if (replyOut) {
    *replyOut = std::move(reply);
    return kOvfOk;
  }
  return ParseEmptyResponse(reply, response);
}

int COnvifPtz::ContinuousMove(int direction, float pan, float tilt) {
  PtzVelocity v;
  if (!MoveVelocity(direction, pan, tilt, v)) return kOvfBadArgs;
  return Call(ContinuousMoveRequest(profile_, true, v.x, v.y, false, 0), "ContinuousMoveResponse");
}

int COnvifPtz::Zoom(int direction, float speed) {
  float z;
  if (!ZoomVelocity(direction, speed, z)) return kOvfBadArgs;
  return Call(ContinuousMoveRequest(profile_, false, 0, 0, true, z), "ContinuousMoveResponse");
}

int COnvifPtz::Stop(bool panTilt, bool zoom) { return Call(StopRequest(profile_, panTilt, zoom), "StopResponse"); }

int COnvifPtz::GetPresets(std::vector<PtzPreset>& out) {
  std::string reply;
  if (int r = Call(GetPresetsRequest(profile_), nullptr, &reply)) return r;
  return ParsePresets(reply, out);
}

int COnvifPtz::TokenOf(const std::string& name, std::string& token) {
  std::vector<PtzPreset> presets;
  if (int r = GetPresets(presets)) return r;
  // Names are compared exactly, and among duplicates the first in the device's order wins.
  for (const PtzPreset& p : presets)
    if (p.name == name) {
      token = p.token;
      return kOvfOk;
    }
  return kOvfBadArgs;
}

int COnvifPtz::GotoPreset(const std::string& name) {
  std::string token;
  if (int r = TokenOf(name, token)) return r;
  return Call(GotoPresetRequest(profile_, token), "GotoPresetResponse");
}

int COnvifPtz::AddPreset(const std::string& name) {
  if (name.empty()) return kOvfBadArgs;
  std::string reply, token;
  if (int r = Call(SetPresetRequest(profile_, name), nullptr, &reply)) return r;
  // The new token is parsed but not kept; later calls look it up by name.
  return ParseSetPreset(reply, token);
}

int COnvifPtz::RemovePreset(const std::string& name) {
  std::string token;
  if (int r = TokenOf(name, token)) return r;
  return Call(RemovePresetRequest(profile_, token), "RemovePresetResponse");
}

}  // namespace vistel
