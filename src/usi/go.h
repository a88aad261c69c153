// The arguments of go (other than go perft): limits, ponder, mate, and the
// message for each word that cannot be taken as it stands.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"

namespace usi {

// What a go command (other than go perft) asks for.
struct GoRequest {
  engine::Limits limits;
  bool ponder = false;
  bool mate = false;          // go mate: a mate search, answered with checkmate
  std::int64_t mate_ms = -1;  // the mate search's time; -1 until stop
};

// The largest time in ms that go accepts (about 31 years); larger values are cut to it.
inline constexpr std::int64_t MAX_TIME_MS = 1'000'000'000'000;

// Parses the arguments after "go". Each problem (unknown word, missing or bad
// value) appends a message to `errors`; the request then takes the value that
// ends the search soonest (a bad time is 0 ms and a clock not given then
// reads 0 too; a bad depth or node count is 1), and a negative time (an
// overdrawn clock) counts as 0.
GoRequest parse_go(std::string_view args, std::vector<std::string>& errors);

}  // namespace usi
