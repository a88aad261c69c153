// The engine library, bound where the platforms differ. On POSIX the program
// is linked with libsikou.so, found beside it, and the loader binds the three
// functions before the program runs. On Windows Sikou.dll is loaded from the
// program's own folder only (never the current folder or the search path)
// and its functions are looked up before the game starts.
// engine_library_posix.cpp or engine_library_windows.cpp is built, as CMake chooses.
#pragma once

#include <string>

#include "driver/game.h"

namespace driver {

struct EngineLibrary {
  int (*ini)(int* ini_value) = nullptr;
  EngineTurn turn = nullptr;
  int (*end)() = nullptr;
};

// The exit status when the library cannot be bound: the POSIX loader's.
inline constexpr int NO_ENGINE_STATUS = 127;

// Binds the three functions; false, with a line saying what is missing, when
// the library or one of its functions is not there.
bool bind_engine_library(EngineLibrary& library, std::string& error);

}  // namespace driver
