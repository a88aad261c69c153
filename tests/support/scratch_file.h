// A scratch file for the tests that read back what a stream was given: read
// and write, binary, gone when closed.
#pragma once

#include <cstdio>

#ifdef _WIN32
#include <process.h>

#include <atomic>
#endif

// Windows' tmpfile() makes its file in the folder TMP names and fails where
// there is none (a fresh Wine prefix may have none), so there the file is made
// in the working folder, under a name of this process's own, and the 'D' mode
// deletes it on close.
inline std::FILE* scratch_file() {
#ifdef _WIN32
  static std::atomic<int> count{0};
  char name[64];
  std::snprintf(name, sizeof name, "scratch-%d-%d.tmp", _getpid(), count++);
  return std::fopen(name, "w+bD");
#else
  return std::tmpfile();
#endif
}
