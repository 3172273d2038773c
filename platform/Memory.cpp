#include "platform/Memory.h"

#include <algorithm>
#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14
#endif

void SnPrefault(void *data, size_t bytes) {
  static const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
  const uintptr_t begin = (uintptr_t(data) + page - 1) & ~(page - 1);
  const uintptr_t end = (uintptr_t(data) + bytes) & ~(page - 1);
  if (end > begin) madvise(reinterpret_cast<void *>(begin), end - begin, MADV_POPULATE_WRITE);
}

namespace {
constexpr size_t kHugePage = size_t(2) << 20;
}

#if defined(__SANITIZE_ADDRESS__)
#define SN_ARENA_ON_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SN_ARENA_ON_HEAP 1
#endif
#endif

TPageArena::TPageArena(size_t bytes, size_t hugeBytes) {
#ifdef SN_ARENA_ON_HEAP
  // The address checker sees past the end of a heap block, not past the
  // end of a buffer within an arena: its builds take every buffer from the
  // heap.
  bytes = 0;
#endif
  if (bytes == 0) return;
  // One huge page more, so that the start can be moved to a boundary.
  mapped = bytes + kHugePage;
  void *p = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) {
    mapped = 0;
    return;
  }
  mapping = static_cast<char *>(p);
  base = reinterpret_cast<char *>((uintptr_t(mapping) + kHugePage - 1) & ~uintptr_t(kHugePage - 1));
  top = base;
  end = base + bytes;
  const size_t huge = std::min(hugeBytes, bytes) / kHugePage * kHugePage;
  // Advice only: without huge pages the memory comes in small pages.
  if (huge > 0) madvise(base, huge, MADV_HUGEPAGE);
}

TPageArena::~TPageArena() {
  if (mapping != nullptr) munmap(mapping, mapped);
}

void *TPageArena::Take(size_t bytes) {
  char *p = reinterpret_cast<char *>((uintptr_t(top) + 63) & ~uintptr_t(63));
  if (base == nullptr || p > end || bytes > size_t(end - p)) return nullptr;
  top = p + bytes;
  return p;
}
