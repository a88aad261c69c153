// The words of a command line, the numbers in them, and moves as USI writes them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace usi {

using Args = std::span<const std::string_view>;

// The words of `line`, split at blanks (space, tab, line ends, form feed, vertical tab).
std::vector<std::string_view> split(std::string_view line);

// The whole text from the first to the last of `tokens`, which come from one line.
std::string_view joined(Args tokens);

enum class Number { ok, negative, too_large, bad };

// A whole number with an optional sign. Magnitudes above `max` are cut to it;
// a negative number is stored as it stands (cut at -max).
Number parse_number(std::string_view text, std::int64_t max, std::int64_t& value);

// A move in USI notation.
std::string usi_text(int from, int to, int promote);

}  // namespace usi
