// A stand-in engine for the console game's end-to-end tests.
//
// sikou_script.txt, beside the library, holds one line per sikou() call:
// "<result> <from> <to> <promote>"; when the lines run out the engine resigns.
// A first line "markers" makes each call also write [ini], [sikou] or [end]
// straight to standard output (unbuffered), which shows when the game calls
// it relative to what the game has printed.
// Every call is appended to sikou_log.txt beside it:
//   ini <the int it was handed>
//   sikou <ply> <engine_state as found> <record bytes 0..2*ply, comma-separated>
//   end
// The engine adds 1 to engine_state on every call, so the log shows whether
// the game passes the same int each time and leaves it alone.
// Built with SCRIPTED_SIKOU_WITHOUT_INI, _SIKOU or _END it lacks that one
// function: a broken library, which the game must refuse before it starts.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "library_folder.h"
#include "sikou/sikou.h"

namespace {

std::vector<std::string> script;
std::size_t next_line = 0;
bool markers = false;

void log_line(const std::string& line) {
  std::ofstream log(library_folder() + "/sikou_log.txt", std::ios::app);
  log << line << '\n';
}

void marker(const char* text) {
  if (markers && write(STDOUT_FILENO, text, std::strlen(text)) < 0) return;
}

}  // namespace

#ifndef SCRIPTED_SIKOU_WITHOUT_INI
extern "C" int sikou_ini(int* ini_value) {
  std::ifstream in(library_folder() + "/sikou_script.txt");
  for (std::string line; std::getline(in, line);) script.push_back(line);
  if (!script.empty() && script.front() == "markers") {
    markers = true;
    next_line = 1;
  }
  marker("[ini]\n");
  log_line("ini " + std::to_string(ini_value == nullptr ? -1 : *ini_value));
  return 0;
}
#endif

#ifndef SCRIPTED_SIKOU_WITHOUT_SIKOU

extern "C" int sikou(int ply, const unsigned char* game_record, int* engine_state, int* from, int* to,
                     int* promote) {
  std::ostringstream entry;
  entry << "sikou " << ply << ' ' << *engine_state << ' ';
  for (int i = 0; i <= 2 * ply; ++i) entry << (i == 0 ? "" : ",") << static_cast<int>(game_record[i]);
  log_line(entry.str());
  ++*engine_state;
  marker("[sikou]\n");

  if (next_line >= script.size()) return 0;
  int result = 0;
  std::istringstream(script[next_line++]) >> result >> *from >> *to >> *promote;
  return result;
}
#endif

#ifndef SCRIPTED_SIKOU_WITHOUT_END
extern "C" int sikou_end(void) {
  log_line("end");
  marker("[end]\n");
  return 0;
}
#endif
