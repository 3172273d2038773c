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
