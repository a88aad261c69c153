#include "engine/nnue/default_net.h"

// With a net built in, default_net_data.cpp (made from default_net_data.cpp.in
// for each library that carries one) defines the two symbols below and the
// build names the file.
#ifdef TAVIKORUN_DEFAULT_NET_NAME
extern "C" const std::uint8_t tavikorun_default_net_begin[] __asm__("tavikorun_default_net_begin");
extern "C" const std::uint8_t tavikorun_default_net_end[] __asm__("tavikorun_default_net_end");
#endif

namespace engine {

std::span<const std::uint8_t> default_net_bytes() {
#ifdef TAVIKORUN_DEFAULT_NET_NAME
  return {tavikorun_default_net_begin, tavikorun_default_net_end};
#else
  return {};
#endif
}

std::string_view default_net_name() {
#ifdef TAVIKORUN_DEFAULT_NET_NAME
  return TAVIKORUN_DEFAULT_NET_NAME;
#else
  return {};
#endif
}

}  // namespace engine
