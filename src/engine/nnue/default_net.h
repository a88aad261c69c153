// The net built into the engine at build time (CMake's TAVIKORUN_DEFAULT_NET),
// so that the library and the USI engine each stay one file. The file's bytes
// are linked in as they are (64-byte aligned, read-only) and parsed on first
// use like any net file.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace engine {

// The built-in net file's bytes; empty when the engine was built without one.
std::span<const std::uint8_t> default_net_bytes();
// The built-in net file's base name (as it was built in); empty when none.
std::string_view default_net_name();

}  // namespace engine
