// The options a GUI sets with setoption, in one typed table: their lines in
// the usi answer and how a value given for each is checked and taken.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"

namespace usi {

// What setoption can change.
struct Settings {
  engine::Options engine;
  bool ponder = false;  // USI_Ponder: the GUI may send go ponder
};

// Applies the arguments after "setoption" ("name <id> [value <x>]") to
// `settings`; returns an error message and changes nothing when they are bad.
std::string apply_setoption(std::string_view args, Settings& settings);

// The option lines of the usi answer, one per option in the table's order,
// with the defaults of Settings{}; without line ends.
std::vector<std::string> option_lines();

// How the info lines name the evaluation an EvalFile value selects.
std::string evaluation_name(const std::string& eval_file);

}  // namespace usi
