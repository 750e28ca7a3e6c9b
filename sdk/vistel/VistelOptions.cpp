/*
 * Holds one process-wide Options value behind a mutex. Readers receive a copy, so later changes
 * never reach them.
 */
#include "VistelOptions.h"

#include <mutex>

namespace vistel {
namespace {
std::mutex g_mutex;
Options g_options;
}  // namespace

Options GetOptions() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_options;
}

void SetOptions(const Options& options) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_options = options;
}

}  // namespace vistel
