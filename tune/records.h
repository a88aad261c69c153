// Files of fixed-size records, read to their end: the features file and the
// training positions share the loop, and differ in whether a cut last
// record (the writer stopped mid-write) is allowed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace tune {

// Reads `f` from where it stands to its end in records of N bytes, handing
// each to take(record), which returns false for a malformed one. `cut` tells
// whether bytes of an unfinished record followed the whole ones. False, with
// the reason in `error` ("PATH: WHAT i is malformed", "PATH ends in an
// unfinished WHAT", "cannot read PATH"), when a record is malformed, the read
// fails, or the file ends in a cut record and `cut_allowed` is false.
template <std::size_t N, typename Take>
bool read_records(std::FILE* f, const std::string& path, const char* what, bool cut_allowed, bool& cut,
                  std::string& error, Take&& take) {
  std::uint8_t record[N];
  cut = false;
  for (std::size_t index = 0;; ++index) {
    const std::size_t n = std::fread(record, 1, N, f);
    if (n < N) {
      cut = n > 0;
      break;
    }
    if (!take(record)) {
      error = path + ": " + what + " " + std::to_string(index) + " is malformed";
      return false;
    }
  }
  if (std::ferror(f) != 0) {
    error = "cannot read " + path;
    return false;
  }
  if (cut && !cut_allowed) {
    error = path + " ends in an unfinished " + what;
    return false;
  }
  return true;
}

}  // namespace tune
