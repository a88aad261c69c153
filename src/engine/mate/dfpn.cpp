#include "engine/mate/dfpn.h"

#include <algorithm>
#include <chrono>
#include <memory>

#include "engine/attacks.h"
#include "engine/movegen.h"

namespace engine {

namespace {

using Clock = std::chrono::steady_clock;

// Proof and disproof numbers saturate at INF: pn == INF, dn == 0 is a disproof.
constexpr std::uint32_t INF = 1u << 30;
// The plies left when a search has no length limit; entries made so never
// expire by depth.
constexpr int UNLIMITED = 0xffff;
// A line this long counts as no mate (keeps the recursion and the stack bounded).
constexpr int MAX_PATH = 400;
constexpr int CLUSTER = 4;

std::uint32_t saturate(std::uint64_t v) { return v >= INF ? INF : static_cast<std::uint32_t>(v); }

struct Value {
  std::uint32_t pn = 1;
  std::uint32_t dn = 1;
  int length = 0;  // plies to mate, for a proof
};

struct Entry {
  std::uint64_t key = 0;
  std::uint32_t pn = 1;
  std::uint32_t dn = 1;
  std::uint32_t work = 0;   // nodes spent below; 0: slot unused
  std::uint16_t depth = 0;  // plies left when stored
  std::uint16_t length = 0;
};

class Table {
 public:
  explicit Table(std::size_t clusters) : entries_(clusters * CLUSTER), mask_(clusters - 1) {}

  // A proof short enough for `depth`, a disproof at least as deep, the entry
  // made at this depth, or the initial 1/1.
  Value lookup(std::uint64_t key, int depth) const {
    const Entry* c = cluster(key);
    const Entry* exact = nullptr;
    for (int i = 0; i < CLUSTER; ++i) {
      const Entry& e = c[i];
      if (e.work == 0 || e.key != key) continue;
      if (e.pn == 0 && e.length <= depth) return {0, INF, e.length};
      if (e.dn == 0 && e.depth >= depth) return {INF, 0, 0};
      if (e.depth == depth) exact = &e;
    }
    if (exact != nullptr && exact->pn != 0 && exact->dn != 0) return {exact->pn, exact->dn, 0};
    return {};
  }

  bool known(std::uint64_t key, int depth) const {
    const Entry* c = cluster(key);
    for (int i = 0; i < CLUSTER; ++i)
      if (c[i].work != 0 && c[i].key == key && c[i].depth == depth) return true;
    return false;
  }

  void store(std::uint64_t key, int depth, const Value& v, std::int64_t work) {
    Entry* c = cluster(key);
    Entry* slot = nullptr;
    for (int i = 0; i < CLUSTER && slot == nullptr; ++i)
      if (c[i].work != 0 && c[i].key == key && c[i].depth == depth) slot = &c[i];
    for (int i = 0; i < CLUSTER && slot == nullptr; ++i)
      if (c[i].work == 0) slot = &c[i];
    if (slot == nullptr) {
      // Proofs are kept longest: the mating line is read back from them.
      auto priority = [](const Entry& e) { return std::uint64_t{e.work} + (e.pn == 0 ? INF : 0u); };
      slot = c;
      for (int i = 1; i < CLUSTER; ++i)
        if (priority(c[i]) < priority(*slot)) slot = &c[i];
    }
    slot->key = key;
    slot->pn = v.pn;
    slot->dn = v.dn;
    slot->work = static_cast<std::uint32_t>(std::clamp<std::int64_t>(work, 1, INF));
    slot->depth = static_cast<std::uint16_t>(depth);
    slot->length = static_cast<std::uint16_t>(std::min(v.length, 0xffff));
  }

 private:
  const Entry* cluster(std::uint64_t key) const { return &entries_[((key ^ (key >> 29)) & mask_) * CLUSTER]; }
  Entry* cluster(std::uint64_t key) { return &entries_[((key ^ (key >> 29)) & mask_) * CLUSTER]; }

  std::vector<Entry> entries_;
  std::size_t mask_;
};

// The children of one node: legal checks (OR) or legal evasions (AND).
struct Children {
  std::vector<MoveWord> moves;
  std::vector<std::uint64_t> keys;
};

class Searcher {
 public:
  Searcher(Board& b, const DfpnLimits& limits, const std::atomic<bool>& stop)
      : b_(b),
        limits_(limits),
        stop_(stop),
        table_(table_clusters(limits)),
        scratch_(std::make_unique<MoveList>()),
        children_(MAX_PATH + 1),
        started_(Clock::now()) {}

