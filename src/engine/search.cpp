// Iterative-deepening principal-variation search over the search board.
#include "engine/search.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/attacks.h"
#include "engine/declaration.h"
#include "engine/mate/dfpn.h"
#include "engine/movegen.h"
#include "engine/movepick.h"
#include "engine/search_params.h"
#include "engine/singular.h"
#include "engine/smp.h"

namespace engine {

namespace {

// The constants of the pruning and reduction rules (search_params.h).
#ifdef TAVIKORUN_TUNABLE_SEARCH
SearchParams tuned;
#else
constexpr SearchParams tuned;
#endif

using ReductionTable = std::array<std::array<int, 64>, 64>;

// Late-move reductions by depth and move number.
ReductionTable make_reductions(const SearchParams& p) {
  ReductionTable r{};
  for (int d = 1; d < 64; ++d)
    for (int n = 1; n < 64; ++n)
      r[d][n] = static_cast<int>(p.lmr_base / 100.0 + std::log(d) * std::log(n) * (p.lmr_scale / 100.0));
  return r;
}

#ifdef TAVIKORUN_TUNABLE_SEARCH
ReductionTable reductions = make_reductions(tuned);
#else
const ReductionTable reductions = make_reductions(tuned);
#endif

int score_to_tt(int s, int ply) { return s >= MATE_BOUND ? s + ply : s <= -MATE_BOUND ? s - ply : s; }
int score_from_tt(int s, int ply) { return s >= MATE_BOUND ? s - ply : s <= -MATE_BOUND ? s + ply : s; }

// A stored score settles the node: exact, or a bound beyond the window.
bool settles(Bound bound, int s, int alpha, int beta) {
  return bound == BOUND_EXACT || (bound == BOUND_LOWER && s >= beta) || (bound == BOUND_UPPER && s <= alpha);
}

// Moves the root move at `i` to place `first`, keeping the others in order.
void to_place(std::vector<RootMove>& root, std::size_t i, std::size_t first) {
  std::rotate(root.begin() + static_cast<std::ptrdiff_t>(first),
              root.begin() + static_cast<std::ptrdiff_t>(i),
              root.begin() + static_cast<std::ptrdiff_t>(i) + 1);
}

void to_front(std::vector<RootMove>& root, std::size_t i) { to_place(root, i, 0); }

}  // namespace

std::int64_t SharedSearch::total_nodes() const {
  std::int64_t total = 0;
  for (const std::unique_ptr<Worker>& w : workers) total += w->nodes();
  return total;
}

Worker::Worker(int index) : index_(index), history_(std::make_unique<History>()) {
  history_->clear();
}

Worker::~Worker() = default;

void Worker::clear_history() {
  history_->clear();
  std::fill(threats_.begin(), threats_.end(), ThreatEntry{});
  std::fill(mates_.begin(), mates_.end(), MateEntry{});
}

void Worker::poll() {
  if (shared_->control.stop.load(std::memory_order_relaxed) || shared_->halt.load(std::memory_order_relaxed))
    stopped_ = true;
  const std::int64_t node_limit = shared_->limits.nodes;
  const std::int64_t n = nodes();
  if (node_limit > 0) {
    // Alone, the count is exact; with helpers the total is summed now and then.
    if (shared_->workers.size() == 1) {
      if (n >= node_limit) stopped_ = true;
    } else if ((n & 255) == 0 && shared_->total_nodes() >= node_limit) {
      stopped_ = true;
      shared_->halt.store(true, std::memory_order_relaxed);
    }
  }
  if ((n & 2047) != 0) return;
  // Every thread looks at the clock, each after its own count of nodes: the
  // looks come as often however many threads share the cores (the main
  // thread alone may get a small part of them). The main thread starts it.
  if (index_ == 0) shared_->clock.start_unless(shared_->control.ponder.load(std::memory_order_relaxed));
  if (shared_->clock.running() && shared_->budget.hard_ms >= 0 &&
      shared_->clock.elapsed_ms() >= shared_->budget.hard_ms) {
    stopped_ = true;
    shared_->halt.store(true, std::memory_order_relaxed);
  }
}

// A repetition of the current position: a draw, or a win for the side that
// was checked on every move of the cycle. Returns false when none.
bool Worker::repetition(int& score) const {
  const int n = static_cast<int>(keys_.size()) - 1;
  const int limit = std::max(0, n - 32);
  for (int j = n - 4; j >= limit; j -= 2) {
    if (keys_[j] != keys_[n]) continue;
    bool we_checked = true, they_checked = true;
    for (int i = n; i > j; i -= 2) they_checked = they_checked && checked_[i];
    for (int i = n - 1; i > j; i -= 2) we_checked = we_checked && checked_[i];
    if (they_checked)
      score = PERPETUAL_WIN;
    else if (we_checked)
      score = -PERPETUAL_WIN;
    else
      score = b_.side == root_side_ ? -CONTEMPT : CONTEMPT;
    return true;
  }
  return false;
}

// Plays a legal move onto the searched path.
void Worker::push(MoveWord m, Undo& u) {
  make_move(b_, m, u);
  shared_->table.prefetch(b_.key);
  keys_.push_back(b_.key);
  evaluator_.moved(b_, m, u);
}

// Plays a pseudo-legal move; false, with nothing played, when the move
// leaves the mover's king attacked or is a pawn-drop mate. That test is made
// on the board alone: the path hears of legal moves only.
bool Worker::push_if_legal(MoveWord m, bool in_check_now, Undo& u) {
  const bool test_king = may_expose_king(b_, m, in_check_now);
  make_move(b_, m, u);
  shared_->table.prefetch(b_.key);
  if ((test_king && mover_in_check(b_)) || pawn_drop_mates_after(b_, m)) {
    unmake_move(b_, m, u);
    return false;
  }
  keys_.push_back(b_.key);
  evaluator_.moved(b_, m, u);
  return true;
}

// Takes back a move of push or push_if_legal before anything was searched after it.
void Worker::take_back(MoveWord m, const Undo& u) {
  keys_.pop_back();
  unmake_move(b_, m, u);
  evaluator_.unmoved();
}

void Worker::pop(MoveWord m, const Undo& u) {
  checked_.pop_back();
  take_back(m, u);
}

void Worker::set_move(int ply, MoveWord m, int moved) {
  stack_[ply].move = m;
  stack_[ply].moved_piece = moved;
  stack_[ply].continuation = &history_->continuation[moved][mover_square(b_.side, move_to(m))];
}

int Worker::quiet_score(int ply, MoveWord m, int moved) {
  const ContinuationTable* const earlier[2] = {&before(ply, 1), &before(ply, 2)};
  return history_->quiet_score(b_, earlier, m, moved);
}

void Worker::order(MoveList& list, MoveWord tt_move, int ply, bool captures_only) {
  OrderingHints hints;
  hints.tt_move = tt_move;
  hints.killers[0] = stack_[ply].killers[0];
  hints.killers[1] = stack_[ply].killers[1];
  if (ply > 0 && stack_[ply - 1].move != NO_MOVE)
    hints.counter =
        history_->countermoves[b_.side][stack_[ply - 1].moved_piece][move_to(stack_[ply - 1].move)];
  hints.earlier[0] = &before(ply, 1);
  hints.earlier[1] = &before(ply, 2);
  score_moves(b_, *history_, hints, captures_only, list);
}

void Worker::update_quiet(int ply, MoveWord m, int depth, const MoveWord* tried, int tried_count) {
  Frame& st = stack_[ply];
  if (st.killers[0] != m) {
    st.killers[1] = st.killers[0];
    st.killers[0] = m;
  }
  const int bonus = std::min(depth * depth, 400);
  ContinuationTable* const earlier[2] = {&before(ply, 1), &before(ply, 2)};
  history_->adjust(b_, earlier, m, bonus * 32);
  for (int i = 0; i < tried_count; ++i)
    if (tried[i] != m) history_->adjust(b_, earlier, tried[i], -bonus * 32);
  if (ply > 0 && stack_[ply - 1].move != NO_MOVE)
    history_->countermoves[b_.side][stack_[ply - 1].moved_piece][move_to(stack_[ply - 1].move)] = m;
}

bool Worker::has_pieces(int side) const {
  for (int k = KY; k <= HI; ++k)
    if (b_.hand[side][k] > 0) return true;
  for (int s : board_squares) {
    const int p = b_.sq[s] * (side == SENTE ? 1 : -1);
    if (p > FU && p != OU && p < WALL) return true;
  }
  return false;
}

// The plies to a mate in one, or with `three` in one or three, by the side
// to move that a small search over checks finds, or 0.
int Worker::short_mate(bool three) {
  ThreatEntry& e = threats_[b_.key & (threats_.size() - 1)];
  const int want = three ? 3 : 1;
  if (e.key == b_.key && (e.plies > 0 || e.searched >= want)) return e.plies;
  MoveWord first = NO_MOVE;
  int plies = 0;
  if (b_.king[b_.side ^ 1] != 0) {
    if (mate_in_1(b_, first))
      plies = 1;
    else if (three && mate_in_3(b_, first))
      plies = 3;
  }
  e = {b_.key, plies, want};
  return plies;
}

// Whether the opponent, given a free move here, would mate in one, or with
// `depth` to spare, in one or three: a threat that a material lead does not
// outweigh.
bool Worker::mate_threatened(int depth) {
  Undo u;
  make_null(b_, u);
  const bool mate = short_mate(depth >= 6) > 0;
  unmake_null(b_, u);
  return mate;
}

// The plies to a forced mate by the side to move that df-pn proves within a
// node budget, or 0. Asked after a root move, it sees the longer mates of
// the opponent that the full search reduces away.
int Worker::proven_mate(int ply, int budget) {
  MateEntry& e = mates_[b_.key & (mates_.size() - 1)];
  if (e.key == b_.key && (e.plies > 0 || e.budget >= budget)) return e.plies;
  DfpnLimits limits;
  limits.node_limit = budget;
  limits.shortest = false;
  const DfpnResult r = dfpn(b_, limits, shared_->control.stop);
  if (r.status == DfpnResult::Status::unknown && shared_->control.stop.load(std::memory_order_relaxed))
    return 0;  // cut short: not an answer to keep
  const int plies = r.status == DfpnResult::Status::mate && ply + static_cast<int>(r.line.size()) < MAX_PLY
                        ? static_cast<int>(r.line.size())
                        : 0;
  e = {b_.key, plies, budget};
  return plies;
}

int Worker::qsearch(int alpha, int beta, int ply, int depth) {
  if (stopped_) return 0;  // a re-search after the stop counts no node
  count_node();
  poll();
  if (stopped_) return 0;
  seldepth_ = std::max(seldepth_, ply);
  if (can_declare(b_, shared_->options.entering_king)) return MATE - ply;
  const bool check = checked_.back() != 0;
  if (ply >= MAX_PLY) return check ? 0 : evaluator_.evaluate(b_);

  TTData tte;
  TTSlot* slot = nullptr;
  const bool hit = shared_->table.probe(b_.key, tte, slot);
  MoveWord tt_move = NO_MOVE;
  // The first ply stores its results at depth 0 and the plies below at -1:
  // an entry that did not look at the quiet checks does not settle a node
  // that would have.
  if (hit) {
    const int s = score_from_tt(tte.score, ply);
    if (tte.depth >= depth && settles(tte.bound, s, alpha, beta)) return s;
    tt_move = tte.move;
  }

  int best = -INF;
  int stand = 0, raw_stand = 0;
  if (!check) {
    raw_stand = hit ? tte.eval : evaluator_.evaluate(b_);
    stand = history_->correction.corrected(b_, raw_stand);
    if (stand >= beta) return stand;
    best = stand;
    alpha = std::max(alpha, stand);
  }
  MoveList list;
  if (check)
    generate_evasions(b_, false, list);
  else
    generate(b_, GenMode::captures, false, list);
  order(list, tt_move, ply, !check);
  int legal = 0;
  MoveWord best_move = NO_MOVE;
  const int old_alpha = alpha;
  // Searches m; true when it fails high.
  auto try_move = [&](MoveWord m, bool gives) {
    set_move(ply, m, history_piece(b_, m));
    Undo u;
    if (!push_if_legal(m, check, u)) return false;
    checked_.push_back(gives && in_check(b_) ? 1 : 0);
    ++legal;
    const int s = -qsearch(-beta, -alpha, ply + 1, -1);
    pop(m, u);
    if (stopped_) return false;
    if (s > best) {
      best = s;
      if (s > alpha) {
        best_move = m;
        alpha = s;
        if (s >= beta) return true;
      }
    }
    return false;
  };
  bool cut = false;
  for (int i = 0; i < list.count && !cut; ++i) {
    const MoveWord m = pick(list, i);
    if (!check) {
      const int victim = b_.sq[move_to(m)] == 0 ? 0 : piece_value(b_.sq[move_to(m)]);
      const int promo_gain = move_promotes(m) ? 300 : 0;
      if (stand + victim + promo_gain + 200 <= alpha) continue;
      if (piece_value(b_.sq[move_from(m)]) > victim && see(b_, m) < 0) continue;
    }
    cut = try_move(m, may_give_check(b_, m));
    if (stopped_) return 0;
  }
  // The first ply also tries the checks that are not captures and do not lose
  // the moved or dropped piece by exchange: a mate by a drop, or a check that
  // forks, is the tactic a capture search misses most.
  if (!check && depth == 0 && !cut) {
    generate(b_, GenMode::all, false, list);
    int n = 0;
    for (int i = 0; i < list.count; ++i) {
      const MoveWord m = list.moves[i];
      const bool drop = move_is_drop(m);
      // Captures and pawn promotions were tried above.
      if (!drop && (b_.sq[move_to(m)] != 0 || (move_promotes(m) && std::abs(b_.sq[move_from(m)]) == FU)))
        continue;
      if (!may_give_check(b_, m) || !gives_check(b_, m)) continue;
      if ((drop ? drop_see(b_, m) : see(b_, m)) < 0) continue;
      list.moves[n++] = m;
    }
    list.count = n;
    order(list, tt_move, ply, true);
    for (int i = 0; i < list.count && !cut; ++i) {
      cut = try_move(pick(list, i), true);
      if (stopped_) return 0;
    }
  }
  if (check && legal == 0) return -(MATE - ply);
  shared_->table.store(slot, b_.key, best_move, score_to_tt(best, ply), check ? 0 : raw_stand, depth,
                       best >= beta       ? BOUND_LOWER
                       : best > old_alpha ? BOUND_EXACT
                                          : BOUND_UPPER);
  return best;
}

// `cut_node`: a null-window node expected to fail high, as the first reply to a
// reduced move is; one good move settles it, so its late moves are reduced more.
int Worker::search(int alpha, int beta, int depth, int ply, bool pv_node, bool null_allowed, bool cut_node) {
  // The line is emptied first: the parent copies it even when this node
  // returns at once or goes to the capture search, which keeps no line.
  pv_length_[ply] = 0;
  if (depth <= 0) return qsearch(alpha, beta, ply, 0);
  if (stopped_) return 0;
  count_node();
  poll();
  if (stopped_) return 0;
  const bool check = checked_.back() != 0;
  if (ply > 0) {
    int rep;
    if (repetition(rep)) return rep;
    // A side that may declare wins here, as surely as by mate.
    if (can_declare(b_, shared_->options.entering_king)) return MATE - ply;
    alpha = std::max(alpha, -(MATE - ply));
    beta = std::min(beta, MATE - ply - 1);
    if (alpha >= beta) return alpha;
  }
  if (ply >= MAX_PLY) return check ? 0 : evaluator_.evaluate(b_);

  // Set while a singular test searches this node again without its hash
  // move: the hash entry is the real node's, neither read as a result nor
  // written over.
  const MoveWord excluded = stack_[ply].excluded;
  TTData tte;
  TTSlot* slot = nullptr;
  const bool hit = shared_->table.probe(b_.key, tte, slot);
  MoveWord tt_move = NO_MOVE;
  int tt_score = 0;  // the first probe's score, from this ply
  if (hit) {
    tt_move = tte.move;
    tt_score = score_from_tt(tte.score, ply);
    if (!pv_node && excluded == NO_MOVE && tte.depth >= depth && settles(tte.bound, tt_score, alpha, beta))
      return tt_score;
  }

  int eval = 0, raw_eval = 0;
  if (!check) {
    raw_eval = hit ? tte.eval : evaluator_.evaluate(b_);
    eval = history_->correction.corrected(b_, raw_eval);
  }
  stack_[ply].eval = check ? -INF : eval;
  const bool improving = ply >= 2 && !check && eval > stack_[ply - 2].eval;

  // Passing, or standing on the evaluation, would let the opponent declare.
  const bool declaration_threat = threatens_to_declare(b_, shared_->options.entering_king);
  const bool may_cut =
      !pv_node && !check && excluded == NO_MOVE && !declaration_threat && std::abs(beta) < MATE_BOUND;
  // Reverse futility: far above beta with little depth left.
  const bool above_beta = may_cut && depth <= 6 &&
                          eval - (tuned.rfp_margin - (improving ? tuned.rfp_improving : 0)) * depth >= beta;
  // Null move: passing still holds beta.
  const bool try_null = may_cut && null_allowed && depth >= 3 && eval >= beta && has_pieces(b_.side);
  // Futility drops quiet moves far below alpha.
  const bool below_alpha = !pv_node && !check && depth <= 8 && eval + tuned.futility_node <= alpha;

  // A node where the opponent threatens mate is neither cut on the evaluation
  // nor by passing. It is looked for where it pays: where one of those cuts
  // would be made, and on the principal line. (Searching such nodes a ply
  // deeper grew the tree by half: a drop threatens mate in one very often.)
  const bool threat = !check && ply > 0 && depth >= 2 && (pv_node || above_beta || try_null || below_alpha) &&
                      mate_threatened(depth);

  if (!threat) {
    if (above_beta) return eval;
    if (try_null) {
      const int r =
          tuned.null_base + depth / tuned.null_depth_div + std::min(3, (eval - beta) / tuned.null_eval_div);
      Undo u;
      make_null(b_, u);
      keys_.push_back(b_.key);
      checked_.push_back(0);
      stack_[ply].move = NO_MOVE;
      stack_[ply].continuation = &history_->none;
      const int s = -search(-beta, -beta + 1, depth - 1 - r, ply + 1, false, false, !cut_node);
      keys_.pop_back();
      checked_.pop_back();
      unmake_null(b_, u);
      if (stopped_) return 0;
      if (s >= beta) return s >= MATE_BOUND ? beta : s;
    }
  }

  // Off the principal line, a node with no hash move is searched a ply shallower:
  // it was never searched deeply, so its ordering is poor anyway.
  if (!pv_node && tt_move == NO_MOVE && excluded == NO_MOVE && depth >= 4) --depth;

  // Without a hash move in a principal line, a shallower search finds one.
  if (pv_node && tt_move == NO_MOVE && depth >= 5) {
    search(alpha, beta, depth - 3, ply, true, false, false);
    if (stopped_) return 0;
    if (shared_->table.probe(b_.key, tte, slot)) tt_move = tte.move;
  }

  // The hash move is tried before anything is generated; it often cuts.
  MoveList list;
  bool generated = false;
  int next_index = 0;
  const bool tt_move_first = tt_move != NO_MOVE && is_pseudo_legal(b_, tt_move);
  bool tt_move_pending = tt_move_first && tt_move != excluded;
  auto next_move = [&]() -> MoveWord {
    if (tt_move_pending) {
      tt_move_pending = false;
      return tt_move;
    }
    if (!generated) {
      if (check)
        generate_evasions(b_, false, list);
      else
        generate(b_, GenMode::all, false, list);
      order(list, tt_move, ply, false);
      generated = true;
    }
    while (next_index < list.count) {
      const MoveWord m = pick(list, next_index++);
      if (!(tt_move_first && m == tt_move) && m != excluded) return m;
    }
    return NO_MOVE;
  };
  stack_[ply + 1].killers[0] = stack_[ply + 1].killers[1] = NO_MOVE;

  int best = -INF;
  MoveWord best_move = NO_MOVE;
  const int old_alpha = alpha;
  int legal = 0;
  MoveWord quiets[64];
  int quiet_count = 0;
  for (MoveWord m = next_move(); m != NO_MOVE; m = next_move()) {
    const bool quiet = is_quiet(m);
    const int moved = history_piece(b_, m);
    const int quiet_history = quiet ? quiet_score(ply, m, moved) : 0;
    // Against a mate threat, a quiet move by the king or next to it may be the
    // defence: it is never dropped, and reduced less.
    const bool defends = threat && quiet && near_own_king(m);
    // Late and futile quiet moves are dropped unless they check (tested without making them).
    const bool prunable = !pv_node && !check && quiet && !defends && best > -MATE_BOUND && legal > 0;
    // Futility is judged at the depth the move would be searched to after its reduction.
    const int lmr_depth = depth - 1 - reductions[std::min(depth, 63)][std::min(legal + 1, 63)];
    // Move-count pruning with no depth limit of its own: drops make the quiet tail long.
    // The count is half as long while the position is not improving. quiet_count stops
    // at the 64 moves kept for the history update, so the pruning ends above depth 7
    // while improving and above depth 11 otherwise.
    const bool late = prunable && quiet_count > (3 + depth * depth) / (improving ? 1 : 2);
    const bool futile = prunable && !threat && lmr_depth <= 7 &&
                        eval + tuned.futility_base + tuned.futility_depth * std::max(lmr_depth, 1) <= alpha;
    if ((late || futile) && !(may_give_check(b_, m) && gives_check(b_, m))) continue;
    int see_value = 0;
    bool see_known = false;
    if (prunable && !late && !futile && depth <= 4) {
      see_value = see(b_, m);
      see_known = true;
    }
    // A capture that loses material by exchange at low depth is dropped unless it checks.
    bool losing_capture = false;
    if (!pv_node && !check && !quiet && !move_promotes(m) && depth <= 4 && best > -MATE_BOUND && legal > 0) {
      see_value = see(b_, m);
      see_known = true;
      losing_capture = see_value < -tuned.see_capture * depth;
    }
    // The hash move, tested against the node's other moves (singular.h).
    int singular_extension = 0;
    SingularWindow window;
    if (m == tt_move && hit && !pv_node && ply > 0 && excluded == NO_MOVE &&
        singular_window(depth, tte.depth, tte.bound, tt_score, window)) {
      stack_[ply].excluded = m;
      const int s = search(window.beta - 1, window.beta, window.depth, ply, false, false, cut_node);
      stack_[ply].excluded = NO_MOVE;
      if (stopped_) return 0;
      // Extended only within twice the iteration's depth, so that a line of
      // singular moves still ends.
      const SingularVerdict v =
          singular_verdict(s, window, beta, tt_score, ply < 2 * root_depth_);
      if (v.cut) return window.beta;
      singular_extension = v.extension;
    }
    const bool maybe_check = may_give_check(b_, m);
    set_move(ply, m, moved);
    Undo u;
    if (!push_if_legal(m, check, u)) continue;
    const bool gives = maybe_check && in_check(b_);
    if (losing_capture && !gives) {
      take_back(m, u);
      continue;
    }
    if (prunable && !gives) {
      const bool losing = see_known && see_value < -tuned.see_quiet * depth;
      if (late || futile || losing) {
        take_back(m, u);
        continue;
      }
    }
    checked_.push_back(gives ? 1 : 0);
    ++legal;
    if (quiet && quiet_count < 64) quiets[quiet_count++] = m;

    // Checks that do not lose material are extended on the principal line only:
    // extended everywhere near the leaves, they cost more depth than they find.
    int extension = singular_extension;
    if (gives && pv_node) {
      if (!see_known) {
        // The exchange value on the board before the move: take it back and
        // test (on the board alone: the same move is made again at once).
        unmake_move(b_, m, u);
        see_value = see(b_, m);
        make_move(b_, m, u);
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
        if (m == stack_[ply].killers[0] || m == stack_[ply].killers[1]) r -= 1;
        if (defends) r -= 2;
        r -= std::clamp(quiet_history / tuned.lmr_history, -2, 2);
        // A piece that steps out of an attack onto a safe square is reduced less
        // (the move is made, so b_.side is the attacker).
        if (r > 0 && !move_is_drop(m) && attacked(b_, move_from(m), b_.side) &&
            !attacked(b_, move_to(m), b_.side))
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
    if (stopped_) return 0;
    if (s > best) {
      best = s;
      if (s > alpha) {
        best_move = m;
        alpha = s;
        if (pv_node) {
          pv_[ply][0] = m;
          std::memcpy(&pv_[ply][1], pv_[ply + 1],
                      sizeof(MoveWord) * static_cast<std::size_t>(pv_length_[ply + 1]));
          pv_length_[ply] = pv_length_[ply + 1] + 1;
        }
        if (s >= beta) {
          if (quiet) update_quiet(ply, m, depth, quiets, quiet_count - 1);
          break;
        }
      }
    }
  }
  // Pruning starts only after one legal move, so none means none exist: a loss.
  if (legal == 0) return excluded != NO_MOVE ? alpha : -(MATE - ply);
  if (excluded != NO_MOVE) return best;
  // The evaluation's error, where the bound tells which way it lies; a
  // capture's gain is the capture search's to see, not the evaluation's.
  if (!check && (best_move == NO_MOVE || is_quiet(best_move)) && std::abs(best) < PERPETUAL_WIN / 2 &&
      !(best >= beta && best <= eval) && !(best <= old_alpha && best >= eval))
    history_->correction.update(b_, raw_eval, best, depth);
  shared_->table.store(slot, b_.key, best_move, score_to_tt(best, ply), check ? 0 : raw_eval, depth,
                       best >= beta                    ? BOUND_LOWER
                       : (pv_node && best > old_alpha) ? BOUND_EXACT
                                                       : BOUND_UPPER);
  return best;
}

bool Worker::skips(int depth) const { return helper_skips(index_, depth); }

void Worker::think(SharedSearch& shared, const GameState& state, std::span<const MoveWord> moves,
                   const std::function<void(const Info&)>& on_info) {
  shared_ = &shared;
  seldepth_ = 0;
  stopped_ = false;
  completed_depth_ = 0;
  best_score_ = 0;
  b_ = state.board;
  evaluator_.start(shared.net, b_);
  keys_ = state.keys;
  checked_ = state.checked;
  root_side_ = b_.side;
  std::memset(static_cast<void*>(stack_), 0, sizeof stack_);
  std::memset(pv_, 0, sizeof pv_);
  std::memset(pv_length_, 0, sizeof pv_length_);
  root_.clear();
  kept_lines_.clear();
  for (const MoveWord m : moves) root_.push_back(RootMove{m, -INF, -INF, {m}});
  mate_found_ = false;
  // Helpers search the best line only.
  lines_ = index_ == 0
               ? std::clamp<std::size_t>(static_cast<std::size_t>(shared.options.multipv), 1, root_.size())
               : 1;

  on_info_ = on_info ? &on_info : nullptr;
  // One info a line: the first, or with several lines asked for, each of them.
  auto report = [&](int depth) {
    if (!on_info) return;
    const std::size_t lines = completed_depth_ > 0 && !mate_found_ ? lines_ : 1;
    for (std::size_t k = 0; k < lines; ++k) on_info(line_info(depth, k));
  };
  if (index_ == 0 && mate_at_root(moves, report)) return;
  if (root_.size() > 1)
    deepen(report);
  else
    root_[0].score = 0;
}

Info Worker::line_info(int depth, std::size_t k) const {
  const SharedSearch& shared = *shared_;
  Info info;
  info.depth = depth;
  info.seldepth = seldepth_;
  info.multipv = lines_ > 1 ? static_cast<int>(k) + 1 : 0;
  info.score_cp = root_[k].score;
  info.mate_plies = mate_plies_of(root_[k].score);
  info.nodes = shared.total_nodes();
  const std::int64_t us =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - shared.started)
          .count();
  info.time_ms = us / 1000;
  info.nps = us > 0 ? info.nodes * 1'000'000 / us : 0;
  info.hashfull = shared.table.hashfull();
  for (MoveWord m : root_[k].pv) info.pv.push_back(to_engine_move(m));
  return info;
}

// A second into the search: before it the moves go by too fast to be worth a line each.
bool Worker::reports_root_moves() const {
  return on_info_ != nullptr &&
         std::chrono::steady_clock::now() - shared_->started >= std::chrono::seconds(1);
}

// A mate in one is played at once, without a search. A longer mate is looked
// for by df-pn before the full search: it finds the first proof far sooner
// than alpha-beta, and the budget is small. True when a mate was found.
bool Worker::mate_at_root(std::span<const MoveWord> moves, const std::function<void(int)>& report) {
  for (std::size_t i = 0; i < root_.size(); ++i) {
    Undo u;
    make_move(b_, root_[i].move, u);
    const bool mates = in_check(b_) && !has_legal_move(b_);
    unmake_move(b_, root_[i].move, u);
    if (mates) {
      // The moves tried until the mate are the nodes of this search.
      nodes_.store(static_cast<std::int64_t>(i) + 1, std::memory_order_relaxed);
      seldepth_ = 1;
      to_front(root_, i);
      root_[0].score = best_score_ = MATE - 1;
      completed_depth_ = 1;
      mate_found_ = true;
      report(1);
      return true;
    }
  }
  if (root_.size() <= 1 || !shared_->options.root_mate_search || shared_->mate_nodes == 0) return false;
  DfpnLimits mate_limits;
  mate_limits.root_moves = moves;
  mate_limits.shortest = false;
  if (shared_->budget.soft_ms >= 0) {
    // Its share of the move, and never past what is left of it.
    const std::int64_t left = shared_->budget.hard_ms - shared_->clock.elapsed_ms();
    if (left <= 0) return false;
    mate_limits.time_ms = std::min<std::int64_t>({shared_->budget.soft_ms / 10, 100, left});
  } else
    mate_limits.node_limit = 20000;  // no clock: a fixed amount keeps depth and node searches repeatable
  if (shared_->mate_nodes > 0) mate_limits.node_limit = shared_->mate_nodes;
  const DfpnResult mate = dfpn(b_, mate_limits, shared_->control.stop);
  if (mate.status != DfpnResult::Status::mate || mate.line.empty()) return false;
  for (std::size_t i = 0; i < root_.size(); ++i)
    if (root_[i].move == mate.line[0]) {
      to_front(root_, i);
      root_[0].pv = mate.line;
      root_[0].score = best_score_ = MATE - static_cast<int>(mate.line.size());
      completed_depth_ = static_cast<int>(mate.line.size());
      mate_found_ = true;
      report(completed_depth_);
      return true;
    }
  return false;
}

void Worker::deepen(const std::function<void(int)>& report) {
  SharedSearch& shared = *shared_;
  const Limits& limits = shared.limits;
  const bool main = index_ == 0;
  const int max_depth = limits.depth > 0 ? std::min(limits.depth, MAX_PLY - 8) : MAX_PLY - 8;
  Stability stability;
  for (int depth = 1; depth <= max_depth; ++depth) {
    const MoveWord previous_best = root_[0].move;
    const int previous_score = best_score_;
    if (skips(depth)) continue;
    root_depth_ = depth;
    seldepth_ = 0;
    // Each line k searches the moves from k on, its best moved to place k.
    for (std::size_t first = 0; first < lines_ && !stopped_; ++first) {
      const int center = first == 0 ? best_score_ : root_[first].previous;
      int delta = tuned.aspiration;
      int alpha = -INF, beta = INF;
      if (depth >= 4 && std::abs(center) < MATE_BOUND) {
        alpha = std::max(-INF, center - delta);
        beta = std::min(INF, center + delta);
      }
      for (;;) {
        // One pass over the root moves inside the window.
        int best = -INF;
        int a = alpha;
        for (std::size_t i = first; i < root_.size(); ++i) {
          RootMove& rm = root_[i];
          if (main && reports_root_moves()) {
            Info now;
            now.depth = depth;
            now.currmove = to_engine_move(rm.move);
            now.currmovenumber = static_cast<int>(i) + 1;
            (*on_info_)(now);
          }
          const int moved = history_piece(b_, rm.move);
          const bool quiet = is_quiet(rm.move);
          Undo u;
          push(rm.move, u);
          checked_.push_back(in_check(b_) ? 1 : 0);
          stack_[0].move = rm.move;
          stack_[0].moved_piece = 0;
          stack_[0].continuation =
              &history_->continuation[moved][mover_square(b_.side ^ 1, move_to(rm.move))];
          const int extension = checked_.back() ? 1 : 0;
          // A root move that leads, or is about to, is first tried against a
          // longer mate of the opponent by df-pn: one that walks into such a
          // mate is refuted at once, not left to the reduced lines below.
          // (Asked of every root move, it would cost too much time.)
          auto walks_into_mate = [&](int& score) {
            if (depth < 2) return false;
            const int plies = proven_mate(1, 4000);
            if (plies == 0) return false;
            score = -(MATE - 1 - plies);
            pv_length_[1] = 0;
            return true;
          };
          int score;
          if (i == first) {
            if (!walks_into_mate(score)) score = -search(-beta, -a, depth - 1 + extension, 1, true, true, false);
          } else {
            // Late quiet root moves are searched a little shallower first.
            const int late = std::min(static_cast<int>(i - first) + 1, 63);
            const int r = depth >= 3 && quiet && !extension
                              ? std::clamp(reductions[std::min(depth, 63)][late] - 1, 0, depth - 2)
                              : 0;
            const int full = depth - 1 + extension;
            score = -search(-a - 1, -a, full - r, 1, false, true, true);
            const bool refuted = score > a && !stopped_ && walks_into_mate(score);
            if (!refuted && score > a && r > 0 && !stopped_) score = -search(-a - 1, -a, full, 1, false, true, true);
            if (!refuted && score > a && score < beta && !stopped_)
              score = -search(-beta, -a, full, 1, true, true, false);
          }
          pop(rm.move, u);
          if (stopped_) break;
          if (i == first || score > a) {
            rm.score = score;
            rm.pv.assign(1, rm.move);
            for (int k = 0; k < pv_length_[1]; ++k) rm.pv.push_back(pv_[1][k]);
          } else {
            rm.score = -INF;
          }
          if (score > best) best = score;
          if (score > a) {
            a = score;
            to_place(root_, i, first);
          }
          if (a >= beta) break;
        }
        if (stopped_) break;
        // A window the root fell out of: its line is reported as a bound
        // (once lines are reported; the re-search follows).
        const bool failed_low = best <= alpha && alpha > -INF;
        const bool failed_high = !failed_low && best >= beta && beta < INF;
        if (main && on_info_ != nullptr && (failed_low || failed_high) && completed_depth_ > 0) {
          Info bound = line_info(depth, first);
          bound.score_cp = failed_low ? best : root_[first].score;
          bound.mate_plies = mate_plies_of(bound.score_cp);
          bound.bound = failed_low ? ScoreBound::upper : ScoreBound::lower;
          (*on_info_)(bound);
        }
        if (failed_low) {
          beta = (alpha + beta) / 2;
          alpha = std::max(-INF, best - delta);
          delta += delta;
          continue;
        }
        if (failed_high) {
          beta = std::min(INF, best + delta);
          delta += delta;
          continue;
        }
        if (first == 0) best_score_ = best;
        break;
      }
      if (first > 0 && !stopped_) {
        // A later line may come out above an earlier one: the lines stay in score order.
        std::stable_sort(root_.begin(), root_.begin() + static_cast<std::ptrdiff_t>(first) + 1,
                         [](const RootMove& x, const RootMove& y) { return x.score > y.score; });
        best_score_ = root_[0].score;
      }
    }
    // A move that beat the old best inside an interrupted iteration stays at the front.
    if (stopped_) break;
    completed_depth_ = depth;
    for (RootMove& rm : root_) rm.previous = rm.score;
    if (shared.keep_lines)
      kept_lines_.assign(root_.begin(), root_.begin() + static_cast<std::ptrdiff_t>(lines_));
    if (main) report(depth);
    if (std::abs(best_score_) >= MATE_BOUND && !limits.infinite) break;
    if (shared.skill_nodes > 0 && nodes() >= shared.skill_nodes) break;
    if (!main) continue;
    if (depth > 1) note_iteration(stability, root_[0].move != previous_best, previous_score, best_score_);
    shared.clock.start_unless(shared.control.ponder.load());
    if (shared.clock.running() && shared.budget.soft_ms >= 0 && !limits.infinite &&
        !shared.budget.use_all_time &&
        shared.clock.elapsed_ms() >= stretched_soft_ms(shared.budget, stability) * 6 / 10)
      break;
  }
}

void set_search_params([[maybe_unused]] const SearchParams& params) {
#ifdef TAVIKORUN_TUNABLE_SEARCH
  tuned = params;
  reductions = make_reductions(tuned);
#endif
}

}  // namespace engine
