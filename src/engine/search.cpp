// Iterative-deepening principal-variation search over the search board.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <thread>

#include <sys/mman.h>

#include "engine/attacks.h"
#include "engine/board.h"
#include "engine/dfpn.h"
#include "engine/engine.h"
#include "engine/eval.h"
#include "engine/game_state.h"
#include "engine/movegen.h"
#include "engine/search_internal.h"

namespace engine {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int INF = 32001;
constexpr int MATE = 32000;
constexpr int MATE_BOUND = MATE - 1000;
constexpr int PERPETUAL_WIN = 20000;
constexpr int MAX_PLY = 120;
constexpr int CONTEMPT = 30;

// ---------------------------------------------------------------- hash table

enum Bound : std::uint8_t { BOUND_NONE = 0, BOUND_UPPER = 1, BOUND_LOWER = 2, BOUND_EXACT = 3 };

struct TTEntry {
  std::uint32_t check;
  MoveWord move;
  std::int16_t score;
  std::int16_t eval;
  std::int8_t depth;
  std::uint8_t age_bound;  // age << 2 | bound
};
static_assert(sizeof(TTEntry) == 16);

constexpr int CLUSTER = 4;

struct HashTable {
  std::span<TTEntry> entries;
  std::uint64_t mask = 0;  // over clusters
  std::uint8_t age = 0;

  HashTable() = default;
  HashTable(const HashTable&) = delete;
  HashTable& operator=(const HashTable&) = delete;
  ~HashTable() { std::free(entries.data()); }

  // The table lies on 2 MB pages where the kernel grants them: a probe at a
  // random address then rarely misses the TLB as well as the cache.
  void resize(int mb) {
    std::size_t bytes = static_cast<std::size_t>(std::clamp(mb, 1, 65536)) << 20;
    std::size_t clusters = 1;
    while (clusters * 2 * CLUSTER * sizeof(TTEntry) <= bytes) clusters *= 2;
    bytes = clusters * CLUSTER * sizeof(TTEntry);
    constexpr std::size_t HUGE_PAGE = std::size_t{1} << 21;
    // A smaller table still keeps each 64-byte cluster on one cache line.
    constexpr std::size_t CACHE_LINE = CLUSTER * sizeof(TTEntry);
    std::free(entries.data());
    void* memory = std::aligned_alloc(bytes >= HUGE_PAGE ? HUGE_PAGE : CACHE_LINE, bytes);
    if (memory == nullptr) std::abort();
    if (bytes >= HUGE_PAGE) madvise(memory, bytes, MADV_HUGEPAGE);
    entries = std::span<TTEntry>(static_cast<TTEntry*>(memory), clusters * CLUSTER);
    mask = clusters - 1;
    clear();
  }
  void clear() {
    std::memset(entries.data(), 0, entries.size_bytes());  // all zero: every entry empty
    age = 0;
  }
  TTEntry* cluster(std::uint64_t key) { return &entries[(key & mask) * CLUSTER]; }

  TTEntry* probe(std::uint64_t key, bool& hit) {
    TTEntry* c = cluster(key);
    const auto check = static_cast<std::uint32_t>(key >> 32);
    for (int i = 0; i < CLUSTER; ++i)
      if (c[i].check == check && c[i].age_bound != 0) {
        hit = true;
        return &c[i];
      }
    hit = false;
    TTEntry* victim = c;
    int worst = 1 << 30;
    for (int i = 0; i < CLUSTER; ++i) {
      const int entry_age = (age - (c[i].age_bound >> 2)) & 63;
      const int worth = c[i].age_bound == 0 ? -1000 : c[i].depth - 4 * entry_age;
      if (worth < worst) {
        worst = worth;
        victim = &c[i];
      }
    }
    return victim;
  }

  void store(TTEntry* e, std::uint64_t key, MoveWord move, int score, int eval, int depth, Bound bound) {
    const auto check = static_cast<std::uint32_t>(key >> 32);
    if (move == NO_MOVE && e->check == check) move = e->move;
    if (e->check != check || bound == BOUND_EXACT || depth + 2 >= e->depth || ((e->age_bound >> 2) != age)) {
      e->check = check;
      e->move = move;
      e->score = static_cast<std::int16_t>(score);
      e->eval = static_cast<std::int16_t>(eval);
      e->depth = static_cast<std::int8_t>(std::clamp(depth, -1, 127));
      e->age_bound = static_cast<std::uint8_t>((age & 63) << 2 | bound);
    }
  }

