#include "sys/CoreDumps.h"

#include <sys/prctl.h>
#include <sys/resource.h>

#include <cstdlib>
#include <cstring>

namespace kavo {

bool ApplyCoreDumpChoice() {
  const char* asked = std::getenv(kCoreDumpsVariable);
  if (asked && std::strcmp(asked, "1") == 0) return true;
  rlimit limit{};
  if (getrlimit(RLIMIT_CORE, &limit) == 0) {
    limit.rlim_cur = 0;  // the hard limit stays: a child the operator starts may raise it
    setrlimit(RLIMIT_CORE, &limit);
  }
  // A core pattern that pipes to a collector ignores a limit of 0.
  prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  return false;
}

}  // namespace kavo