  bool aborted() const { return aborted_; }
  std::int64_t nodes() const { return nodes_; }

  // Proves or disproves the root for lines of at most `depth` plies.
  Value solve(int depth) {
    path_.assign(1, b_.key);
    Value v;
    mid(true, depth, INF, INF, v);
    return v;
  }

  // Reads the mating line for `depth` plies back from the table (proving
  // again where an entry was lost); false when that fails.
  bool read_line(int depth, std::vector<MoveWord>& line) {
    line.clear();
    path_.assign(1, b_.key);
    std::vector<Undo> undos;
    bool ok = true;
    bool attacker = true;
    while (ok) {
      const int ply = static_cast<int>(path_.size()) - 1;
      if (ply >= MAX_PATH) {
        ok = false;
        break;
      }
      Children& ch = children_[ply];
      expand(attacker, ch);
      if (!attacker && ch.moves.empty()) break;  // mated
      const int child_depth = depth == UNLIMITED ? UNLIMITED : depth - 1;
      int pick = -1;
      for (int attempt = 0; attempt < 2 && pick < 0 && !aborted_; ++attempt) {
        int best_length = 0;
        bool all_proved = true;
        for (std::size_t i = 0; i < ch.moves.size(); ++i) {
          const Value v = child_value(ch.keys[i], child_depth);
          if (v.pn != 0) {
            all_proved = false;
            continue;
          }
          if (pick < 0 || (attacker ? v.length < best_length : v.length > best_length)) {
            pick = static_cast<int>(i);
            best_length = v.length;
          }
        }
        if (!attacker && !all_proved) pick = -1;
        if (pick < 0 && attempt == 0) {
          Value v;
          mid(attacker, depth, INF, INF, v);
          expand(attacker, ch);  // the recursion reused this ply's lists
        }
      }
      if (pick < 0) {
        ok = false;
        break;
      }
      const MoveWord m = ch.moves[pick];
      undos.emplace_back();
      make_move(b_, m, undos.back());
      path_.push_back(b_.key);
      line.push_back(m);
      attacker = !attacker;
      depth = child_depth;
    }
    for (std::size_t i = line.size(); i-- > 0;) unmake_move(b_, line[i], undos[i]);
    path_.assign(1, b_.key);
    return ok;
  }

 private:
  static std::size_t table_clusters(const DfpnLimits& limits) {
    // About a slot for every node the budget allows (at some 500 nodes a
    // millisecond), between 1 K and 1 M slots: the search asks for many small
    // proofs, and a table larger than the budget would cost more to clear
    // than to search.
    std::int64_t nodes = std::int64_t{1} << 20;
    if (limits.node_limit > 0) nodes = std::min(nodes, limits.node_limit);
    if (limits.time_ms >= 0) nodes = std::min(nodes, limits.time_ms * 500);
    std::size_t clusters = std::size_t{1} << 8;
    const auto wanted = static_cast<std::size_t>(nodes / CLUSTER);
    while (clusters < wanted && clusters < (std::size_t{1} << 18)) clusters <<= 1;
    return clusters;
  }

  bool out_of_budget() {
    if (aborted_) return true;
    ++nodes_;
    if (limits_.node_limit > 0 && nodes_ >= limits_.node_limit) aborted_ = true;
    if (stop_.load(std::memory_order_relaxed) || limits_.time_ms == 0) aborted_ = true;
    if ((nodes_ & 1023) == 0) {
      if (limits_.time_ms >= 0 &&
          std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started_).count() >=
              limits_.time_ms)
        aborted_ = true;
    }
    return aborted_;
  }

  // Whether a child of the current node repeats a position of the path (only
  // positions with the same side to move can match).
  bool on_path(std::uint64_t key) const {
    for (std::size_t i = path_.size() & 1; i < path_.size(); i += 2)
      if (path_[i] == key) return true;
    return false;
  }

  // A position already on the path is a dead end for the attacker.
  Value child_value(std::uint64_t key, int depth) const {
    if (on_path(key)) return {INF, 0, 0};
    return table_.lookup(key, depth);
  }

