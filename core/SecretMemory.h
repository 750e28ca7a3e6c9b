#pragma once
// Memory for plain-text secrets (device and server passwords, the key that
// decrypts them): it is left out of core dumps (MADV_DONTDUMP), not
// inherited by a forked child (MADV_WIPEONFORK where the kernel has it), and
// zeroed when given back. A dump stays useful for finding a fault; it just
// holds no password.
//
// SecretAllocator<T> serves containers whose elements hold passwords (the
// device list, the relay server lists). SecretString is a password an engine
// keeps for reconnecting; unlike std::string it never stores a short text
// inside the object itself, where it would sit in ordinary memory.
#include <cstddef>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kavo {

// size bytes of zeroed secret memory; throws std::bad_alloc when none is had.
void* SecretAlloc(size_t size);
// Wipes and returns a block of SecretAlloc (null is ignored).
void SecretFree(void* block, size_t size) noexcept;
// True when the address lies in secret memory (for tests and checks).
bool IsSecretMemory(const void* address) noexcept;

// Overwrites bytes so that the compiler cannot drop the write.
void WipeBytes(void* bytes, size_t size) noexcept;
// Wipes a std::string's whole buffer (also beyond its size) and empties it.
void WipeString(std::string& text) noexcept;

// Overwrites `bytes` of the calling thread's stack below the caller's
// frame, where the frames of calls that have returned lie with what they
// held (a decrypted password, a login's digest, library buffers). A thread's
// stack outlives the thread in the C library's cache: a thread that handled
// secrets calls this once the calls are done.
void WipeStackBelow(size_t bytes = 64 * 1024) noexcept;

// Wipes a string that briefly holds a secret when its scope ends, on every
// way out of it.
class WipeOnExit {
 public:
  explicit WipeOnExit(std::string& text) noexcept : m_text(text) {}
  ~WipeOnExit() { WipeString(m_text); }
  WipeOnExit(const WipeOnExit&) = delete;
  WipeOnExit& operator=(const WipeOnExit&) = delete;

 private:
  std::string& m_text;
};

// The same for a byte buffer (a reply read into a vector).
class WipeBufferOnExit {
 public:
  explicit WipeBufferOnExit(std::vector<char>& bytes) noexcept : m_bytes(bytes) {}
  ~WipeBufferOnExit() { WipeBytes(m_bytes.data(), m_bytes.size()); }
  WipeBufferOnExit(const WipeBufferOnExit&) = delete;
  WipeBufferOnExit& operator=(const WipeBufferOnExit&) = delete;

 private:
  std::vector<char>& m_bytes;
};

template <class T>
struct SecretAllocator {
  using value_type = T;
  SecretAllocator() noexcept = default;
  template <class U>
  SecretAllocator(const SecretAllocator<U>&) noexcept {}
  T* allocate(size_t n) { return static_cast<T*>(SecretAlloc(n * sizeof(T))); }
  void deallocate(T* p, size_t n) noexcept { SecretFree(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const SecretAllocator<U>&) const noexcept {
    return true;
  }
  template <class U>
  bool operator!=(const SecretAllocator<U>&) const noexcept {
    return false;
  }
};

// One object of T in secret memory, owned by its holder: a member
// `SecretBox<DevInfo> m_box; DevInfo& m_info = *m_box;` keeps a record copy
// out of core dumps while the code goes on using it as a plain member.
template <class T>
class SecretBox {
 public:
  SecretBox() : m_object(new (SecretAlloc(sizeof(T))) T()) {}
  ~SecretBox() {
    m_object->~T();
    SecretFree(m_object, sizeof(T));
  }
  SecretBox(const SecretBox&) = delete;
  SecretBox& operator=(const SecretBox&) = delete;
  T& operator*() const noexcept { return *m_object; }
  T* operator->() const noexcept { return m_object; }

 private:
  T* m_object;
};

// A fixed-size text buffer in secret memory for the whole run (never given
// back): a global `char (&g_szKey)[N] = kavo::SecretArray<N>();` keeps a
// digest or password out of core dumps while every user goes on treating it
// as the char array it was.
template <size_t N>
char (&SecretArray())[N] {
  return *static_cast<char(*)[N]>(SecretAlloc(N));
}

// One object in secret memory for the whole run (never given back): a global
// `DevInfo& g_stRecord = kavo::SecretObject<DevInfo>(MakeZeroDevInfo());`
// keeps a record that holds a password out of core dumps while every user
// goes on treating it as the object it was.
template <class T, class... Args>
T& SecretObject(Args&&... args) {
  return *new (SecretAlloc(sizeof(T))) T(std::forward<Args>(args)...);
}

// A password held in secret memory, always zero-terminated.
class SecretString {
 public:
  SecretString() = default;
  SecretString(std::string_view text) { assign(text); }  // NOLINT: converts like std::string
  SecretString(const char* text) : SecretString(std::string_view(text ? text : "")) {}  // NOLINT

  void assign(std::string_view text);
  void clear() noexcept;
  bool empty() const noexcept { return size() == 0; }
  size_t size() const noexcept { return m_bytes.empty() ? 0 : m_bytes.size() - 1; }
  const char* c_str() const noexcept { return m_bytes.empty() ? "" : m_bytes.data(); }
  const char* data() const noexcept { return c_str(); }
  std::string_view view() const noexcept { return {c_str(), size()}; }
  operator std::string_view() const noexcept { return view(); }  // NOLINT

  friend bool operator==(const SecretString& a, std::string_view b) noexcept { return a.view() == b; }
  friend bool operator!=(const SecretString& a, std::string_view b) noexcept { return a.view() != b; }

 private:
  std::vector<char, SecretAllocator<char>> m_bytes;  // text and its terminator, or nothing
};

}  // namespace kavo
