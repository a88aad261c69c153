/*
 * Reads, writes and checks the net file, and keeps the first layer's sums for both views in step
 * with the board as moves are played. attach() ties an Accumulators to a net and a position,
 * record_move() then notes what each move changed, and the arithmetic waits until evaluate() asks
 * for the sums. current_sums() brings them up to date either by replaying the noted changes from
 * the nearest fresh entry or by refresh(), which starts from a cached position of the same king
 * bucket and mirror. The two sums then go through forward(), the side to move first.
 */
#include "engine/nnue/nnue.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

namespace engine::nnue {

static_assert(std::endian::native == std::endian::little, "the net file is read in place as little-endian");

namespace {

constexpr char MAGIC[8] = {'T', 'V', 'K', 'N', 'E', 'T', '0', '1'};
constexpr std::uint32_t DIMENSIONS[4] = {INPUTS, L1, L2, L3};

// 64-bit FNV-1a over the bytes in order; the product wraps modulo 2^64, which unsigned arithmetic
// allows.
std::uint64_t fnv1a(std::span<const std::uint8_t> bytes) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (std::uint8_t c : bytes) h = (h ^ c) * 0x100000001b3ull;
  return h;
}

// Calls f(pointer, size) for each field of the net in file order.
template <typename N, typename F>
void for_each_field(N& net, F&& f) {
  // This order is the file's layout: read_net() and net_bytes() both walk it, so moving a line
  // here makes existing files load into the wrong fields although their checksum still matches.
  f(net.bias1, sizeof net.bias1);
  f(net.weight1, sizeof net.weight1);
  f(net.bias2, sizeof net.bias2);
  f(net.weight2, sizeof net.weight2);
  f(net.bias3, sizeof net.bias3);
  f(net.weight3, sizeof net.weight3);
  f(&net.bias_out, sizeof net.bias_out);
  f(net.weight_out, sizeof net.weight_out);
}

// Layout: magic at 0, name at 8 padded with zeros to 64 bytes, four layer sizes at 72, hash of the
// weights at 88. A name longer than 64 bytes would run into the sizes, which are written after it.
void header_bytes(std::uint64_t hash, std::uint8_t* out) {
  std::memset(out, 0, HEADER_BYTES);
  std::memcpy(out, MAGIC, 8);
  std::memcpy(out + 8, ARCHITECTURE_NAME.data(), ARCHITECTURE_NAME.size());
  std::memcpy(out + 72, DIMENSIONS, sizeof DIMENSIONS);
  std::memcpy(out + 88, &hash, 8);
}

// king_view for each side and king square (0: none), looked up in record_move.
constexpr auto king_views = [] {
  std::array<std::array<KingView, 82>, 2> t{};
  for (int side = 0; side < 2; ++side)
    for (int s = 0; s <= 81; ++s) t[side][s] = king_view(side, s);
  return t;
}();

// Wraps in int16 as the AVX2 adds do, so the order in which rows are added or taken off cannot
// change the result.
void add_row(std::int16_t* sums, const std::int16_t* row) {
  for (int k = 0; k < L1; ++k) sums[k] = static_cast<std::int16_t>(sums[k] + row[k]);
}

// Square 0 marks a piece in hand: the sign of `piece` then gives the owner and `nth` says which of
// the owner's pieces of that kind it is. A negative result means the item has no input, and
// entry_step() skips it.
int item_input(int view, KingView kv, const Accumulators::Entry::Item& item) {
  if (item.square != 0) return board_input(view, kv, item.piece, item.square);
  return hand_input(view, kv, item.piece > 0 ? SENTE : GOTE, item.piece < 0 ? -item.piece : item.piece, item.nth);
}

// The step into entry `e`: the rows of what its move took off and put on,
// written at `rows`; returns the number of rows written.
int entry_step(const Net& net, Accumulators::Entry& e, int view, const std::int16_t** rows, SumStep& step) {
  int n = 0;
  for (int i = 0; i < e.off_count; ++i) {
    const int input = item_input(view, e.view[view], e.off[i]);
    if (input >= 0) rows[n++] = net.weight1[input];
  }
  const int off = n;
  for (int i = 0; i < e.on_count; ++i) {
    const int input = item_input(view, e.view[view], e.on[i]);
    if (input >= 0) rows[n++] = net.weight1[input];
  }
  step = {rows, off, n - off, e.sums[view]};
  // Marked fresh before the sums exist: the caller must run apply_steps() on this step before
  // anyone reads them.
  e.fresh[view] = true;
  return n;
}

// `out` = the sums of `view` on `b`, from the cached sums of its king's
// bucket and mirror and the pieces that differ from the cached ones; the
// cache then holds this position.
void refresh(Accumulators& a, const Board& b, int view, std::int16_t* out) {
  const Net& net = *a.net;
  const KingView kv = king_views[view][rules_square[b.king[view]]];
  Accumulators::CacheSlot& c = a.cache[view][kv.base / INPUTS_PER_BUCKET][kv.mirror ? 1 : 0];
  // An unused slot starts as an empty board with empty hands, whose sums are just the biases, so
  // the loops below add every piece of the position.
  if (!c.valid) {
    std::memcpy(c.sums, net.bias1, sizeof c.sums);
    std::memset(c.board, 0, sizeof c.board);
    std::memset(c.hand, 0, sizeof c.hand);
    c.valid = true;
  }
  // At most every cached piece off and every current one on; `off` then
  // takes the ons after its own.
  const std::int16_t* off[2 * MAX_ACTIVE];
  const std::int16_t* on[MAX_ACTIVE];
  int offs = 0, ons = 0;
  for (int s = 1; s <= 81; ++s) {
    const int now = b.sq[internal_square[s]];
    const int was = c.board[s - 1];
    if (now == was) continue;
    if (was != 0) off[offs++] = net.weight1[board_input(view, kv, was, s)];
    if (now != 0) on[ons++] = net.weight1[board_input(view, kv, now, s)];
    c.board[s - 1] = static_cast<std::int8_t>(now);
  }
  for (int owner = 0; owner < 2; ++owner)
    for (int k = FU; k <= HI; ++k) {
      // Pieces above the limit have no input of their own, so the count is capped before it is
      // compared and cached. Going from 3 to 1 takes off the rows of the 3rd and 2nd piece; going
      // from 1 to 3 puts the same two on.
      const int now = std::min<int>(b.hand[owner][k], hand_limit[k]);
      const int was = c.hand[owner][k];
      for (int n = now + 1; n <= was; ++n) off[offs++] = net.weight1[hand_input(view, kv, owner, k, n)];
      for (int n = was + 1; n <= now; ++n) on[ons++] = net.weight1[hand_input(view, kv, owner, k, n)];
      c.hand[owner][k] = static_cast<std::uint8_t>(now);
    }
  // The offs and ons side by side, as a step wants them.
  std::memcpy(off + offs, on, static_cast<std::size_t>(ons) * sizeof on[0]);
  const SumStep step = {off, offs, ons, c.sums};
  // Input and output are the same array, which works because apply_steps() loads each block before
  // it stores that block.
  apply_steps(c.sums, &step, 1);
  std::memcpy(out, c.sums, sizeof c.sums);
}

// False, with the reason, unless `bytes` start with the header of a net of
// this build's architecture (the hash not yet checked).
bool header_fits(std::span<const std::uint8_t> bytes, std::string& error) {
  if (bytes.size() < HEADER_BYTES) {
    error = "the file is too short for a net file's header (" + std::to_string(bytes.size()) + " bytes)";
    return false;
  }
  if (std::memcmp(bytes.data(), MAGIC, 8) != 0) {
    error = "not a net file (no TVKNET01 at its start)";
    return false;
  }
  std::uint8_t expected[HEADER_BYTES];
  // The hash given here does not matter, as only bytes 8 to 87 are compared.
  header_bytes(0, expected);
  if (std::memcmp(bytes.data() + 8, expected + 8, 64) != 0) {
    // The 65th byte stays zero, so the name ends even when all 64 bytes of the file's field are
    // filled.
    char name[65] = {};
    std::memcpy(name, bytes.data() + 8, 64);
    // A damaged header must not put control bytes into the one line shown.
    for (char& c : name)
      if (c != 0 && (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e)) c = '?';
    error = "the net's architecture is '" + std::string(name) + "', this engine reads '" + ARCHITECTURE + "'";
    return false;
  }
  if (std::memcmp(bytes.data() + 72, expected + 72, 16) != 0) {
    error = "the net's layer sizes differ from its architecture's";
    return false;
  }
  return true;
}

}  // namespace

