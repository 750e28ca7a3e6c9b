#pragma once
#include <string>

#include "core/Records.h"

// Writes the relay servers of g_lstVssNode into Config/VssInfo.xml: one
// Kavo2Node element per server, in list order, under the existing root.
// A missing file is not created; a file that does not load is left alone.
// Returns true when the file was written.
// Server passwords are written protected (core/DevPassword.h), keyed by the
// server's address and port; readers take plain values of older files too.
bool WriteVssInfoFile();
std::string VssPasswordContext(const _VSS_NODE_INFO& server);