  int hashfull() const {
    int used = 0;
    const std::size_t n = std::min<std::size_t>(1000, entries.size());
    for (std::size_t i = 0; i < n; ++i)
      if (entries[i].age_bound != 0 && (entries[i].age_bound >> 2) == (age & 63)) ++used;
    return static_cast<int>(used * 1000 / std::max<std::size_t>(n, 1));
  }
};

int score_to_tt(int s, int ply) { return s >= MATE_BOUND ? s + ply : s <= -MATE_BOUND ? s - ply : s; }
int score_from_tt(int s, int ply) { return s >= MATE_BOUND ? s - ply : s <= -MATE_BOUND ? s + ply : s; }

// ---------------------------------------------------------------- shared state

Options options;
HashTable table;
bool initialised = false;

// Quiet-move history by side, piece (16 + kind for drops) and destination.
int history[2][32][BOARD_SIZE];
MoveWord countermoves[2][32][BOARD_SIZE];
int reductions[64][64];

int history_piece(const Board& b, MoveWord m) {
  return move_is_drop(m) ? 16 + move_drop_kind(m) : std::abs(b.sq[move_from(m)]);
}

// Continuation history: how a quiet move fared after a given earlier move, by
// that move's piece and destination, then this move's piece and destination.
// Squares are seen from the mover (gote's mirrored), so both sides share a table.
constexpr int HISTORY_PIECES = 24;
using ContinuationTable = std::int16_t[HISTORY_PIECES][81];
ContinuationTable continuation[HISTORY_PIECES][81];
ContinuationTable no_continuation;  // after a null move or before the root: all zero, never updated

int mover_square(int side, int to) { return side == SENTE ? rules_square[to] - 1 : 81 - rules_square[to]; }

void init_reductions() {
  for (int d = 1; d < 64; ++d)
    for (int n = 1; n < 64; ++n) reductions[d][n] = static_cast<int>(0.5 + std::log(d) * std::log(n) / 2.0);
}

// ---------------------------------------------------------------- the search

struct Stack {
  MoveWord killers[2];
  MoveWord move;
  int moved_piece;  // history_piece of `move`
  int eval;
  ContinuationTable* continuation;  // what the moves after `move` learn
};

struct Searcher {
  Board b{};
  std::vector<std::uint64_t> keys;  // positions of the game and the search path
  std::vector<std::uint8_t> checked;
  int root_side = 0;
  const Limits* limits = nullptr;
  Control* control = nullptr;
  std::int64_t nodes = 0;
  int seldepth = 0;
  bool stopped = false;

  Clock::time_point started{};
  bool clock_running = false;
  std::int64_t soft_ms = -1;  // -1: no time limit
  std::int64_t hard_ms = -1;
  bool use_all_time = false;  // movetime, or a byoyomi that cannot be saved

  Stack stack[MAX_PLY + 8]{};
  MoveWord pv[MAX_PLY + 2][MAX_PLY + 2]{};
  int pv_length[MAX_PLY + 2]{};

  std::int64_t elapsed_ms() const {
    if (!clock_running) return 0;
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
  }

  void start_clock_if_due() {
    if (!clock_running && !control->ponder.load(std::memory_order_relaxed)) {
      started = Clock::now();
      clock_running = true;
    }
  }

  void poll() {
    if (control->stop.load(std::memory_order_relaxed)) stopped = true;
    if (limits->nodes > 0 && nodes >= limits->nodes) stopped = true;
    if ((nodes & 2047) != 0) return;
    start_clock_if_due();
    if (clock_running && hard_ms >= 0 && elapsed_ms() >= hard_ms) stopped = true;
  }

  // A repetition of the current position: a draw, or a win for the side that
  // was checked on every move of the cycle. Returns false when none.
  bool repetition(int& score) const {
    const int n = static_cast<int>(keys.size()) - 1;
    const int limit = std::max(0, n - 32);
    for (int j = n - 4; j >= limit; j -= 2) {
      if (keys[j] != keys[n]) continue;
      bool we_checked = true, they_checked = true;
      for (int i = n; i > j; i -= 2) they_checked = they_checked && checked[i];
      for (int i = n - 1; i > j; i -= 2) we_checked = we_checked && checked[i];
      if (they_checked)
        score = PERPETUAL_WIN;
      else if (we_checked)
        score = -PERPETUAL_WIN;
      else
        score = b.side == root_side ? -CONTEMPT : CONTEMPT;
      return true;
    }
    return false;
  }

  void push(MoveWord m, Undo& u) {
    make_move(b, m, u);
    __builtin_prefetch(table.cluster(b.key));
    keys.push_back(b.key);
  }
  // Plays a pseudo-legal move; false, with nothing played, when the move
  // leaves the mover's king attacked or is a pawn-drop mate.
  bool push_if_legal(MoveWord m, bool in_check_now, Undo& u) {
    const bool test_king = may_expose_king(b, m, in_check_now);
    push(m, u);
    if ((test_king && mover_in_check(b)) || pawn_drop_mates_after(b, m)) {
      keys.pop_back();
      unmake_move(b, m, u);
      return false;
    }
    return true;
  }
  void pop(MoveWord m, const Undo& u) {
    keys.pop_back();
    checked.pop_back();
    unmake_move(b, m, u);
  }

