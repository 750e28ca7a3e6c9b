#pragma once
// An ONVIF camera added by its address is checked before it is stored: its
// device service is reached at the typed address ("address" or
// "address:port"), the login is tried against it and its media profiles are
// read. The check is an exchange with the camera, so a worker thread runs it
// and the page gets the outcome by a posted message.
#include <QString>

#include <memory>
#include <string>

#include "core/DeviceBlocks.h"
#include "sys/WinTypes.h"

struct OnvifAddressCheck {
  enum Step { kChecked, kBadAddress, kNoAnswer, kRefused, kNoProfile };
  Step step = kNoAnswer;
  std::string host;  // the typed address without its port
  std::string url;   // the device service's address, once found
  std::unique_ptr<OnvifDevInfoBlock> info = std::make_unique<OnvifDevInfoBlock>();
};

// Runs on a worker thread: the exchanges with the camera, step by step,
// stopping at the first that fails.
OnvifAddressCheck CheckOnvifAddress(const std::string& typed, const std::string& user, const std::string& password);

// The text of the step that failed, and what the operator is told of it:
// the typed address and that text.
UINT OnvifAddressStepText(OnvifAddressCheck::Step step);
QString OnvifAddressFailure(const std::string& typed, OnvifAddressCheck::Step step);
