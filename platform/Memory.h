#pragma once
// Memory services.

#include <cstddef>

// Asks the system to back the whole pages within [data, data + bytes) now,
// in one call, instead of one page fault at each first write: far cheaper
// for buffers of megabytes that are written at once (on virtual machines a
// page fault costs some microseconds). The memory must be writable; pages
// not yet written come zeroed, pages already written keep their contents.
// A refusal (an older kernel) is harmless: the pages then come as they are
// first written.
void SnPrefault(void *data, size_t bytes);

// Zeroed memory for many buffers that are taken one after the other and
// released together: one reservation of address space, handed out in
// order. The first `hugeBytes` (whole 2 MiB pieces of them) may be backed
// by huge pages: on virtual machines the first write to each 4 KiB page
// costs microseconds even after SnPrefault, a huge page's once. Only
// memory that the caller is sure to take is offered for huge pages, since
// a huge page is resident as a whole as soon as any of it is written.
class TPageArena {
public:
  // Reserves `bytes` of address space (no memory yet). A reservation the
  // system refuses leaves an arena that hands out nothing.
  TPageArena(size_t bytes, size_t hugeBytes);
  ~TPageArena();
  TPageArena(const TPageArena &) = delete;
  TPageArena &operator=(const TPageArena &) = delete;

  // The next `bytes` (aligned to 64 bytes), zeroed, or null when they do
  // not fit. The memory stays until the arena goes.
  void *Take(size_t bytes);
  bool Holds(const void *p) const { return p >= static_cast<void *>(base) && p < static_cast<void *>(end); }

private:
  char *mapping = nullptr;  // what was mapped, for the release
  size_t mapped = 0;
  char *base = nullptr, *top = nullptr, *end = nullptr;
};
