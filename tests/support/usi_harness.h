// A session with its output captured, for the USI tests.
#pragma once

#include <chrono>
#include <mutex>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include "rules/notation.h"
#include "support/rules_game.h"
#include "support/text.h"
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
  // Like send, then waits for what the commands left running (a bounded
  // search, go perft, bench) to end, and returns all that was written.
  std::string send_and_wait(const std::string& script) {
    const std::size_t before = capture.text().size();
    send(script);
    usi::wait_for_search(session);
    return capture.text().substr(before);
  }
  std::string text() { return capture.text(); }
  // Waits until the output holds `part` `count` times (a search's answer,
  // say) without ending what runs, as a GUI that reads the answer and goes on.
  void wait_for_output(const std::string& part, int count = 1) {
    for (;;) {
      const std::string all = capture.text();
      int seen = 0;
      for (std::size_t at = all.find(part); at != std::string::npos; at = all.find(part, at + 1)) ++seen;
      if (seen >= count) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
};

// The USI text of every legal move of the game's side to move.
inline std::vector<std::string> legal_moves(const usi::GameSetup& game) {
  std::vector<std::string> moves;
  for (const Move& move :
       rules_legal_moves(game.origin, game.origin_ply, game.record.data(), game.position, game.ply)) {
    char text[USI_MOVE_MAX];
    format_usi_move(move.from, move.to, move.promote, text);
    moves.emplace_back(text);
  }
  return moves;
}

}  // namespace usi_test
