#pragma once
// A per-thread alternate signal stack, so that a fault handler installed with
// SA_ONSTACK still runs when a thread has exhausted its own stack.

namespace kavo {

// Gives the calling thread an alternate signal stack of its own, unmapped
// when the thread ends. Every thread calls it first thing in its body; a
// thread that already has one keeps it (calling again does nothing). False
// when no stack could be mapped or installed.
bool InstallThreadAltStack();

}  // namespace kavo
