#pragma once
// Hand-over annotations for ThreadSanitizer. Work handed to the UI thread
// travels through Qt's event queue, whose locks TSan cannot see (Qt is not
// built for it): without these marks everything a worker wrote before posting
// looks unsynchronised with the handler that reads it.
// - An event object: KAVO_HAND_OFF(event) once it is filled, right before it
//   is posted; KAVO_TAKE_OVER(event) first thing in its handler.
// - A functor: post KAVO_HANDED_OFF(functor) in its place. Qt copies the
//   functor inside the post, so the mark belongs after the last copy: each
//   copy of the wrapper ends with a release on its own address, and the call
//   begins with the acquire on the address of the copy that runs.
// Outside a ThreadSanitizer build the marks are empty and the functor is
// posted as it is.

#if defined(__SANITIZE_THREAD__)
#define KAVO_TSAN_BUILD 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KAVO_TSAN_BUILD 1
#endif
#endif

#ifdef KAVO_TSAN_BUILD
#include <sanitizer/tsan_interface.h>

#include <type_traits>
#include <utility>

#define KAVO_HAND_OFF(key) __tsan_release(const_cast<void*>(static_cast<const volatile void*>(key)))
#define KAVO_TAKE_OVER(key) __tsan_acquire(const_cast<void*>(static_cast<const volatile void*>(key)))
#define KAVO_HANDED_OFF(...) ::kavo::HandOffCall(__VA_ARGS__)

namespace kavo {

template <typename Fn>
class HandedOff {
 public:
  explicit HandedOff(Fn fn) : m_fn(std::move(fn)) { KAVO_HAND_OFF(this); }
  HandedOff(HandedOff&& other) : m_fn(std::move(other.m_fn)) { KAVO_HAND_OFF(this); }
  HandedOff(const HandedOff& other) : m_fn(other.m_fn) { KAVO_HAND_OFF(this); }
  HandedOff& operator=(const HandedOff&) = delete;
  // A functor dropped unrun (its receiver went) is freed after the hand-over too.
  ~HandedOff() { KAVO_TAKE_OVER(this); }
  decltype(auto) operator()() {
    KAVO_TAKE_OVER(this);
    return m_fn();
  }

 private:
  Fn m_fn;
};

template <typename Fn>
HandedOff<std::decay_t<Fn>> HandOffCall(Fn&& fn) {
  return HandedOff<std::decay_t<Fn>>(std::forward<Fn>(fn));
}

}  // namespace kavo
#else
#define KAVO_HAND_OFF(key) static_cast<void>(0)
#define KAVO_TAKE_OVER(key) static_cast<void>(0)
#define KAVO_HANDED_OFF(...) (__VA_ARGS__)
#endif
