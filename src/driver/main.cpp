// tavikorun: a console shogi game, the human against the engine in libsikou.so.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driver/console.h"
#include "driver/game.h"
#include "engine/sikou.h"
#include "rules/position.h"

int main(int argc, char** argv) {
  const int human_side = driver::human_side_from_arguments(argc, argv);
  int ini_value = 0;
  sikou_ini(&ini_value);

  driver::Console console(stdin, stdout,
                          driver::output_encoding(stdout, std::getenv("TAVIKORUN_ENCODING"), stderr));
  console.write("    Tavikorun Ver1.00 2009/11/10\n");
  std::memcpy(start_position, initial_position, sizeof(Position));
  start_ply = 0;
  driver::play_game(console, human_side, sikou);

  console.flush();
  sikou_end();
  return 0;
}
