// tavikorun-usi: the engine for shogi GUIs, speaking USI on standard input and output.
//   tavikorun-usi              the USI command loop
//   tavikorun-usi --version    its version
//   tavikorun-usi bench [N] [threads T] [movetime MS] [evalfile PATH]
//                              the bench (to depth N, or MS a position, on T threads,
//                              evaluating with the net in PATH), then exit
#include <iostream>
#include <string>
#include <string_view>

#include "usi/bench_command.h"
#include "usi/usi.h"

int main(int argc, char** argv) {
  if (argc == 1) {
    usi::run(std::cin, std::cout);
    return 0;
  }
  const std::string_view command = argv[1];
  if (command == "--version" && argc == 2) {
    std::cout << "tavikorun-usi " << usi::VERSION << '\n';
    return 0;
  }
  if (command == "bench") {
    std::string args;
    for (int i = 2; i < argc; ++i) args += std::string(argv[i]) + ' ';
    engine::BenchSettings settings;
    const std::string error = usi::parse_bench(args, settings);
    if (!error.empty()) {
      std::cerr << "usage: tavikorun-usi " << error << '\n';
      return 2;
    }
    usi::bench(std::cout, settings);
    return 0;
  }
  std::cerr << "usage: tavikorun-usi [--version | bench [depth] [threads N] [movetime MS] [evalfile PATH]]\n";
  return 2;
}