// Returns null with `error` set on failure. The size must match exactly, so the field copies below
// stay within `bytes`, and the checksum covers all that follows the header.
std::shared_ptr<const Net> read_net(std::span<const std::uint8_t> bytes, std::string& error) {
  if (!header_fits(bytes, error)) return nullptr;
  if (bytes.size() != HEADER_BYTES + WEIGHT_BYTES) {
    error = "the net file has " + std::to_string(bytes.size()) + " bytes, its architecture " +
            std::to_string(HEADER_BYTES + WEIGHT_BYTES) + (bytes.size() < HEADER_BYTES + WEIGHT_BYTES ? " (cut short)" : "");
    return nullptr;
  }
  std::uint64_t hash = 0;
  std::memcpy(&hash, bytes.data() + 88, 8);
  if (fnv1a(bytes.subspan(HEADER_BYTES)) != hash) {
    error = "the net file's checksum does not match its weights (damaged)";
    return nullptr;
  }
  auto net = std::make_shared<Net>();
  std::size_t at = HEADER_BYTES;
  for_each_field(*net, [&](void* field, std::size_t size) {
    std::memcpy(field, bytes.data() + at, size);
    at += size;
  });
  // The chunk count is not stored in the file and has to be worked out from the loaded weights.
  prepare_net(*net);
  return net;
}

