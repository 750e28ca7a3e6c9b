#pragma once
// Config/PtzProtocol.xml: the chosen PTZ protocol, stored as the root
// "PtzProtocol" with one child element "PtzProtocol SelIndex=...".
#include <string>

namespace ptz {

std::string PtzProtocolPath();

// The saved SelIndex; -1 when there is none. A missing or damaged file is
// replaced by the default (the root alone).
int ReadPtzProtocol(const std::string& path);
// Rewrites the file as the root with one child holding `selIndex`, or with
// no child when selIndex < 0. False when the file could not be read or
// written.
bool WritePtzProtocol(const std::string& path, int selIndex);

}  // namespace ptz