  void expand(bool attacker, Children& ch) {
    ch.moves.clear();
    ch.keys.clear();
    MoveList& list = *scratch_;
    const bool at_root = path_.size() == 1;
    if (attacker && at_root && !limits_.root_moves.empty()) {
      list.count = 0;
      for (MoveWord m : limits_.root_moves)
        if (list.count < MAX_MOVES) list.moves[list.count++] = m;
    } else if (attacker) {
      generate(b_, GenMode::all, true, list);
    } else {
      generate_evasions(b_, true, list);
    }
    const bool checked = in_check(b_);
    for (int i = 0; i < list.count; ++i) {
      const MoveWord m = list.moves[i];
      if (attacker && !(may_give_check(b_, m) && gives_check(b_, m))) continue;
      const bool test_king = may_expose_king(b_, m, checked);
      Undo u;
      make_move(b_, m, u);
      const bool ok = !(test_king && mover_in_check(b_)) && !pawn_drop_mates_after(b_, m);
      const std::uint64_t key = b_.key;
      unmake_move(b_, m, u);
      if (!ok) continue;
      ch.moves.push_back(m);
      ch.keys.push_back(key);
    }
  }

  // The attacker's move leaves the defender without a legal move.
  bool mates_at_once(MoveWord m) {
    Undo u;
    make_move(b_, m, u);
    const bool mated = !has_legal_move(b_);
    unmake_move(b_, m, u);
    return mated;
  }

  // One df-pn node: searches until its proof number reaches thpn or its
  // disproof number reaches thdn, then stores and returns its numbers.
  void mid(bool attacker, int depth, std::uint32_t thpn, std::uint32_t thdn, Value& out) {
    if (out_of_budget()) return;
    const std::int64_t nodes_before = nodes_;
    const std::uint64_t key = b_.key;
    const int ply = static_cast<int>(path_.size()) - 1;
    if (ply >= MAX_PATH || (attacker && depth < 1)) {
      out = {INF, 0, 0};
      table_.store(key, depth, out, 1);
      return;
    }
    if (!attacker && depth < 1) {
      // Out of plies: mated now, or no mate within the limit.
      out = has_legal_move(b_) ? Value{INF, 0, 0} : Value{0, INF, 0};
      table_.store(key, depth, out, 1);
      return;
    }
    Children& ch = children_[ply];
    expand(attacker, ch);
    if (ch.moves.empty()) {
      out = attacker ? Value{INF, 0, 0} : Value{0, INF, 0};
      table_.store(key, depth, out, 1);
      return;
    }
    const int child_depth = depth == UNLIMITED ? UNLIMITED : depth - 1;
    if (attacker && (depth == 1 || !table_.known(key, depth))) {
      // A mate in one settles a new node before any thresholds; with one ply
      // left nothing else can.
      for (std::size_t i = 0; i < ch.moves.size(); ++i) {
        if (on_path(ch.keys[i]) || !mates_at_once(ch.moves[i])) continue;
        table_.store(ch.keys[i], child_depth, Value{0, INF, 0}, 1);
        out = {0, INF, 1};
        table_.store(key, depth, out, nodes_ - nodes_before + 1);
        return;
      }
      if (depth == 1) {
        out = {INF, 0, 0};
        table_.store(key, depth, out, nodes_ - nodes_before + 1);
        return;
      }
    }
    const std::size_t n = ch.moves.size();
    // Each ply owns its child lists; the recursion only touches deeper plies.
    for (;;) {
      std::uint64_t sum = 0;
      std::uint32_t best = INF + 1, second = INF + 1;
      std::size_t best_i = 0;
      std::uint32_t best_other = 0;  // the picked child's other number
      int length = attacker ? 0xffff : 0;
      for (std::size_t i = 0; i < n; ++i) {
        const Value v = child_value(ch.keys[i], child_depth);
        // OR: minimise pn, sum dn. AND: minimise dn, sum pn.
        const std::uint32_t mine = attacker ? v.pn : v.dn;
        const std::uint32_t other = attacker ? v.dn : v.pn;
        sum += other;
        if (v.pn == 0) length = attacker ? std::min(length, v.length + 1) : std::max(length, v.length + 1);
        if (mine < best) {
          second = best;
          best = mine;
          best_i = i;
          best_other = other;
        } else if (mine < second) {
          second = mine;
        }
      }
      const std::uint32_t total = saturate(sum);
      out.pn = attacker ? best : total;
      out.dn = attacker ? total : best;
      if (out.pn == 0 && out.dn != 0) out.dn = INF;
      if (out.dn == 0 && out.pn != 0) out.pn = INF;
      out.length = out.pn == 0 ? length : 0;
      const std::uint32_t th_mine = attacker ? thpn : thdn;
      const std::uint32_t th_other = attacker ? thdn : thpn;
      if (out.pn >= thpn || out.dn >= thdn || aborted_) break;
      const std::uint32_t child_mine = std::min(th_mine, saturate(std::uint64_t{second} + 1));
      const std::uint32_t child_other = saturate(std::uint64_t{th_other} - total + best_other);
      const MoveWord m = ch.moves[best_i];
      Undo u;
      make_move(b_, m, u);
      path_.push_back(b_.key);
      Value child;
      mid(!attacker, child_depth, attacker ? child_mine : child_other, attacker ? child_other : child_mine,
          child);
      path_.pop_back();
      unmake_move(b_, m, u);
    }
    if (!aborted_) table_.store(key, depth, out, nodes_ - nodes_before + 1);
  }

