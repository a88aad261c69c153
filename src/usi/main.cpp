// tavikorun-usi: the engine for shogi GUIs, speaking USI on standard input and output.
//   tavikorun-usi              the USI command loop
//   tavikorun-usi bench [N]    the bench to depth N, then exit
#include <iostream>
#include <string>
#include <string_view>

#include "usi/usi.h"

namespace {

// The depth argument of bench, or 0 when it is not a number in range.
int bench_depth(std::string_view text) {
  if (text.empty() || text.size() > 3) return 0;
  int depth = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return 0;
    depth = depth * 10 + (c - '0');
  }
  return depth <= usi::BENCH_MAX_DEPTH ? depth : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 1) {
    usi::run(std::cin, std::cout);
    return 0;
  }
  const std::string_view command = argv[1];
  if (command == "bench" && argc <= 3) {
    const int depth = argc == 3 ? bench_depth(argv[2]) : usi::BENCH_DEFAULT_DEPTH;
    if (depth == 0) {
      std::cerr << "tavikorun-usi: bench needs a depth from 1 to " << usi::BENCH_MAX_DEPTH << '\n';
      return 2;
    }
    usi::bench(std::cout, depth);
    return 0;
  }
  std::cerr << "usage: tavikorun-usi [bench [depth]]\n";
  return 2;
}
