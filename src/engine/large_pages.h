// Large pages for the hash table, where the platforms differ.
// large_pages_posix.cpp or large_pages_windows.cpp is built, as CMake chooses.
#pragma once

#include <cstddef>

namespace engine {

// Asks that [start, start + bytes) lie on large pages where the system grants
// them; only a hint, the memory is usable either way.
void advise_large_pages(void* start, std::size_t bytes);

}  // namespace engine