  Board& b_;
  const DfpnLimits& limits_;
  const std::atomic<bool>& stop_;
  Table table_;
  std::unique_ptr<MoveList> scratch_;
  std::vector<Children> children_;  // one per ply, reused
  std::vector<std::uint64_t> path_;
  Clock::time_point started_;
  std::int64_t nodes_ = 0;
  bool aborted_ = false;
};

// The side to move (the defender) has no legal move, and `m`, just played,
// is not a mating pawn drop.
bool mated_after(Board& b, MoveWord m) { return !has_legal_move(b) && !pawn_drop_mates_after(b, m); }

// Calls f(m) for each legal checking move of the side to move until f returns true.
template <typename F>
bool any_check(Board& b, F&& f) {
  MoveList list;
  generate(b, GenMode::all, true, list);
  for (int i = 0; i < list.count; ++i) {
    const MoveWord m = list.moves[i];
    if (!may_give_check(b, m)) continue;
    Undo u;
    make_move(b, m, u);
    const bool hit = !mover_in_check(b) && in_check(b) && f(m);
    unmake_move(b, m, u);
    if (hit) return true;
  }
  return false;
}

// Every legal reply of the checked side to move runs into a mate in one.
bool every_reply_mated_in_1(Board& b) {
  MoveList list;
  generate_evasions(b, true, list);
  for (int i = 0; i < list.count; ++i) {
    const MoveWord m = list.moves[i];
    Undo u;
    make_move(b, m, u);
    bool refutes = false;
    if (!mover_in_check(b) && !pawn_drop_mates_after(b, m))
      refutes = !any_check(b, [&](MoveWord c) { return mated_after(b, c); });
    unmake_move(b, m, u);
    if (refutes) return false;
  }
  return true;
}

}  // namespace

DfpnResult dfpn(Board& b, const DfpnLimits& limits, const std::atomic<bool>& stop) {
  DfpnResult result;
  Searcher s(b, limits, stop);
  Value v = s.solve(UNLIMITED);
  if (s.aborted()) {
    result.nodes = s.nodes();
    return result;
  }
  if (v.pn != 0) {
    result.status = DfpnResult::Status::no_mate;
    result.nodes = s.nodes();
    return result;
  }
  std::vector<MoveWord> line;
  if (s.read_line(UNLIMITED, line)) {
    result.status = DfpnResult::Status::mate;
    result.line = line;
    // Shorter mates, while the budget lasts.
    while (limits.shortest && result.line.size() > 1) {
      const int depth = static_cast<int>(result.line.size()) - 2;
      v = s.solve(depth);
      if (s.aborted() || v.pn != 0) break;
      if (!s.read_line(depth, line) || line.size() >= result.line.size()) break;
      result.line = line;
    }
  }
  result.nodes = s.nodes();
  return result;
}

bool mate_in_1(Board& b, MoveWord& first) {
  return any_check(b, [&](MoveWord m) {
    first = m;
    return mated_after(b, m);
  });
}

bool mate_in_3(Board& b, MoveWord& first) {
  if (mate_in_1(b, first)) return true;
  return any_check(b, [&](MoveWord m) {
    first = m;
    return !pawn_drop_mates_after(b, m) && every_reply_mated_in_1(b);
  });
}

}  // namespace engine
