#pragma once
// Where a recorder is: a host and port as given, or for "p2p://ID" with port
// 0 the entry of ID in the directory file named by DRAVIK_P2P_DIRECTORY
// (one "ID host port" per line, the last line of an id counting; '#' starts
// a comment line).
#include <string>

struct DravikTarget {
  std::string host;
  int port = 0;
};

// False when the address is empty, the port is out of range, or a cloud id
// has no entry.
bool ResolveDravikTarget(const std::string& address, int port, DravikTarget& out);
// The last entry of `id` in a directory file; false when absent or unreadable.
bool LookUpDravikDirectory(const std::string& path, const std::string& id, DravikTarget& out);
