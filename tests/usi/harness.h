// A session with its output captured, for the USI tests.
#pragma once

#include <cstring>
#include <mutex>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "rules/legal.h"
#include "rules/notation.h"
#include "usi/usi.h"

namespace usi_test {

// Output that the test may read while the search thread is still writing.
class Capture : public std::streambuf {
 public:
  std::string text() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return text_;
  }

 protected:
  int_type overflow(int_type c) override {
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    const std::lock_guard<std::mutex> lock(mutex_);
    text_ += traits_type::to_char_type(c);
    return c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    const std::lock_guard<std::mutex> lock(mutex_);
    text_.append(s, static_cast<std::size_t>(n));
    return n;
  }

 private:
  std::mutex mutex_;
  std::string text_;
};

inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

inline bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The lines of `text` that begin with `prefix`.
inline std::vector<std::string> lines_starting(const std::string& text, std::string_view prefix) {
  std::vector<std::string> found;
  for (const std::string& line : lines_of(text))
    if (starts_with(line, prefix)) found.push_back(line);
  return found;
}

struct Harness {
  Capture capture;
  std::ostream out{&capture};
  usi::Session session{out};

  // Feeds `script` line by line (until quit) and returns what was written meanwhile.
  std::string send(const std::string& script) {
    const std::size_t before = capture.text().size();
    std::istringstream in(script);
    std::string line;
    while (std::getline(in, line) && usi::handle_line(session, line)) {
    }
    return capture.text().substr(before);
  }
  std::string text() { return capture.text(); }
};

// The USI text of every legal move of the game's side to move.
inline std::vector<std::string> legal_moves(const usi::GameSetup& game) {
  std::memcpy(start_position, game.origin, sizeof(Position));
  start_ply = game.origin_ply;
  std::vector<int> from(MAX_MOVES), to(MAX_MOVES), promote(MAX_MOVES);
  Position position;
  std::memcpy(position, game.position, sizeof(Position));
  const int n =
      gen_legal_moves(game.record.data(), position, from.data(), to.data(), promote.data(), game.ply);
  std::vector<std::string> moves;
  for (int i = 0; i < n; ++i) {
    char text[USI_MOVE_MAX];
    format_usi_move(from[i], to[i], promote[i], text);
    moves.emplace_back(text);
  }
  return moves;
}

}  // namespace usi_test