std::shared_ptr<const Net> load_net(const std::string& path, std::string& error) {
  // A FIFO or a device would block the open or the read, perhaps for ever.
  std::error_code status_error;
  // The error_code form does not throw; a path that does not exist passes this check and is
  // reported by the failed fopen below.
  const std::filesystem::file_status status = std::filesystem::status(path, status_error);
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
    error = path + " is not a regular file";
    return nullptr;
  }
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    error = "cannot open " + path;
    return nullptr;
  }
  // One byte more than the largest net file tells a larger file without reading it all.
  std::vector<std::uint8_t> bytes(MAX_FILE_BYTES + 1);
  const std::size_t n = std::fread(bytes.data(), 1, bytes.size(), f);
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) {
    error = "cannot read " + path;
    return nullptr;
  }
  if (n > MAX_FILE_BYTES) {
    // A net of a larger shape than this build's says so.
    if (std::memcmp(bytes.data(), MAGIC, 8) == 0 && !header_fits(std::span(bytes).first(HEADER_BYTES), error))
      error = path + ": " + error;
    else
      error = path + " is larger than a net file may be (" + std::to_string(MAX_FILE_BYTES) + " bytes)";
    return nullptr;
  }
  // Cut to what was really read, so that read_net() compares the file's true length.
  bytes.resize(n);
  std::shared_ptr<const Net> net = read_net(bytes, error);
  if (net == nullptr) error = path + ": " + error;
  return net;
}

std::vector<std::uint8_t> net_bytes(const Net& net) {
  std::vector<std::uint8_t> bytes(HEADER_BYTES + WEIGHT_BYTES);
  std::size_t at = HEADER_BYTES;
  for_each_field(net, [&](const void* field, std::size_t size) {
    std::memcpy(bytes.data() + at, field, size);
    at += size;
  });
  // The header comes last because its hash is taken over the weights already copied in.
  header_bytes(fnv1a(std::span(bytes).subspan(HEADER_BYTES)), bytes.data());
  return bytes;
}

