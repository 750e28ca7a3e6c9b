#pragma once
// Memory use of a process, from /proc: the resident set stands in for the
// working set.
#include <sys/types.h>

namespace kavo {

// Resident set size in bytes; -1 when it cannot be read.
long long ResidentBytes(pid_t pid);

// Hands the memory the allocator holds free back to the system. A thread
// that used much memory once (a stream's probe decodes its first pictures
// at full size) otherwise keeps it in its own heap for as long as it runs.
void ReturnFreedMemory();

}  // namespace kavo
