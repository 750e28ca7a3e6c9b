#pragma once
// Memory use of a process, from /proc: the resident set stands in for the
// working set.
#include <sys/types.h>

namespace kavo {

// Resident set size in bytes; -1 when it cannot be read.
long long ResidentBytes(pid_t pid);

}  // namespace kavo