  // The continuation tables of the previous move and of our own move before it.
  ContinuationTable& before(int ply, int back) { return ply >= back ? *stack[ply - back].continuation : no_continuation; }

  void set_move(int ply, MoveWord m, int moved) {
    stack[ply].move = m;
    stack[ply].moved_piece = moved;
    stack[ply].continuation = &continuation[moved][mover_square(b.side, move_to(m))];
  }

  int quiet_score(int ply, MoveWord m, int moved) {
    const int to = move_to(m), mto = mover_square(b.side, to);
    return history[b.side][moved][to] + before(ply, 1)[moved][mto] + before(ply, 2)[moved][mto];
  }

  void score_moves(MoveList& list, MoveWord tt_move, int ply, bool captures_only) {
    const Stack& st = stack[ply];
    const MoveWord counter =
        ply > 0 && stack[ply - 1].move != NO_MOVE
            ? countermoves[b.side][stack[ply - 1].moved_piece][move_to(stack[ply - 1].move)]
            : NO_MOVE;
    for (int i = 0; i < list.count; ++i) {
      const MoveWord m = list.moves[i];
      int s;
      if (m == tt_move) {
        s = 1 << 30;
      } else if (!move_is_drop(m) && b.sq[move_to(m)] != 0) {
        const int victim = piece_value(b.sq[move_to(m)]);
        const int attacker = std::abs(b.sq[move_from(m)]) == OU ? 0 : piece_value(b.sq[move_from(m)]);
        s = 1 << 28;
        s += victim * 16 - attacker / 16 + (move_promotes(m) ? 500 : 0);
        if (!captures_only && attacker > victim && see(b, m) < 0) s = (1 << 20) + victim;
      } else if (move_promotes(m)) {
        s = (1 << 27) + piece_value(b.sq[move_from(m)]);
      } else if (m == st.killers[0]) {
        s = (1 << 26) + 2;
      } else if (m == st.killers[1]) {
        s = (1 << 26) + 1;
      } else if (m == counter) {
        s = 1 << 26;
      } else {
        s = quiet_score(ply, m, history_piece(b, m));
      }
      list.scores[i] = s;
    }
  }