// The draws come from one generator in a fixed order, so adding or moving a loop changes the net
// that a given seed yields.
std::unique_ptr<Net> random_net(std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  const auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  auto net = std::make_unique<Net>();
  for (auto& b : net->bias1) b = static_cast<std::int16_t>(uniform(0, 64 << SUM_SHIFT));
  for (auto& row : net->weight1)
    for (auto& w : row) w = static_cast<std::int16_t>(uniform(-10 << SUM_SHIFT, 10 << SUM_SHIFT));
  for (auto& b : net->bias2) b = uniform(-4000, 4000);
  for (auto& row : net->weight2)
    for (auto& w : row) w = static_cast<std::int8_t>(uniform(-40, 40));
  for (auto& b : net->bias3) b = uniform(-4000, 4000);
  for (auto& row : net->weight3)
    for (auto& w : row) w = static_cast<std::int8_t>(uniform(-80, 80));
  net->bias_out = uniform(-500, 500);
  for (auto& w : net->weight_out) w = static_cast<std::int8_t>(uniform(-60, 60));
  prepare_net(*net);
  return net;
}

// Must run again whenever weight2 changes, since forward_avx2() relies on the result to keep its
// int16 sums from overflowing. Largest weights up to 16 give 8 chunks, up to 32 give 4, up to 64
// give 2, and anything above gives 1: 127 x 2 x 4 x 32 = 32512 still fits, while 33 would give
// 33528.
void prepare_net(Net& net) {
  int largest = 0;
  for (const auto& row : net.weight2)
    for (const std::int8_t w : row) largest = std::max(largest, w < 0 ? -w : +w);
  // 127 x 2 x K x largest < 32768, K a power of two dividing the 16 chunks.
  net.int16_chunks = 1;
  while (net.int16_chunks < 8 && 127 * 2 * (2 * net.int16_chunks) * largest < 32768) net.int16_chunks *= 2;
}

// Keeps only a pointer, so `net` must outlive its use through `acc`. The cache slots hold sums of
// the former net's weights and are all dropped; entry 0 is left stale, and the first
// current_sums() for each view refreshes it.
void attach(Accumulators& acc, const Net& net, const Board& b) {
  acc.net = &net;
  acc.top = 0;
  acc.beyond = 0;
  for (auto& view : acc.cache)
    for (auto& bucket : view)
      for (Accumulators::CacheSlot& slot : bucket) slot.valid = false;
  Accumulators::Entry& e = acc.entries[0];
  for (int view = 0; view < 2; ++view) {
    e.fresh[view] = false;
    e.view[view] = king_views[view][rules_square[b.king[view]]];
  }
  e.off_count = e.on_count = 0;
}

// Call after the move has been made on `b`: the mover is the side not to move, and the squares and
// hands read here already show the result. `captured` is the signed piece that stood on the target
// square, 0 if none.
void record_move(Accumulators& a, const Board& b, MoveWord m, int captured) {
  // With the entries used up, moves are only counted; while `beyond` is above zero, current_sums()
  // works from the board instead.
  if (a.top + 1 >= Accumulators::CAPACITY) {
    ++a.beyond;
    return;
  }
  Accumulators::Entry& e = a.entries[++a.top];
  const int side = b.side ^ 1;  // the mover
  const int sign = side == SENTE ? 1 : -1;
  const int to = move_to(m);
  const auto square = [](int s) { return rules_square[s]; };
  if (move_is_drop(m)) {
    const int k = move_drop_kind(m);
    // The hand has already lost the piece, hence the + 1: a drop that takes the count from 3 to 2
    // removes the 3rd piece's input.
    e.off[0] = {static_cast<std::int8_t>(sign * k), 0, static_cast<std::uint8_t>(b.hand[side][k] + 1)};
    e.on[0] = {static_cast<std::int8_t>(sign * k), square(to), 0};
    e.off_count = e.on_count = 1;
  } else {
    const int np = b.sq[to];
    // The board holds the promoted piece by now, so the step is undone to find what left the
    // starting square.
    const int p = move_promotes(m) ? np - sign * PROMOTION_STEP : np;
    e.off[0] = {static_cast<std::int8_t>(p), square(move_from(m)), 0};
    e.on[0] = {static_cast<std::int8_t>(np), square(to), 0};
    e.off_count = e.on_count = 1;
    if (captured != 0) {
      e.off[e.off_count++] = {static_cast<std::int8_t>(captured), square(to), 0};
      // The low three bits give the kind that goes into the hand: 9 becomes 1, while 8 becomes 0
      // and adds nothing. The hand already counts the new piece, so its count is also the piece's
      // number.
      const int k = (captured < 0 ? -captured : captured) & 7;
      if (k != 0) e.on[e.on_count++] = {static_cast<std::int8_t>(sign * k), 0, b.hand[side][k]};
    }
  }
  for (int view = 0; view < 2; ++view) {
    e.fresh[view] = false;
    e.view[view] = king_views[view][rules_square[b.king[view]]];
  }
}

