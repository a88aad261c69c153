// The driver's guard on the engine's answers: whatever the engine returns
// (any result, any three ints), a move not in the legal list is never
// applied, and every applied move is recorded as played.
//
// Input: one byte for the human's side, then per turn: the human's move (one
// byte choosing a legal entry, typed at the console), or the engine's answer:
// a style byte, then either one byte choosing a legal entry or the raw result
// and three ints. The game runs through the driver's own turn loop; the
// generators then see every position that the guard let through.
#include <cstring>
#include <string>

#include "driver/console.h"
#include "driver/game.h"
#include "fuzz_support.h"

namespace {

struct Turns {
  fuzz::Bytes bytes{nullptr, 0};
  int human_side = 0;
  fuzz::Game game;          // what the harness expects the board to be
  bool illegal_answer = false;  // the engine's last answer was not a legal move
  std::string pending;      // the human's next line, handed to the console
  std::size_t pending_at = 0;
};

Turns* turns = nullptr;

// The driver's notion of a Move: a board or drop source, a square, promote 0 or 1.
bool in_encoding(int from, int to, int promote) {
  const bool source = (from >= 1 && from <= 81) || (from > DROP_BASE && from <= DROP_BASE + HI);
  return source && to >= 1 && to <= 81 && (promote == 0 || promote == 1);
}

std::string typed(int from, int to, int promote) {
  static constexpr const char* drop_letters[8] = {"", "FU", "KY", "KE", "GI", "KI", "KA", "HI"};
  std::string text;
  text += static_cast<char>('1' + (to - 1) % 9);
  text += static_cast<char>('1' + (to - 1) / 9);
  if (from > DROP_BASE) return text + drop_letters[from - DROP_BASE] + "\n";
  text += static_cast<char>('1' + (from - 1) % 9);
  text += static_cast<char>('1' + (from - 1) / 9);
  if (promote != 0) text += 'N';
  return text + "\n";
}

// Queues the human's move if the human is to move in the harness's game.
void queue_human_move() {
  Turns& t = *turns;
  t.pending.clear();
  t.pending_at = 0;
  if (t.bytes.empty() || t.game.ply >= MAX_PLIES || t.game.legal.count == 0 || (t.game.ply & 1) != t.human_side)
    return;
  const int i = t.bytes.byte() % t.game.legal.count;
  t.pending = typed(t.game.legal.from[i], t.game.legal.to[i], t.game.legal.promote[i]);
  // The harness plays it now: read_move must pick the same entry.
  t.game.play(i);
  fuzz::check_list(t.game.legal);
}

ssize_t read_console(void*, char* buffer, size_t size) {
  Turns& t = *turns;
  const std::size_t n = std::min(size, t.pending.size() - t.pending_at);
  std::memcpy(buffer, t.pending.data() + t.pending_at, n);
  t.pending_at += n;
  return static_cast<ssize_t>(n);
}

bool same_record(const std::uint8_t* handed, const fuzz::Game& game) {
  return std::memcmp(handed, game.record, 2 * static_cast<std::size_t>(game.ply) + 1) == 0;
}

int engine_turn(int ply, const unsigned char* record, int* state, int* from, int* to, int* promote) {
  Turns& t = *turns;
  fuzz::check(!t.illegal_answer, "the game went on after an illegal answer");
  fuzz::check(ply == t.game.ply && same_record(record, t.game), "the record holds exactly the plies played");
  fuzz::check(state != nullptr && from != nullptr && to != nullptr && promote != nullptr, "sikou's arguments");
  if (t.bytes.empty()) {
    t.illegal_answer = true;
    return 0;
  }
  const std::uint8_t style = t.bytes.byte();
  int result = 1;
  if (style < 160) {
    const int i = t.bytes.byte() % t.game.legal.count;
    *from = t.game.legal.from[i];
    *to = t.game.legal.to[i];
    *promote = t.game.legal.promote[i];
    // Drops come back with a promote int of 1 or anything at times: they still never promote.
    if (style >= 150 && *from > DROP_BASE) *promote = style & 1 ? 1 : t.bytes.int32();
  } else {
    result = style < 240 ? 1 : t.bytes.int32();
    *from = t.bytes.int32();
    *to = t.bytes.int32();
    *promote = t.bytes.int32();
    if (style < 200) {  // near the encoding: small values hit squares and drop codes
      *from = static_cast<int>(static_cast<unsigned>(*from) % 112);
      *to = static_cast<int>(static_cast<unsigned>(*to) % 84);
      *promote = static_cast<int>(static_cast<unsigned>(*promote) % 3);
    }
  }
  int index = -1;
  if (result > 0 && in_encoding(*from, *to, *promote)) {
    for (int i = 0; i < t.game.legal.count && index < 0; ++i)
      if (t.game.legal.from[i] == *from && t.game.legal.to[i] == *to &&
          (*from > DROP_BASE || t.game.legal.promote[i] == *promote))
        index = i;
  }
  if (index < 0) {
    t.illegal_answer = true;
  } else {
    t.game.play(index);
    fuzz::check_list(t.game.legal);
  }
  queue_human_move();
  return result;
}

std::FILE* null_output() {
  static std::FILE* out = std::fopen("/dev/null", "w");
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Turns t;
  t.bytes = {data, size};
  t.human_side = t.bytes.byte() & 1;
  turns = &t;
  queue_human_move();

  cookie_io_functions_t io{read_console, nullptr, nullptr, nullptr};
  std::FILE* in = fopencookie(&t, "r", io);
  if (in == nullptr) return 0;
  std::setvbuf(in, nullptr, _IONBF, 0);  // the console must not read ahead of the turn
  driver::Console console(in, null_output(), driver::Encoding::shift_jis);
  std::memcpy(start_position, initial_position, sizeof(Position));
  start_ply = 0;
  const driver::GameEnd end = driver::play_game(console, t.human_side, engine_turn);
  std::fclose(in);
  turns = nullptr;

  fuzz::check(t.illegal_answer == (end == driver::GameEnd::engine_gave_up),
              "the game is given up exactly on an answer that is no legal move");
  if (end == driver::GameEnd::sente_wins || end == driver::GameEnd::gote_wins)
    fuzz::check(t.game.legal.count == 0 && (end == driver::GameEnd::sente_wins) == ((t.game.ply & 1) == GOTE),
                "a win only where the side to move has no move");
  if (end == driver::GameEnd::ply_limit) fuzz::check(t.game.ply == MAX_PLIES, "the ply limit at MAX_PLIES");
  return 0;
}
