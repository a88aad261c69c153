// The folder of the library this code is linked into, for the scripted engine
// (library_folder_posix.cpp or library_folder_windows.cpp).
#pragma once

#include <string>

// The folder without a trailing separator; "." when it cannot be told.
std::string library_folder();
