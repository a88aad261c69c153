// The numbers on the training tools' command lines, read strictly: digits
// only for a whole number, a finite value for a real one, each within its
// range, and a message that says what is wrong otherwise.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace tune {

// `text`, the value of `option`, as a whole number from `low` to `high`;
// empty when it is one (in `value`), else what is wrong.
template <class Int>
std::string whole_argument(std::string_view option, std::string_view text, Int low, Int high, Int& value) {
  Int v{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() || v < low || v > high)
    return std::string(option) + " wants a whole number from " + std::to_string(low) + " to " +
           std::to_string(high) + ", not '" + std::string(text) + "'";
  value = v;
  return {};
}

// `text` as a finite real number from `low` to `high` (the same way).
inline std::string real_argument(std::string_view option, const char* text, double low, double high,
                                 double& value) {
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  if (*text == '\0' || *end != '\0' || !std::isfinite(v) || v < low || v > high) {
    char bounds[64];
    std::snprintf(bounds, sizeof bounds, " wants a number from %g to %g, not '", low, high);
    return std::string(option) + bounds + text + "'";
  }
  value = v;
  return {};
}

}  // namespace tune
