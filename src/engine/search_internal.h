// What the bench and the tests read back from the last search.
#pragma once

#include <cstdint>

namespace engine {

// Nodes visited by the last call of search().
std::int64_t last_search_nodes();

}  // namespace engine
