#include "engine/large_pages.h"

namespace engine {

// Windows grants large pages only to accounts holding the right to lock pages
// in memory, which a player's account lacks: normal pages it is.
void advise_large_pages(void* /*start*/, std::size_t /*bytes*/) {}

}  // namespace engine
