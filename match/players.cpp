/*
 * Drives engine processes over text lines and turns what they print into answers. One shared base
 * owns the process, logs the conversation and keeps the deadlines; two subclasses supply the
 * dialect of USI and of gnushogi. A game calls ready first, since that starts the process, then
 * new_game, then think for each move and game_over at the end. A failure while thinking clears
 * healthy_, which makes the next ready replace the process.
 */
#include "match/players.h"

#include <sstream>

#include "match/process.h"

namespace match {

namespace {

// Splits on runs of white space, so a blank line gives an empty vector and callers must test for
// that before they look at the first word.
std::vector<std::string> words_of(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

long long milliseconds_since(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Shared by both kinds: the process, and its conversation in the log.
class Conversation : public Player {
 protected:
  explicit Conversation(EngineSetup setup) : setup_(std::move(setup)) {}

  // The line is logged before it is written, so the log also shows a line whose write failed.
  bool send(const std::string& line) {
    note('>', line);
    return process_.send(line);
  }
  Process::Read read(std::string& line, Clock::time_point deadline) {
    const Process::Read r = process_.read_line(line, deadline);
    if (r == Process::Read::line) note('<', line);
    return r;
  }
  // Reads until a line whose first word is `word`.
  bool wait_for(const std::string& word, std::chrono::milliseconds within, std::string& error) {
    // One deadline covers the whole wait, so an engine that keeps printing other lines cannot
    // extend it.
    const auto deadline = Clock::now() + within;
    for (std::string line;;) {
      const Process::Read r = read(line, deadline);
      if (r == Process::Read::closed) {
        error = setup_.name + " exited while " + word + " was awaited";
        return false;
      }
      if (r == Process::Read::timeout) {
        error = setup_.name + " did not answer " + word + " in " + std::to_string(within.count() / 1000) + " s";
        return false;
      }
      const auto words = words_of(line);
      if (!words.empty() && words[0] == word) return true;
    }
  }
  // Sends `go` and reads until `done(line, answer)` says a line completed the
  // answer, the engine exits, or the turn's time runs out.
  template <typename Done>
  Answer go_and_read(const std::string& go, long long wait_ms, Done done) {
    Answer answer;
    // The clock starts before the command is written, so the time of the write counts in answer.ms
    // and against wait_ms.
    const auto started = Clock::now();
    if (!send(go)) {
      healthy_ = false;
      answer.kind = Answer::Kind::crash;
      return answer;
    }
    const auto deadline = started + std::chrono::milliseconds(wait_ms);
    for (std::string line;;) {
      const Process::Read r = read(line, deadline);
      // Updated at each line before `done` sees it, so anything `done` reads on its own afterwards
      // is not charged to the engine.
      answer.ms = milliseconds_since(started);
      if (r != Process::Read::line) {
        // What it was doing is unknown now; the next game starts it afresh.
        healthy_ = false;
        answer.kind = r == Process::Read::closed ? Answer::Kind::crash : Answer::Kind::timeout;
        return answer;
      }
      // `done` may fill in score and nodes from lines that do not finish the answer; a later
      // timeout or crash still returns those values.
      if (done(line, answer)) return answer;
    }
  }

  // The subclass destructors call this so that an engine gets "quit" and a second to leave; the
  // destructor of Process alone would allow no grace. A second call finds no running process and
  // sends nothing.
  void stop() override {
    if (process_.running()) {
      send("quit");
      process_.stop(std::chrono::milliseconds(1000));
    }
    healthy_ = false;
  }

  void note(char direction, const std::string& line) {
    if (log_ == nullptr) return;
    const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
    // Wall-clock time is used here, while the deadlines use the steady clock. 1234567 ms is
    // printed as "1234.567".
    std::fprintf(log_, "%lld.%03lld %c %s\n", ms / 1000, ms % 1000, direction, line.c_str());
  }

  EngineSetup setup_;
  Process process_;
  // True once ready has succeeded, until a failure or stop. A process can be running and not
  // healthy: after a timeout it may still be searching, and its late bestmove would be taken for
  // the answer to the next position.
  bool healthy_ = false;
};

class UsiPlayer final : public Conversation {
 public:
  explicit UsiPlayer(EngineSetup setup) : Conversation(std::move(setup)) {}
  ~UsiPlayer() override { stop(); }

  bool ready(std::string& error) override {
    if (process_.running() && healthy_) return true;
    process_.stop();
    healthy_ = false;
    if (!process_.start(setup_.command)) {
      error = "cannot start " + setup_.command;
      return false;
    }
    // A write fails only when the engine is gone already.
    error = setup_.name + " exited at start: " + setup_.command;
    // If the write fails, the message set above stands; if the wait fails, wait_for replaces it
    // with a more exact one.
    if (!send("usi") || !wait_for("usiok", std::chrono::seconds(60), error)) return false;
    // Options go out between "usiok" and "isready", so "readyok" comes after the engine has
    // received them. The results of these writes are not looked at, because the isready exchange
    // that follows fails if the engine has gone.
    for (const auto& [name, value] : setup_.options) send("setoption name " + name + " value " + value);
    if (!send("isready") || !wait_for("readyok", std::chrono::seconds(120), error)) return false;
    error.clear();
    healthy_ = true;
    return true;
  }

  // Waiting for "readyok" confirms that the engine is responsive before the game begins; without
  // it the engine is marked for a restart.
  bool new_game(std::string& error) override {
    if (!send("isready") || !wait_for("readyok", std::chrono::seconds(60), error)) {
      healthy_ = false;
      return false;
    }
    return send("usinewgame");
  }

  Answer think(const Referee& game, const Turn& turn) override {
    std::string position = "position ";
    // The whole game is sent each time, for example "position startpos moves 7g7f 3c3d"; with no
    // moves yet the word "moves" is left out.
    position += game.from_start_position() ? "startpos" : "sfen " + game.start_sfen();
    if (!game.moves().empty()) {
      position += " moves";
      for (const std::string& m : game.moves()) position += " " + m;
    }
    // The result can be ignored: if the engine is gone, go_and_read reports the crash.
    send(position);
    return go_and_read(turn.go, turn.wait_ms, [](const std::string& line, Answer& answer) {
      const auto words = words_of(line);
      if (words.empty()) return false;
      if (words[0] == "info") {
        // A line without a score leaves the earlier one in place, so the answer ends up with the
        // last score reported.
        const std::string score = info_score(line);
        if (!score.empty()) answer.score = score;
        for (std::size_t i = 1; i + 1 < words.size(); ++i)
          if (words[i] == "nodes") answer.nodes = std::atoll(words[i + 1].c_str());
        return false;
      }
      if (words[0] != "bestmove") return false;
      if (words.size() < 2) {
        answer.kind = Answer::Kind::error;
        answer.error = "bestmove without a move";
      } else if (words[1] == "resign") {
        answer.kind = Answer::Kind::resign;
      } else if (words[1] == "win") {
        answer.kind = Answer::Kind::win;
      } else {
        // The text is passed on as it came; whether it is a legal move is not decided here.
        answer.kind = Answer::Kind::move;
        answer.move = words[1];
      }
      return true;
    });
  }

  void game_over(int outcome) override {
    // An engine that timed out or crashed is not told the outcome.
    if (healthy_) send(std::string("gameover ") + (outcome > 0 ? "win" : outcome < 0 ? "lose" : "draw"));
  }

};

// gnushogi 1.4 speaks only its xshogi mode. Its moves are written as USI
// moves. For each move it is given the whole game again: "new", the moves
// under "force", the colour to move ("black" is sente) and "go"; it answers
// "N. ... MOVE" and, with "post", a line with its node count.
class GnushogiPlayer final : public Conversation {
 public:
  explicit GnushogiPlayer(EngineSetup setup) : Conversation(std::move(setup)) {
    for (const auto& [name, value] : setup_.options) {
      if (name == "depth") depth_ = value;
      // Text that is not a number gives 0, which think treats as not set.
      if (name == "seconds") seconds_ = std::atoi(value.c_str());
      if (name == "random" && value == "on") random_ = true;
    }
  }
  ~GnushogiPlayer() override { stop(); }

  // There is no handshake in this mode. A command the shell cannot find therefore passes here and
  // shows up as a crash in the first think.
  bool ready(std::string& error) override {
    if (process_.running() && healthy_) return true;
    process_.stop();
    if (!process_.start(setup_.command)) {
      error = "cannot start " + setup_.command;
      return false;
    }
    healthy_ = true;
    return true;
  }

  bool new_game(std::string& error) override {
    (void)error;
    // Nothing to send, as think begins with "new" for every move.
    return true;
  }

  Answer think(const Referee& game, const Turn& turn) override {
    if (!game.from_start_position()) {
      Answer answer;
      answer.kind = Answer::Kind::error;
      answer.error = "gnushogi plays only from the start position";
      return answer;
    }
    const int seconds = seconds_ > 0 ? seconds_ : turn.gnushogi_seconds;
    send("new");
    char level[32];
    // Minutes and seconds are split for the command: 90 seconds becomes "level 0 1:30".
    std::snprintf(level, sizeof level, "level 0 %d:%02d", seconds / 60, seconds % 60);
    send(level);
    if (!depth_.empty()) send("depth " + depth_);
    if (random_) send("random");
    send("post");
    send("force");
    for (const std::string& m : game.moves()) send(m);
    send(game.side_to_move() == SENTE ? "black" : "white");
    return go_and_read("go", turn.wait_ms, [this](const std::string& line, Answer& answer) {
      const auto words = words_of(line);
      // A line such as "1. ... 7g7f 12" gives the move "7g7f" and the score "cp 12"; without a
      // fourth word the score stays empty.
      if (words.size() >= 3 && words[1] == "..." && words[0].back() == '.') {
        answer.kind = Answer::Kind::move;
        answer.move = words[2];
        if (words.size() >= 4) answer.score = "cp " + words[3];
        // The node count follows on the next line.
        std::string next;
        // The wait is short because the move is already known; if no line comes, nodes keeps its
        // -1 and the move still counts.
        if (read(next, Clock::now() + std::chrono::milliseconds(200)) == Process::Read::line) {
          const auto more = words_of(next);
          for (std::size_t i = 0; i + 1 < more.size(); ++i)
            if (more[i] == "Node") answer.nodes = std::atoll(more[i + 1].c_str());
        }
        return true;
      }
      // "Resigns", or "Opponent mates!" when it sees itself mated.
      if (line.find("Resigns") != std::string::npos || line.find("Opponent mates") != std::string::npos) {
        answer.kind = Answer::Kind::resign;
        return true;
      }
      return false;
    });
  }

  void game_over(int) override {}

 private:
  std::string depth_;
  // 0 means that the time comes from the turn.
  int seconds_ = 0;
  bool random_ = false;
};

}  // namespace

std::string info_score(const std::string& line) {
  const auto words = words_of(line);
  // The bound i + 2 guarantees a kind and a number after "score". "info depth 9 score cp 20
  // lowerbound nodes 500" gives "cp 20 lowerbound".
  for (std::size_t i = 1; i + 2 < words.size(); ++i) {
    if (words[i] != "score") continue;
    if (words[i + 1] != "cp" && words[i + 1] != "mate") return "";
    std::string score = words[i + 1] + " " + words[i + 2];
    if (i + 3 < words.size() && (words[i + 3] == "lowerbound" || words[i + 3] == "upperbound"))
      score += " " + words[i + 3];
    return score;
  }
  return "";
}

// The player keeps its own copy of the setup, so the caller's may go away.
std::unique_ptr<Player> make_player(const EngineSetup& setup) {
  if (setup.gnushogi) return std::make_unique<GnushogiPlayer>(setup);
  return std::make_unique<UsiPlayer>(setup);
}

}  // namespace match