  // Moves are tried by score, ties by the lower move word (board moves by
  // source square, then drops): one total order, whatever order the
  // generator listed them in.
  static std::uint64_t order_key(const MoveList& list, int j) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(list.scores[j]) ^ 0x80000000u) << 32) |
           static_cast<std::uint32_t>(~list.moves[j]);
  }

  // Selection for the first few moves (most nodes cut early), then one sort.
  static MoveWord pick(MoveList& list, int i) {
    constexpr int SELECT = 6;
    if (i == SELECT && list.count - i > 1) {
      std::uint64_t packed[MAX_MOVES];
      const int n = list.count - i;
      for (int j = 0; j < n; ++j) packed[j] = order_key(list, i + j);
      std::sort(packed, packed + n, [](std::uint64_t x, std::uint64_t y) { return x > y; });
      for (int j = 0; j < n; ++j) {
        list.moves[i + j] = ~static_cast<MoveWord>(packed[j]);
        list.scores[i + j] = static_cast<int>(static_cast<std::uint32_t>(packed[j] >> 32) ^ 0x80000000u);
      }
    }
    if (i >= SELECT) return list.moves[i];
    int best = i;
    std::uint64_t top = order_key(list, i);
    for (int j = i + 1; j < list.count; ++j) {
      const std::uint64_t key = order_key(list, j);
      if (key > top) {
        top = key;
        best = j;
      }
    }
    std::swap(list.moves[i], list.moves[best]);
    std::swap(list.scores[i], list.scores[best]);
    return list.moves[i];
  }

  void update_quiet(int ply, MoveWord m, int depth, const MoveWord* tried, int tried_count) {
    Stack& st = stack[ply];
    if (st.killers[0] != m) {
      st.killers[1] = st.killers[0];
      st.killers[0] = m;
    }
    const int bonus = std::min(depth * depth, 400);
    ContinuationTable* const earlier[2] = {&before(ply, 1), &before(ply, 2)};
    auto adjust = [&](MoveWord q, int delta) {
      const int piece = history_piece(b, q), to = move_to(q), mto = mover_square(b.side, to);
      int& h = history[b.side][piece][to];
      h += delta - h * std::abs(delta) / 16384;
      for (ContinuationTable* t : earlier)
        if (t != &no_continuation) {
          std::int16_t& c = (*t)[piece][mto];
          c = static_cast<std::int16_t>(c + delta - c * std::abs(delta) / 16384);
        }
    };
    adjust(m, bonus * 32);
    for (int i = 0; i < tried_count; ++i)
      if (tried[i] != m) adjust(tried[i], -bonus * 32);
    if (ply > 0 && stack[ply - 1].move != NO_MOVE)
      countermoves[b.side][stack[ply - 1].moved_piece][move_to(stack[ply - 1].move)] = m;
  }

  bool is_quiet(MoveWord m) const { return !move_promotes(m) && (move_is_drop(m) || b.sq[move_to(m)] == 0); }

  int qsearch(int alpha, int beta, int ply) {
    if (stopped) return 0;  // a re-search after the stop counts no node
    ++nodes;
    poll();
    if (stopped) return 0;
    seldepth = std::max(seldepth, ply);
    const bool check = checked.back() != 0;
    if (ply >= MAX_PLY) return check ? 0 : evaluate(b);

    bool hit = false;
    TTEntry* tte = table.probe(b.key, hit);
    MoveWord tt_move = NO_MOVE;
    if (hit) {
      const int s = score_from_tt(tte->score, ply);
      const int bound = tte->age_bound & 3;
      if ((bound == BOUND_EXACT) || (bound == BOUND_LOWER && s >= beta) ||
          (bound == BOUND_UPPER && s <= alpha))
        return s;
      tt_move = tte->move;
    }

    int best = -INF;
    int stand = 0;
    if (!check) {
      stand = hit ? tte->eval : evaluate(b);
      if (stand >= beta) return stand;
      best = stand;
      alpha = std::max(alpha, stand);
    }
    MoveList list;
    if (check)
      generate_evasions(b, false, list);
    else
      generate(b, GenMode::captures, false, list);
    score_moves(list, tt_move, ply, !check);
    int legal = 0;
    MoveWord best_move = NO_MOVE;
    const int old_alpha = alpha;
    for (int i = 0; i < list.count; ++i) {
      const MoveWord m = pick(list, i);
      if (!check) {
        const int victim = b.sq[move_to(m)] == 0 ? 0 : piece_value(b.sq[move_to(m)]);
        const int promo_gain = move_promotes(m) ? 300 : 0;
        if (stand + victim + promo_gain + 200 <= alpha) continue;
        if (piece_value(b.sq[move_from(m)]) > victim && see(b, m) < 0) continue;
      }
      const bool maybe_check = may_give_check(b, m);
      set_move(ply, m, history_piece(b, m));
      Undo u;
      if (!push_if_legal(m, check, u)) continue;
      checked.push_back(maybe_check && in_check(b) ? 1 : 0);
      ++legal;
      const int s = -qsearch(-beta, -alpha, ply + 1);
      pop(m, u);
      if (stopped) return 0;
      if (s > best) {
        best = s;
        if (s > alpha) {
          best_move = m;
          alpha = s;
          if (s >= beta) break;
        }
      }
    }
    if (check && legal == 0) return -(MATE - ply);
    table.store(tte, b.key, best_move, score_to_tt(best, ply), check ? 0 : stand, 0,
                best >= beta       ? BOUND_LOWER
                : best > old_alpha ? BOUND_EXACT
                                   : BOUND_UPPER);
    return best;
  }

  bool has_pieces(int side) const {
    for (int k = KY; k <= HI; ++k)
      if (b.hand[side][k] > 0) return true;
    for (int s : board_squares) {
      const int p = b.sq[s] * (side == SENTE ? 1 : -1);
      if (p > FU && p != OU && p < WALL) return true;
    }
    return false;
  }

  // `cut_node`: a null-window node expected to fail high, as the first reply to a
  // reduced move is; one good move settles it, so its late moves are reduced more.
  int search(int alpha, int beta, int depth, int ply, bool pv_node, bool null_allowed, bool cut_node) {
    if (depth <= 0) return qsearch(alpha, beta, ply);
    if (stopped) return 0;
    ++nodes;
    poll();
    if (stopped) return 0;
    pv_length[ply] = 0;
    const bool check = checked.back() != 0;
    if (ply > 0) {
      int rep;
      if (repetition(rep)) return rep;
      alpha = std::max(alpha, -(MATE - ply));
      beta = std::min(beta, MATE - ply - 1);
      if (alpha >= beta) return alpha;
    }
    if (ply >= MAX_PLY) return check ? 0 : evaluate(b);

    bool hit = false;
    TTEntry* tte = table.probe(b.key, hit);
    MoveWord tt_move = NO_MOVE;
    if (hit) {
      tt_move = tte->move;
      const int s = score_from_tt(tte->score, ply);
      const int bound = tte->age_bound & 3;
      if (!pv_node && tte->depth >= depth &&
          ((bound == BOUND_EXACT) || (bound == BOUND_LOWER && s >= beta) ||
           (bound == BOUND_UPPER && s <= alpha)))
        return s;
    }

    int eval = 0;
    if (!check) eval = hit ? tte->eval : evaluate(b);
    stack[ply].eval = check ? -INF : eval;
    const bool improving = ply >= 2 && !check && eval > stack[ply - 2].eval;

    if (!pv_node && !check && std::abs(beta) < MATE_BOUND) {
      // Reverse futility: far above beta with little depth left.
      if (depth <= 6 && eval - (100 - (improving ? 20 : 0)) * depth >= beta) return eval;
      // Null move: passing still holds beta.
      if (null_allowed && depth >= 3 && eval >= beta && has_pieces(b.side)) {
        const int r = 4 + depth / 3 + std::min(3, (eval - beta) / 200);
        Undo u;
        make_null(b, u);
        keys.push_back(b.key);
        checked.push_back(0);
        stack[ply].move = NO_MOVE;
        stack[ply].continuation = &no_continuation;
        const int s = -search(-beta, -beta + 1, depth - 1 - r, ply + 1, false, false, !cut_node);
        keys.pop_back();
        checked.pop_back();
        unmake_null(b, u);
        if (stopped) return 0;
        if (s >= beta) return s >= MATE_BOUND ? beta : s;
      }
    }

    // Off the principal line, a node with no hash move is searched a ply shallower:
    // it was never searched deeply, so its ordering is poor anyway.
    if (!pv_node && tt_move == NO_MOVE && depth >= 4) --depth;

    // Without a hash move in a principal line, a shallower search finds one.
    if (pv_node && tt_move == NO_MOVE && depth >= 5) {
      search(alpha, beta, depth - 3, ply, true, false, false);
      if (stopped) return 0;
      bool again = false;
      TTEntry* e = table.probe(b.key, again);
      if (again) tt_move = e->move;
      tte = e;
      hit = again;
    }

    // The hash move is tried before anything is generated; it often cuts.
    MoveList list;
    bool generated = false;
    int next_index = 0;
    const bool tt_move_first = tt_move != NO_MOVE && is_pseudo_legal(b, tt_move);
    bool tt_move_pending = tt_move_first;
    auto next_move = [&]() -> MoveWord {
      if (tt_move_pending) {
        tt_move_pending = false;
        return tt_move;
      }
      if (!generated) {
        if (check)
          generate_evasions(b, false, list);
        else
          generate(b, GenMode::all, false, list);
        score_moves(list, tt_move, ply, false);
        generated = true;
      }
      while (next_index < list.count) {
        const MoveWord m = pick(list, next_index++);
        if (!(tt_move_first && m == tt_move)) return m;
      }
      return NO_MOVE;
    };
    stack[ply + 1].killers[0] = stack[ply + 1].killers[1] = NO_MOVE;

    int best = -INF;
    MoveWord best_move = NO_MOVE;
    const int old_alpha = alpha;
    int legal = 0;
    MoveWord quiets[64];
    int quiet_count = 0;
    for (MoveWord m = next_move(); m != NO_MOVE; m = next_move()) {
      const bool quiet = is_quiet(m);
      const int moved = history_piece(b, m);
      const int quiet_history = quiet ? quiet_score(ply, m, moved) : 0;
      // Late and futile quiet moves are dropped unless they check (tested without making them).
      const bool prunable = !pv_node && !check && quiet && best > -MATE_BOUND && legal > 0;
      // Futility is judged at the depth the move would be searched to after its reduction.
      const int lmr_depth = depth - 1 - reductions[std::min(depth, 63)][std::min(legal + 1, 63)];
      // Move-count pruning with no depth limit of its own: drops make the quiet tail long.
      // The count is half as long while the position is not improving. quiet_count stops
      // at the 64 moves kept for the history update, so the pruning ends above depth 7
      // while improving and above depth 11 otherwise.
      const bool late = prunable && quiet_count > (3 + depth * depth) / (improving ? 1 : 2);
      const bool futile = prunable && lmr_depth <= 7 && eval + 150 + 120 * std::max(lmr_depth, 1) <= alpha;
      if ((late || futile) && !(may_give_check(b, m) && gives_check(b, m))) continue;
      int see_value = 0;
      bool see_known = false;
      if (prunable && !late && !futile && depth <= 4) {
        see_value = see(b, m);
        see_known = true;
      }
      // A capture that loses material by exchange at low depth is dropped unless it checks.
      bool losing_capture = false;
      if (!pv_node && !check && !quiet && !move_promotes(m) && depth <= 4 && best > -MATE_BOUND && legal > 0) {
        see_value = see(b, m);
        see_known = true;
        losing_capture = see_value < -120 * depth;
      }
      const bool maybe_check = may_give_check(b, m);
      set_move(ply, m, moved);
      Undo u;
      if (!push_if_legal(m, check, u)) continue;
      const bool gives = maybe_check && in_check(b);
      if (losing_capture && !gives) {
        keys.pop_back();
        unmake_move(b, m, u);
        continue;
      }
      if (prunable && !gives) {
        const bool losing = see_known && see_value < -60 * depth;
        if (late || futile || losing) {
          keys.pop_back();
          unmake_move(b, m, u);
          continue;
        }
      }
      checked.push_back(gives ? 1 : 0);
      ++legal;
      if (quiet && quiet_count < 64) quiets[quiet_count++] = m;

      // Checks that do not lose material are extended on the principal line only:
      // extended everywhere near the leaves, they cost more depth than they find.
      int extension = 0;
      if (gives && pv_node) {
        if (!see_known) {
          // The exchange value on the board before the move: take it back and test.
          unmake_move(b, m, u);
          see_value = see(b, m);
          make_move(b, m, u);
        }
        if (see_value >= 0) extension = 1;
      }
      const int new_depth = depth - 1 + extension;
      int s;
      if (legal == 1) {
        s = -search(-beta, -alpha, new_depth, ply + 1, pv_node, true, !pv_node && !cut_node);
      } else {
        int r = 0;
        if (depth >= 3 && quiet && !gives && !check) {
          r = reductions[std::min(depth, 63)][std::min(legal, 63)];
          if (pv_node) r -= 1;
          if (!improving) r += 1;
          if (cut_node) r += 1;
          if (m == stack[ply].killers[0] || m == stack[ply].killers[1]) r -= 1;
          r -= std::clamp(quiet_history / 12000, -2, 2);
          // A piece that steps out of an attack onto a safe square is reduced less
          // (the move is made, so b.side is the attacker).
          if (r > 0 && !move_is_drop(m) && attacked(b, move_from(m), b.side) && !attacked(b, move_to(m), b.side))
            r -= 1;
          r = std::clamp(r, 0, new_depth - 1);
        }
        if (r > 0) {
          s = -search(-alpha - 1, -alpha, new_depth - r, ply + 1, false, true, true);
          if (s > alpha) s = -search(-alpha - 1, -alpha, new_depth, ply + 1, false, true, !cut_node);
        } else {
          s = -search(-alpha - 1, -alpha, new_depth, ply + 1, false, true, !cut_node);
        }
        if (s > alpha && s < beta && pv_node) s = -search(-beta, -alpha, new_depth, ply + 1, true, true, false);
      }
      pop(m, u);
      if (stopped) return 0;
      if (s > best) {
        best = s;
        if (s > alpha) {
          best_move = m;
          alpha = s;
          if (pv_node) {
            pv[ply][0] = m;
            std::memcpy(&pv[ply][1], pv[ply + 1],
                        sizeof(MoveWord) * static_cast<std::size_t>(pv_length[ply + 1]));
            pv_length[ply] = pv_length[ply + 1] + 1;
          }
          if (s >= beta) {
            if (quiet) update_quiet(ply, m, depth, quiets, quiet_count - 1);
            break;
          }
        }
      }
    }
    // Pruning starts only after one legal move, so none means none exist: a loss.
    if (legal == 0) return -(MATE - ply);
    table.store(tte, b.key, best_move, score_to_tt(best, ply), check ? 0 : eval, depth,
                best >= beta                    ? BOUND_LOWER
                : (pv_node && best > old_alpha) ? BOUND_EXACT
                                                : BOUND_UPPER);
    return best;
  }
};

