// The TAVIKORUN_* environment settings: how a value is read and how a wrong
// one is reported. Shared by the console game and its engine library, so that
// every variable is treated alike: unset or empty is no setting, a wrong value
// is named in one line on standard error and the default stands.
//
// Header only: the library and the game are separate binaries, and each
// takes its own copy of these few lines.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace settings {

// Whether the variable holds a setting: set and not empty.
inline bool given(const char* value) { return value != nullptr && *value != '\0'; }

// `value` as a whole number from `low` to `high` (digits only, no sign or
// blank); none otherwise. Counting stops as soon as it is past `high`.
inline std::optional<int> whole_number(std::string_view value, int low, int high) {
  if (value.empty()) return std::nullopt;
  long long number = 0;
  for (const char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + (c - '0');
    if (number > high) return std::nullopt;
  }
  if (number < low) return std::nullopt;
  return static_cast<int>(number);
}

// Whether two words are the same but for the case of their ASCII letters.
inline bool same_word(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// `text` with its control characters written as \n, \r, \t or \xHH, so
// that it stays on one line; every other byte is kept.
inline std::string one_line(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (byte < 0x20 || byte == 0x7F) {
      out += "\\x";
      out += hex[byte >> 4];
      out += hex[byte & 15];
    } else {
      out += c;
    }
  }
  return out;
}

// Writes "tavikorun: " and `message` on `out` as one line.
inline void report(std::FILE* out, std::string_view message) {
  if (out == nullptr) return;
  const std::string line = "tavikorun: " + one_line(message) + "\n";
  std::fwrite(line.data(), 1, line.size(), out);
  std::fflush(out);
}

// The whole-number setting `name`=`value` from `low` to `high`; `fallback`
// when it is not given, and also when it is wrong, which is then reported on
// `complaints` (none when null).
inline int whole_number_setting(const char* name, const char* value, int low, int high, int fallback,
                                std::FILE* complaints) {
  if (!given(value)) return fallback;
  if (const std::optional<int> number = whole_number(value, low, high)) return *number;
  report(complaints, std::string(name) + "=" + value + " is not a whole number from " + std::to_string(low) +
                         " to " + std::to_string(high) + "; the default, " + std::to_string(fallback) +
                         ", stands");
  return fallback;
}

}  // namespace settings
