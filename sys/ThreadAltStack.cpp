#include "sys/ThreadAltStack.h"

#include <sys/mman.h>

#include <csignal>
#include <cstddef>

namespace kavo {
namespace {

// Room for a fault handler that formats a report without touching the heap.
constexpr size_t kAltStackSize = 64 * 1024;

// The mapping this thread installed; switched off and unmapped at thread end.
struct ThreadAltStack {
  void* memory = nullptr;
  ~ThreadAltStack() {
    if (!memory) return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
    munmap(memory, kAltStackSize);
  }
};

}  // namespace

bool InstallThreadAltStack() {
  static thread_local ThreadAltStack mine;
  stack_t current{};
  if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return true;
  void* memory = mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (memory == MAP_FAILED) return false;
  stack_t alt{};
  alt.ss_sp = memory;
  alt.ss_size = kAltStackSize;
  if (sigaltstack(&alt, nullptr) != 0) {
    munmap(memory, kAltStackSize);
    return false;
  }
  mine.memory = memory;
  return true;
}

}  // namespace kavo
