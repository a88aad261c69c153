// tavikorun: a console shogi game, the human against the engine library.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "driver/console.h"
#include "driver/engine_library.h"
#include "driver/game.h"
#include "driver/record.h"
#include "driver/terminal.h"
#include "rules/position.h"

int main(int argc, char** argv) {
  // Before the library's start-up, which may write too.
  driver::use_platform_line_ends(stdout);
  driver::EngineLibrary engine;
  if (std::string error; !driver::bind_engine_library(engine, error)) {
    std::fprintf(stderr, "tavikorun: %s\n", error.c_str());
    return driver::NO_ENGINE_STATUS;
  }
  const int human_side = driver::human_side_from_arguments(argc, argv);
  int ini_value = 0;
  engine.ini(&ini_value);

  driver::Console console(stdin, stdout,
                          driver::output_encoding(stdout, std::getenv("TAVIKORUN_ENCODING"), stderr));
  console.write("    Tavikorun Ver1.00 2009/11/10\n");
  std::memcpy(start_position, initial_position, sizeof(Position));
  start_ply = 0;
  const std::unique_ptr<driver::GameRecord> record =
      driver::GameRecord::open(std::getenv("TAVIKORUN_RECORD"), human_side, stderr);
  driver::play_game(console, human_side, engine.turn, record.get());

  console.flush();
  engine.end();
  // A window opened for the game alone would close with it, verdict and all.
  if (driver::waits_before_closing(driver::console_process_count(), driver::is_terminal(stdin),
                                   driver::is_terminal(stdout)))
    console.wait_before_closing();
  return 0;
}
