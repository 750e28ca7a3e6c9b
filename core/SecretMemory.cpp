#include "core/SecretMemory.h"

#include <alloca.h>
#include <openssl/crypto.h>
#include <sys/mman.h>
#include <unistd.h>

#include <mutex>
#include <new>

namespace kavo {
namespace {

// Small blocks come from size classes carved out of shared secret pages, so
// a list node or a short password does not cost a page of its own; larger
// ones get their own mapping.
constexpr size_t kClassSizes[] = {32, 64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384};
constexpr size_t kClassCount = sizeof kClassSizes / sizeof kClassSizes[0];
constexpr size_t kChunkSize = 256 * 1024;
// The address ranges this process ever mapped for secrets, for IsSecretMemory.
constexpr size_t kMaxRanges = 4096;

struct FreeBlock {
  FreeBlock* next;
};

struct Pool {
  std::mutex mutex;
  FreeBlock* free[kClassCount] = {};
  struct Range {
    uintptr_t begin, end;
  } ranges[kMaxRanges];
  size_t rangeCount = 0;
};

Pool& ThePool() {
  static Pool* pool = new Pool;  // never destroyed: lists are freed after main returns
  return *pool;
}

size_t PageSize() {
  static const size_t size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return size;
}

size_t RoundToPages(size_t size) { return (size + PageSize() - 1) / PageSize() * PageSize(); }

// Fresh zeroed pages marked secret; a kernel without the marks still gives
// working memory (a dump would then hold what it holds today).
void* MapSecretPages(size_t size) {
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  madvise(p, size, MADV_DONTDUMP);
#ifdef MADV_WIPEONFORK
  madvise(p, size, MADV_WIPEONFORK);
#endif
  return p;
}

void NoteRange(Pool& pool, void* p, size_t size) {
  if (pool.rangeCount == kMaxRanges) return;
  auto begin = reinterpret_cast<uintptr_t>(p);
  pool.ranges[pool.rangeCount++] = {begin, begin + size};
}

int ClassOf(size_t size) {
  for (size_t i = 0; i < kClassCount; ++i)
    if (size <= kClassSizes[i]) return static_cast<int>(i);
  return -1;
}

}  // namespace

__attribute__((noinline)) void WipeStackBelow(size_t bytes) noexcept {
  void* area = alloca(bytes);
  WipeBytes(area, bytes);
}

void* SecretAlloc(size_t size) {
  if (size == 0) size = 1;
  Pool& pool = ThePool();
  const int cls = ClassOf(size);
  std::lock_guard<std::mutex> lock(pool.mutex);
  if (cls < 0) {
    const size_t mapped = RoundToPages(size);
    void* p = MapSecretPages(mapped);
    NoteRange(pool, p, mapped);
    return p;
  }
  if (!pool.free[cls]) {
    char* chunk = static_cast<char*>(MapSecretPages(kChunkSize));
    NoteRange(pool, chunk, kChunkSize);
    const size_t block = kClassSizes[cls];
    for (size_t at = kChunkSize; at >= block; at -= block) {
      auto* b = reinterpret_cast<FreeBlock*>(chunk + at - block);
      b->next = pool.free[cls];
      pool.free[cls] = b;
    }
  }
  FreeBlock* b = pool.free[cls];
  pool.free[cls] = b->next;
  b->next = nullptr;  // blocks are handed out zeroed
  return b;
}

void SecretFree(void* block, size_t size) noexcept {
  if (!block) return;
  if (size == 0) size = 1;
  const int cls = ClassOf(size);
  if (cls < 0) {
    OPENSSL_cleanse(block, size);
    munmap(block, RoundToPages(size));  // its range stays noted; only tests ask
    return;
  }
  OPENSSL_cleanse(block, kClassSizes[cls]);
  Pool& pool = ThePool();
  std::lock_guard<std::mutex> lock(pool.mutex);
  auto* b = static_cast<FreeBlock*>(block);
  b->next = pool.free[cls];
  pool.free[cls] = b;
}

bool IsSecretMemory(const void* address) noexcept {
  Pool& pool = ThePool();
  const auto at = reinterpret_cast<uintptr_t>(address);
  std::lock_guard<std::mutex> lock(pool.mutex);
  for (size_t i = 0; i < pool.rangeCount; ++i)
    if (at >= pool.ranges[i].begin && at < pool.ranges[i].end) return true;
  return false;
}

void WipeBytes(void* bytes, size_t size) noexcept {
  if (bytes && size) OPENSSL_cleanse(bytes, size);
}

void WipeString(std::string& text) noexcept {
  WipeBytes(text.data(), text.capacity());
  text.clear();
}

void SecretString::clear() noexcept {
  WipeBytes(m_bytes.data(), m_bytes.size());
  m_bytes.clear();
}

void SecretString::assign(std::string_view text) {
  clear();
  if (text.empty()) return;
  m_bytes.reserve(text.size() + 1);
  m_bytes.assign(text.begin(), text.end());
  m_bytes.push_back('\0');
}

}  // namespace kavo
