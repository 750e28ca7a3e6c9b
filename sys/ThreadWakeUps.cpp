/*
 * Asks getrusage for the calling thread's count, not the process's.
 */
#include "sys/ThreadWakeUps.h"

#include <sys/resource.h>

namespace kavo {

long ThreadWakeUps() {
  rusage usage{};
  return getrusage(RUSAGE_THREAD, &usage) == 0 ? usage.ru_nvcsw : 0;
}

}  // namespace kavo
