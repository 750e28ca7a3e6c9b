#pragma once
// A camera's PTZ operations over ONVIF never run on the user-interface
// thread: each call copies what it needs of the record (its service block
// and login) and runs on a worker in the camera's own lane, so a move and
// the stop that follows reach the camera in that order, and the panel
// never waits for a camera that does not answer.
#include <QObject>

#include <functional>
#include <string>
#include <vector>

#include "core/Records.h"

namespace ptz {

// op(block, user, password) on a worker; its result is not waited for.
using OnvifPtzOp = std::function<int(const void* block, const char* user, const char* password)>;
void SendOnvifPtz(const DevInfo& dev, OnvifPtzOp op);

// The camera's preset names, in its lane (after what was sent before),
// handed to `done` on the UI thread unless `receiver` is gone.
void FetchOnvifPresets(const DevInfo& dev, QObject* receiver, std::function<void(std::vector<std::string>)> done);

}  // namespace ptz
