/*
 * Hints huge pages through madvise, ignoring failure so ordinary pages remain.
 */
#include <sys/mman.h>

#include "engine/large_pages.h"

namespace engine {

void advise_large_pages(void* start, std::size_t bytes) { madvise(start, bytes, MADV_HUGEPAGE); }

}  // namespace engine