struct RootMove {
  MoveWord move;
  int score;
  int previous;
  std::vector<MoveWord> pv;
};

int mate_plies_of(int score) {
  if (score >= MATE_BOUND) return MATE - score;
  if (score <= -MATE_BOUND) return -(MATE + score);
  return 0;
}

void ensure_init() {
  if (initialised) return;
  init_reductions();
  table.resize(options.hash_mb);
  initialised = true;
}

}  // namespace

void init() { ensure_init(); }

void set_options(const Options& o) {
  const bool resize = !initialised || o.hash_mb != options.hash_mb;
  options = o;
  ensure_init();
  if (resize) table.resize(options.hash_mb);
}

void new_game() {
  ensure_init();
  table.clear();
  std::memset(history, 0, sizeof history);
  std::memset(countermoves, 0, sizeof countermoves);
  std::memset(continuation, 0, sizeof continuation);
}

namespace {
std::int64_t searched_nodes = 0;
}  // namespace

std::int64_t last_search_nodes() { return searched_nodes; }

TimeBudget time_budget(const Limits& limits, int side, int margin_ms) {
  TimeBudget budget;
  const auto keep_back = [&](std::int64_t time) { return std::min<std::int64_t>(std::max(0, margin_ms), time / 2); };
  if (limits.movetime_ms > 0) {
    budget.hard_ms = budget.soft_ms = std::max<std::int64_t>(1, limits.movetime_ms - keep_back(limits.movetime_ms));
    budget.use_all_time = true;
  } else if (!limits.infinite) {
    const std::int64_t left = std::max<std::int64_t>(0, limits.time_left_ms[side]);
    const std::int64_t inc = std::max<std::int64_t>(0, limits.increment_ms[side]);
    const std::int64_t byoyomi = std::max<std::int64_t>(0, limits.byoyomi_ms);
    if (limits.time_left_ms[side] >= 0 || byoyomi > 0 || inc > 0) {
      const std::int64_t margin = keep_back(left + byoyomi + inc);
      const std::int64_t available = left + byoyomi + inc - margin;
      std::int64_t soft = left / 40 + inc + byoyomi - margin;
      std::int64_t hard = left > 0 ? std::min(available, soft * 3 + left / 20) : available;
      if (byoyomi > 0 && left == 0) {
        soft = hard;
        budget.use_all_time = true;
      }
      budget.hard_ms = std::max<std::int64_t>(1, hard);
      budget.soft_ms = std::clamp<std::int64_t>(soft, 1, budget.hard_ms);
    }
  }
  return budget;
}

