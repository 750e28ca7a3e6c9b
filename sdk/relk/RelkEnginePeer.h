#pragma once
// A logged-in or logging-in peer of the serving engine (engine files only).
#include <atomic>
#include <memory>

#include "sdk/relk/RelkEngine.h"
#include "sdk/relk/RelkSeal.h"

namespace kavo::relk {

struct RelkEngine::Peer {
  std::shared_ptr<RelkLink> link;
  ServerKey key;
  std::atomic<bool> loggedIn{false};
  std::atomic<bool> loginTried{false};
  uint32_t source = 0;     // IPv4 address, network order
  int64_t acceptedMs = 0;  // when the link came
  int pending = 0;         // under m_mutex
};

}  // namespace kavo::relk
