// Running the program under test, where the platforms differ
// (program_run_posix.cpp or program_run_windows.cpp).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct ProgramRun {
  std::filesystem::path program;
  std::vector<std::string> args;  // after the program's own name
  // Variables set for the run, or removed where there is no value.
  std::vector<std::pair<std::string, std::optional<std::string>>> environment;
  std::filesystem::path folder;  // the current folder while it runs; empty: the test's own
};

// What separates the folders of PATH: ':', or ';' on Windows.
char path_list_separator();

// Runs it with standard input from `input` and standard output and error into
// files; the exit status, or -1 when it did not exit normally.
int run_with_files(const ProgramRun& run, const std::filesystem::path& input, const std::filesystem::path& output,
                   const std::filesystem::path& errors);

// Runs it on a pseudo-terminal (raw: no echo, no line-feed translation),
// typing `input`; what it showed and its exit status (-1 as above). False
// where the platform has no pseudo-terminal to offer.
bool run_on_terminal(const ProgramRun& run, const std::string& input, std::string& output, int& exit_status);
