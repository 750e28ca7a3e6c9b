#pragma once
// The listening socket of a hostile peer, only ever on a 127.0.0.0/8
// address, and the wake-up its thread polls beside it to be told to end.
#include <string>

namespace kavo::test {

struct LoopbackListener {
  int listen = -1;
  int wake = -1;
  int port = 0;  // the bound port once open

  // port 0 takes a free one; false for an address outside loopback.
  bool Open(const std::string& host, int wantedPort);
  void Wake() const;
  void Close();
};

}  // namespace kavo::test
