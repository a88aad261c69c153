// Net files by hand, for timing and trying the engine's network code:
//   tune-net random SEED PATH   writes a net of seeded random weights to PATH
//   tune-net check PATH         reads PATH as the engine does and says what it found
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include "engine/nnue.h"

namespace {

int usage() {
  std::cerr << "usage: tune-net random SEED PATH | tune-net check PATH\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view command = argc > 1 ? argv[1] : "";
  if (command == "random" && argc == 4) {
    char* end = nullptr;
    const unsigned long long seed = std::strtoull(argv[2], &end, 10);
    if (*argv[2] == '\0' || *end != '\0') return usage();
    const std::vector<std::uint8_t> bytes = engine::nnue::net_bytes(*engine::nnue::random_net(seed));
    std::FILE* f = std::fopen(argv[3], "wb");
    const bool written = f != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (f != nullptr && std::fclose(f) != 0) return 1;
    if (!written) {
      std::cerr << "tune-net: cannot write " << argv[3] << '\n';
      return 1;
    }
    std::cout << argv[3] << ": " << bytes.size() << " bytes\n";
    return 0;
  }
  if (command == "check" && argc == 3) {
    std::string error;
    if (engine::nnue::load_net(argv[2], error) == nullptr) {
      std::cerr << "tune-net: " << error << '\n';
      return 1;
    }
    std::cout << argv[2] << ": " << engine::nnue::ARCHITECTURE << '\n';
    return 0;
  }
  return usage();
}