// Lists the position's inputs from the board alone and returns their count; `out` needs room for
// MAX_ACTIVE. A hand of three pieces of a kind yields three inputs, numbered 1 to 3, up to that
// kind's limit.
int active_inputs(const Board& b, int view, int* out) {
  const KingView kv = king_view(view, rules_square[b.king[view]]);
  int n = 0;
  for (int side = 0; side < 2; ++side) {
    for_each_square(b.occupied[side], [&](int s) { out[n++] = board_input(view, kv, b.sq[s], rules_square[s]); });
    for (int k = FU; k <= HI; ++k)
      for (int i = 1; i <= std::min<int>(b.hand[side][k], hand_limit[k]); ++i) out[n++] = hand_input(view, kv, side, k, i);
  }
  return n;
}

// Adds up everything anew without cache or entries; `out` must hold L1 values.
void full_sums(const Net& net, const Board& b, int view, std::int16_t* out) {
  int inputs[MAX_ACTIVE];
  const int n = active_inputs(b, view, inputs);
  std::memcpy(out, net.bias1, sizeof net.bias1);
  for (int i = 0; i < n; ++i) add_row(out, net.weight1[inputs[i]]);
}

// `b` must be the position of the last recorded move. The pointer leads into `a` and holds good
// only until the sums there are next rewritten.
const std::int16_t* current_sums(Accumulators& a, const Board& b, int view) {
  if (a.beyond > 0) {
    refresh(a, b, view, a.scratch[view]);
    return a.scratch[view];
  }
  Accumulators::Entry* e = a.entries;
  int i = a.top;
  while (!e[i].fresh[view]) {
    // Differences carry over only while the king's bucket and mirror stay the same, as every input
    // index depends on them. At such a change, or at the root, only the top entry is refreshed and
    // those below stay stale.
    if (i == 0 || !(e[i].view[view] == e[i - 1].view[view])) {
      refresh(a, b, view, e[a.top].sums[view]);
      e[a.top].fresh[view] = true;
      return e[a.top].sums[view];
    }
    --i;
  }
  if (i == a.top) return e[i].sums[view];
  // Every stale entry from the fresh one up, in one pass.
  const std::int16_t* rows[4 * Accumulators::CAPACITY];
  SumStep steps[Accumulators::CAPACITY];
  int count = 0, used = 0;
  // With the top at 5 and entry 3 fresh, this builds the steps for 4 and 5. Each step's rows start
  // where the previous ones ended; an entry has at most two offs and two ons, which bounds `rows`.
  for (int j = i + 1; j <= a.top; ++j) used += entry_step(*a.net, e[j], view, rows + used, steps[count++]);
  // Each step stores its own entry's sums, so the entries in between become usable too, as their
  // fresh flags already say.
  apply_steps(e[i].sums[view], steps, count);
  return e[a.top].sums[view];
}

int evaluate(Accumulators& acc, const Board& b) {
  const Net& net = *acc.net;
  // Both pointers stay valid together because the entries and the scratch space keep separate sums
  // for each view.
  const std::int16_t* own = current_sums(acc, b, b.side);
  const std::int16_t* enemy = current_sums(acc, b, b.side ^ 1);
  const int value = forward(net, own, enemy);
  // Far from the mate scores, whatever the weights.
  return std::clamp(value, -15000, 15000);
}

}  // namespace engine::nnue
