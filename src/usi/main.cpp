// tavikorun-usi: the engine for shogi GUIs, speaking USI on standard input and output.
#include <iostream>

#include "usi/usi.h"

int main() {
  usi::run(std::cin, std::cout);
  return 0;
}
