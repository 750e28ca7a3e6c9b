/*
 * Runs ONVIF PTZ calls away from the caller's thread. Each function first copies the block and
 * login from the device record, then queues the work in a lane named after the camera's service
 * address, so work for one address shares one lane.
 */
#include "ptz/OnvifPtzCalls.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "core/DeviceBlocks.h"
#include "sdk/vistel/Vistel.h"
#include "sys/PeerCall.h"

namespace ptz {
namespace {

// What a call needs of the record, copied on the UI thread.
struct OnvifTarget {
  std::array<char, kOnvifDevInfoSize> block;
  std::string user, password;

  // Lengths are bounded by the field sizes, so a login that fills its field without a closing zero
  // is still read correctly.
  explicit OnvifTarget(const DevInfo& dev)
      : user(dev.LoginName, strnlen(dev.LoginName, sizeof dev.LoginName)),
        password(dev.LoginPsw, strnlen(dev.LoginPsw, sizeof dev.LoginPsw)) {
    std::memcpy(block.data(), dev.OnvifDevInfo, kOnvifDevInfoSize);
  }
  int Run(const OnvifPtzOp& op) const { return op(block.data(), user.c_str(), password.c_str()); }
};

std::string Lane(const DevInfo& dev) {
  return "onvif-ptz:" + std::string(dev.OnvifSerAddr, strnlen(dev.OnvifSerAddr, sizeof dev.OnvifSerAddr));
}

}  // namespace

void SendOnvifPtz(const DevInfo& dev, OnvifPtzOp op) {
  // Shared ownership keeps the copy alive until the worker is done, even if the device record has
  // gone by then.
  auto target = std::make_shared<OnvifTarget>(dev);
  kavo::PeerSend(Lane(dev), [target, op = std::move(op)] { target->Run(op); });
}

void FetchOnvifPresets(const DevInfo& dev, QObject* receiver, std::function<void(std::vector<std::string>)> done) {
  auto target = std::make_shared<OnvifTarget>(dev);
  kavo::PeerCall(
      Lane(dev), receiver,
      [target] {
        constexpr int kMaxPresets = 256;
        // The trailing () zeroes the buffer, so entries the call leaves untouched read as empty
        // strings.
        std::unique_ptr<char[][64]> names(new char[kMaxPresets][64]());
        int count = kMaxPresets;
        OVF_PTZ_GetPresets(target->block.data(), target->user.c_str(), target->password.c_str(), names.get(), &count);
        // The count comes from the camera: never trust it past the buffer.
        count = std::clamp(count, 0, kMaxPresets);
        std::vector<std::string> out;
        // Takes at most 63 of the 64 bytes, so a name without a closing zero cannot run into the
        // next entry.
        for (int i = 0; i < count; ++i) out.emplace_back(names[i], strnlen(names[i], 63));
        return out;
      },
      std::move(done));
}

}  // namespace ptz
