// The search's tuned constants in one place. A normal build compiles them in
// as constants; a build with TAVIKORUN_TUNABLE_SEARCH lets a tuner set them
// (the USI options spsa_<name>), at some cost in speed.
#pragma once

#include <string_view>

namespace engine {

struct SearchParams {
  int lmr_base = 50;  // late-move reduction: (base + scale * ln depth * ln moves) / 100
  int lmr_scale = 50;
  int rfp_margin = 100;     // reverse futility: the margin per ply of depth,
  int rfp_improving = 20;   // less this while the evaluation improves
  int futility_base = 150;  // a quiet move's futility: base + per_depth * its reduced depth
  int futility_depth = 120;
  int futility_node = 270;  // the node's futility, below which its quiet moves are tried for it
  int null_base = 4;        // null-move reduction: base + depth / depth_div
  int null_depth_div = 3;   //   + min(3, (eval - beta) / eval_div)
  int null_eval_div = 200;
  int see_capture = 120;    // a capture losing more than this a ply by exchange is dropped near the leaves,
  int see_quiet = 60;       // a quiet move losing more than this a ply too
  int lmr_history = 12000;  // quiet history worth a ply of reduction
  int aspiration = 35;      // the root window's first half-width

  friend bool operator==(const SearchParams&, const SearchParams&) = default;
};

// Each constant's name (the option is spsa_<name>) and the values it may take;
// a divisor or the window's width never reaches 0.
struct SearchParamRange {
  std::string_view name;
  int SearchParams::*field;
  int min;
  int max;
};

inline constexpr SearchParamRange search_param_ranges[] = {
    {"lmr_base", &SearchParams::lmr_base, -200, 300},
    {"lmr_scale", &SearchParams::lmr_scale, 0, 200},
    {"rfp_margin", &SearchParams::rfp_margin, 0, 1000},
    {"rfp_improving", &SearchParams::rfp_improving, 0, 1000},
    {"futility_base", &SearchParams::futility_base, 0, 2000},
    {"futility_depth", &SearchParams::futility_depth, 0, 1000},
    {"futility_node", &SearchParams::futility_node, 0, 2000},
    {"null_base", &SearchParams::null_base, 1, 10},
    {"null_depth_div", &SearchParams::null_depth_div, 1, 20},
    {"null_eval_div", &SearchParams::null_eval_div, 1, 2000},
    {"see_capture", &SearchParams::see_capture, 0, 2000},
    {"see_quiet", &SearchParams::see_quiet, 0, 2000},
    {"lmr_history", &SearchParams::lmr_history, 1, 200000},
    {"aspiration", &SearchParams::aspiration, 1, 1000},
};

#ifdef TAVIKORUN_TUNABLE_SEARCH
inline constexpr bool TUNABLE_SEARCH = true;
#else
inline constexpr bool TUNABLE_SEARCH = false;
#endif

// Where the build is tunable, the constants every search of the process uses
// from now on; the engine calls it as a search starts (while no other runs).
// Elsewhere it does nothing.
void set_search_params(const SearchParams& params);

}  // namespace engine
