// Creating a file that must not exist yet, where the platforms differ
// (new_file_posix.cpp or new_file_windows.cpp).
#pragma once

#include <cstdio>
#include <string>

namespace driver {

enum class NewFile { created, exists, failed };

// Creates `path` for writing, never opening a file that is already there;
// `file` receives the stream when it is created, with the platform's line
// ends (CR LF on Windows), and `error` the reason when it fails.
NewFile create_new_file(const std::string& path, std::FILE*& file, std::string& error);

}  // namespace driver