Result search(const Game& game, const Limits& limits, Control& control,
              const std::function<void(const Info&)>& on_info) {
  ensure_init();
  auto searcher = std::make_unique<Searcher>();
  Searcher& s = *searcher;
  s.limits = &limits;
  s.control = &control;
  GameState state;
  replay_game(game, state);
  s.b = state.board;
  s.keys = state.keys;
  s.checked = state.checked;
  s.root_side = s.b.side;
  s.start_clock_if_due();

  const TimeBudget budget = time_budget(limits, s.b.side, options.byoyomi_margin_ms);
  s.soft_ms = budget.soft_ms;
  s.hard_ms = budget.hard_ms;
  s.use_all_time = budget.use_all_time;

  Result result;
  MoveWord moves[MAX_MOVES];
  const int n = root_moves(state, moves);
  s.b = state.board;
  auto wait_if_required = [&] {
    while ((limits.infinite || control.ponder.load()) && !control.stop.load())
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  };
  if (n == 0) {
    wait_if_required();
    result.resign = true;
    result.score_cp = -MATE;
    return result;
  }
  std::vector<RootMove> root(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) root[static_cast<std::size_t>(i)] = RootMove{moves[i], -INF, -INF, {moves[i]}};

  table.age = static_cast<std::uint8_t>((table.age + 1) & 63);
  int best_score = 0;
  const int max_depth = limits.depth > 0 ? std::min(limits.depth, MAX_PLY - 8) : MAX_PLY - 8;

  auto report = [&](int depth) {
    Info info;
    info.depth = depth;
    info.seldepth = s.seldepth;
    info.score_cp = root[0].score;
    info.mate_plies = mate_plies_of(root[0].score);
    info.nodes = s.nodes;
    info.time_ms = s.elapsed_ms();
    info.nps = info.time_ms > 0 ? s.nodes * 1000 / info.time_ms : s.nodes * 1000;
    info.hashfull = table.hashfull();
    for (MoveWord m : root[0].pv) info.pv.push_back(to_engine_move(m));
    if (on_info) on_info(info);
  };

  // A mate in one at the root is played at once, without a search.
  bool mate_in_one = false;
  for (std::size_t i = 0; i < root.size() && !mate_in_one; ++i) {
    Undo u;
    make_move(s.b, root[i].move, u);
    mate_in_one = in_check(s.b) && !has_legal_move(s.b);
    unmake_move(s.b, root[i].move, u);
    if (mate_in_one) {
      std::rotate(root.begin(), root.begin() + static_cast<std::ptrdiff_t>(i),
                  root.begin() + static_cast<std::ptrdiff_t>(i) + 1);
      root[0].score = best_score = MATE - 1;
      report(1);
    }
  }

  // A longer mate at the root is looked for by df-pn before the full search: it
  // finds the first proof far sooner than alpha-beta, and the budget is small.
  bool mate_found = false;
  if (n > 1 && !mate_in_one) {
    DfpnLimits mate_limits;
    mate_limits.root_moves = std::span<const MoveWord>(moves, static_cast<std::size_t>(n));
    mate_limits.shortest = false;
    if (s.soft_ms >= 0)
      mate_limits.time_ms = std::min<std::int64_t>(s.soft_ms / 10, 100);
    else
      mate_limits.node_limit = 20000;  // no clock: a fixed amount keeps depth and node searches repeatable
    const DfpnResult mate = dfpn(s.b, mate_limits, control.stop);
    if (mate.status == DfpnResult::Status::mate && !mate.line.empty()) {
      for (std::size_t i = 0; i < root.size(); ++i)
        if (root[i].move == mate.line[0]) {
          std::rotate(root.begin(), root.begin() + static_cast<std::ptrdiff_t>(i),
                      root.begin() + static_cast<std::ptrdiff_t>(i) + 1);
          root[0].pv = mate.line;
          root[0].score = best_score = MATE - static_cast<int>(mate.line.size());
          mate_found = true;
          report(static_cast<int>(mate.line.size()));
          break;
        }
    }
  }

  if (n > 1 && !mate_in_one && !mate_found) {
    for (int depth = 1; depth <= max_depth; ++depth) {
      s.seldepth = 0;
      int delta = 35;
      int alpha = -INF, beta = INF;
      if (depth >= 4 && std::abs(best_score) < MATE_BOUND) {
        alpha = std::max(-INF, best_score - delta);
        beta = std::min(INF, best_score + delta);
      }
      for (;;) {
        // One pass over the root moves inside the window.
        int best = -INF;
        int a = alpha;
        for (std::size_t i = 0; i < root.size(); ++i) {
          RootMove& rm = root[i];
          const int moved = history_piece(s.b, rm.move);
          const bool quiet = s.is_quiet(rm.move);
          Undo u;
          s.push(rm.move, u);
          s.checked.push_back(in_check(s.b) ? 1 : 0);
          s.stack[0].move = rm.move;
          s.stack[0].moved_piece = 0;
          s.stack[0].continuation = &continuation[moved][mover_square(s.b.side ^ 1, move_to(rm.move))];
          const int extension = s.checked.back() ? 1 : 0;
          int score;
          if (i == 0) {
            score = -s.search(-beta, -a, depth - 1 + extension, 1, true, true, false);
          } else {
            // Late quiet root moves are searched a little shallower first.
            const int late = std::min(static_cast<int>(i) + 1, 63);
            const int r = depth >= 3 && quiet && !extension
                              ? std::clamp(reductions[std::min(depth, 63)][late] - 1, 0, depth - 2)
                              : 0;
            const int full = depth - 1 + extension;
            score = -s.search(-a - 1, -a, full - r, 1, false, true, true);
            if (score > a && r > 0 && !s.stopped) score = -s.search(-a - 1, -a, full, 1, false, true, true);
            if (score > a && score < beta && !s.stopped) score = -s.search(-beta, -a, full, 1, true, true, false);
          }
          s.pop(rm.move, u);
          if (s.stopped) break;
          if (i == 0 || score > a) {
            rm.score = score;
            rm.pv.assign(1, rm.move);
            for (int k = 0; k < s.pv_length[1]; ++k) rm.pv.push_back(s.pv[1][k]);
          } else {
            rm.score = -INF;
          }
          if (score > best) best = score;
          if (score > a) {
            a = score;
            // Move the new best to the front, keeping the others in order.
            std::rotate(root.begin(), root.begin() + static_cast<std::ptrdiff_t>(i),
                        root.begin() + static_cast<std::ptrdiff_t>(i) + 1);
          }
          if (a >= beta) break;
        }
        if (s.stopped) break;
        if (best <= alpha && alpha > -INF) {
          beta = (alpha + beta) / 2;
          alpha = std::max(-INF, best - delta);
          delta += delta;
          continue;
        }
        if (best >= beta && beta < INF) {
          beta = std::min(INF, best + delta);
          delta += delta;
          continue;
        }
        best_score = best;
        break;
      }
      // A move that beat the old best inside an interrupted iteration stays at the front.
      if (s.stopped) break;
      for (RootMove& rm : root) rm.previous = rm.score;
      report(depth);
      if (std::abs(best_score) >= MATE_BOUND && !limits.infinite) break;
      s.start_clock_if_due();
      if (s.clock_running && s.soft_ms >= 0 && !limits.infinite && !s.use_all_time &&
          s.elapsed_ms() >= s.soft_ms * 6 / 10)
        break;
    }
  } else if (!mate_in_one && !mate_found) {
    root[0].score = 0;
  }
  searched_nodes = s.nodes;
  wait_if_required();

  const RootMove& chosen = root[0];
  result.best = to_engine_move(chosen.move);
  result.score_cp = n > 1 || mate_in_one || mate_found ? best_score : 0;
  result.mate_plies = mate_plies_of(result.score_cp);
  if (chosen.pv.size() >= 2) {
    result.has_ponder = true;
    result.ponder = to_engine_move(chosen.pv[1]);
  }
  result.resign = result.score_cp <= -MATE_BOUND || result.score_cp <= options.resign_score_cp;
  return result;
}

}  // namespace engine
