/*
 * Turns the words after go into a request, reading them left to right in one pass. A word that
 * cannot be used adds a message to errors and parsing goes on, so the caller gets a request in
 * every case. Times go through read_time, while depth and node counts are checked in parse_go
 * itself.
 */
#include "usi/go.h"

#include <algorithm>

#include "rules/position.h"
#include "usi/text.h"

namespace usi {

namespace {

// These words also end the value or move list before them. One added here without its own branch
// in parse_go would be read as a time.
constexpr std::string_view go_words[] = {"btime", "wtime", "binc", "winc",   "byoyomi",  "movetime",
                                         "depth", "nodes", "mate", "ponder", "infinite", "searchmoves"};

bool is_go_word(std::string_view word) {
  for (const std::string_view w : go_words)
    if (w == word) return true;
  return false;
}

// Reads the time `value` given to `word` into `ms` (0 when it is unreadable
// or negative, MAX_TIME_MS when too large), saying so in `errors`; a too
// large time is then taken `as_large` says. Returns how it read.
Number read_time(std::string_view word, std::string_view value, std::string_view as_large, std::int64_t& ms,
                 std::vector<std::string>& errors) {
  const Number n = parse_number(value, MAX_TIME_MS, ms);
  const std::string given = std::string(word) + " " + std::string(value);
  if (n == Number::bad || n == Number::negative) ms = 0;
  if (n == Number::bad) errors.push_back(given + " is not a time in ms; taken as 0");
  if (n == Number::negative) errors.push_back(given + " is negative; taken as 0");
  if (n == Number::too_large) errors.push_back(given + " is too large; " + std::string(as_large));
  return n;
}

}  // namespace

GoRequest parse_go(std::string_view text, std::vector<std::string>& errors) {
  GoRequest request;
  engine::Limits& limits = request.limits;
  const std::vector<std::string_view> args = split(text);
  // Set by a missing, unreadable or negative clock word, but not by a too large one, nor by a bad
  // mate time.
  bool bad_time = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view word = args[i];
    // A go word is not taken as a value: in "btime winc 5" btime has none and reads 0, while winc
    // still gets its 5.
    const bool has_value = i + 1 < args.size() && !is_go_word(args[i + 1]);
    const std::string name(word);
    if (word == "infinite") {
      limits.infinite = true;
    } else if (word == "ponder") {
      request.ponder = true;
    } else if (word == "searchmoves") {
      errors.push_back("searchmoves is not supported; all moves are searched");
      while (i + 1 < args.size() && !is_go_word(args[i + 1])) ++i;
    } else if (word == "mate") {
      request.mate = true;
      request.mate_ms = -1;
      // Tested before has_value, which is false here because infinite is itself a go word; left
      // unconsumed, it would set limits.infinite on the next pass.
      if (i + 1 < args.size() && args[i + 1] == "infinite") {
        ++i;
      } else if (has_value) {
        std::int64_t ms = 0;
        const Number n = read_time(word, args[++i], "searching until stop", ms, errors);
        // A too large time means no time limit here, not the cap; an unreadable or negative one
        // gives 0.
        request.mate_ms = n == Number::too_large ? -1 : ms;
      }
    } else if (word == "depth" || word == "nodes") {
      const std::int64_t max = word == "depth" ? 1000 : std::int64_t{1'000'000'000'000'000};
      std::int64_t v = 1;
      if (!has_value) {
        errors.push_back(name + " needs a value; taken as 1");
      } else {
        const std::string_view value = args[++i];
        const Number n = parse_number(value, max, v);
        if (n == Number::too_large)
          errors.push_back(name + " " + std::string(value) + " is too large; taken as " +
                           std::to_string(max));
        // Zero parses as a number but is refused too, so "depth 0" becomes depth 1 with a message.
        if (n == Number::bad || n == Number::negative || (n == Number::ok && v == 0)) {
          errors.push_back(name + " " + std::string(value) + " is not a positive number; taken as 1");
          v = 1;
        }
      }
      if (word == "depth")
        limits.depth = static_cast<int>(v);
      else
        limits.nodes = v;
    } else if (is_go_word(word)) {  // a time in ms
      // Only the clock words, byoyomi and movetime get this far, since the branches above took the
      // other go words. A missing value leaves ms at 0.
      std::int64_t ms = 0;
      if (!has_value) {
        bad_time = true;
        errors.push_back(name + " needs a value; taken as 0");
      } else {
        const Number n = read_time(word, args[++i], "taken as " + std::to_string(MAX_TIME_MS), ms, errors);
        bad_time = bad_time || n == Number::bad || n == Number::negative;
      }
      if (word == "btime") limits.time_left_ms[SENTE] = ms;
      if (word == "wtime") limits.time_left_ms[GOTE] = ms;
      if (word == "binc") limits.increment_ms[SENTE] = ms;
      if (word == "winc") limits.increment_ms[GOTE] = ms;
      if (word == "byoyomi") limits.byoyomi_ms = ms;
      if (word == "movetime") limits.movetime_ms = std::max<std::int64_t>(ms, 1);  // 0: as short as can be
    } else {
      errors.push_back("unknown word '" + name + "' ignored");
    }
  }
  // An unreadable or negative clock must not leave the search without an end: no time left.
  if (bad_time) {
    // Raises only negative entries, so clocks that were given keep their time: after "btime x
    // wtime 5000" sente has 0 and gote still 5000.
    for (std::int64_t& left : limits.time_left_ms) left = std::max<std::int64_t>(left, 0);
  }
  return request;
}

}  // namespace usi
