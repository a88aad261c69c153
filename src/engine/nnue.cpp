/*
 * Scores a shogi board with a small integer neural network. A net comes from a file through
 * load_net and read_net, or from random_net, and both ways end in prepare_net. attach ties a net
 * and an accumulator stack to a board; from then on record_move only notes which inputs each move
 * switched off and on. The costly first-layer sums are brought up to date when evaluate asks for
 * them through current_sums, which replays the noted steps from the nearest fresh entry or, after
 * a king changes its view, calls refresh. The later layers are computed anew at each evaluation,
 * by AVX2 code or plain code.
 */
#include "engine/nnue.h"

#include <immintrin.h>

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

// 64-bit FNV-1a: the xor comes before the multiply, and the product wraps modulo 2^64. The result
// is stored in net files, so any change here makes read_net reject the files already written.
std::uint64_t fnv1a(std::span<const std::uint8_t> bytes) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (std::uint8_t c : bytes) h = (h ^ c) * 0x100000001b3ull;
  return h;
}

// Calls f(pointer, size) for each field of the net in file order.
template <typename N, typename F>
void for_each_field(N& net, F&& f) {
  // read_net and net_bytes both walk the fields through here, so this order and these sizes are
  // the file format. The sizes must add up to WEIGHT_BYTES, since both callers advance through the
  // buffer without another bounds check.
  f(net.bias1, sizeof net.bias1);
  f(net.weight1, sizeof net.weight1);
  f(net.bias2, sizeof net.bias2);
  f(net.weight2, sizeof net.weight2);
  f(net.bias3, sizeof net.bias3);
  f(net.weight3, sizeof net.weight3);
  f(&net.bias_out, sizeof net.bias_out);
  f(net.weight_out, sizeof net.weight_out);
}

// Layout: magic at byte 0, architecture name at 8, four 32-bit layer sizes at 72, checksum of the
// weights at 88. The zero fill comes first so that bytes no field covers have a fixed value.
void header_bytes(std::uint64_t hash, std::uint8_t* out) {
  std::memset(out, 0, HEADER_BYTES);
  std::memcpy(out, MAGIC, 8);
  std::memcpy(out + 8, ARCHITECTURE, sizeof ARCHITECTURE);
  std::memcpy(out + 72, DIMENSIONS, sizeof DIMENSIONS);
  std::memcpy(out + 88, &hash, 8);
}

// king_view for each side and king square (0: none), looked up in make_move.
constexpr auto king_views = [] {
  // Rules squares run from 1 to 81, so 82 columns let them index directly, with 0 left for a
  // missing king.
  std::array<std::array<KingView, 82>, 2> t{};
  for (int side = 0; side < 2; ++side)
    for (int s = 0; s <= 81; ++s) t[side][s] = king_view(side, s);
  return t;
}();

// Tested once during static initialization. __builtin_cpu_init has to come first because such an
// initializer may run before the CPU data has been filled in. Code that runs still earlier in
// start-up reads false and takes the plain path.
const bool avx2_here = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();

// The cast wraps modulo 2^16. Wrapping addition does not depend on order, so sums built row by row
// here equal those reached by adding and removing rows.
void add_row(std::int16_t* sums, const std::int16_t* row) {
  for (int k = 0; k < L1; ++k) sums[k] = static_cast<std::int16_t>(sums[k] + row[k]);
}

// Square 0 marks a piece in hand: the sign of `piece` then gives the owner and `nth` which copy it
// is. For example {-2, 0, 3} is GOTE's third piece of kind 2. A negative result means that the
// item has no input, and entry_step skips it.
int item_input(int view, KingView kv, const Accumulators::Entry::Item& item) {
  if (item.square != 0) return board_input(view, kv, item.piece, item.square);
  return hand_input(view, kv, item.piece > 0 ? SENTE : GOTE, item.piece < 0 ? -item.piece : item.piece, item.nth);
}

void apply_steps(const std::int16_t* in, const SumStep* steps, int count) {
  if (avx2_here)
    apply_steps_avx2(in, steps, count);
  else
    apply_steps_plain(in, steps, count);
}

// The step into entry `e`: the rows of what its move took off and put on,
// written at `rows`; returns the number of rows written.
int entry_step(const Net& net, Accumulators::Entry& e, int view, const std::int16_t** rows, SumStep& step) {
  // Rows taken off come first and rows put on follow, because SumStep tells them apart only by the
  // two counts. Items without an input are not counted, so the counts can be lower than off_count
  // and on_count.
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
  // The step keeps a pointer into `rows`, which must live until the step is applied. The entry is
  // marked fresh before its sums are written, so the caller has to run apply_steps before anyone
  // reads them.
  step = {rows, off, n - off, e.sums[view]};
  e.fresh[view] = true;
  return n;
}

// `out` = the sums of `view` on `b`, from the cached sums of its king's
// bucket and mirror and the pieces that differ from the cached ones; the
// cache then holds this position.
void refresh(Accumulators& a, const Board& b, int view, std::int16_t* out) {
  const Net& net = *a.net;
  const KingView kv = king_views[view][rules_square[b.king[view]]];
  // A king that moves within one bucket and mirror keeps the same input numbering, so one slot
  // serves all those king squares and only the other differences need work.
  Accumulators::CacheSlot& c = a.cache[view][kv.base / INPUTS_PER_BUCKET][kv.mirror ? 1 : 0];
  // An unused slot starts as an empty board with empty hands, whose sums are just the biases. The
  // comparison below then adds every piece in play.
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
  // A square whose piece changed to another piece gives one row off and one row on. The cached
  // board is updated in the same pass, so it matches the sums once the step is applied.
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
      // Each copy in hand has its own input, up to hand_limit. Going from 3 cached copies to 1
      // takes off the 2nd and 3rd; going from 0 to 2 puts on the 1st and 2nd.
      const int now = std::min<int>(b.hand[owner][k], hand_limit[k]);
      const int was = c.hand[owner][k];
      for (int n = now + 1; n <= was; ++n) off[offs++] = net.weight1[hand_input(view, kv, owner, k, n)];
      for (int n = was + 1; n <= now; ++n) on[ons++] = net.weight1[hand_input(view, kv, owner, k, n)];
      c.hand[owner][k] = static_cast<std::uint8_t>(now);
    }
  // The offs and ons side by side, as a step wants them.
  std::memcpy(off + offs, on, static_cast<std::size_t>(ons) * sizeof on[0]);
  const SumStep step = {off, offs, ons, c.sums};
  // Input and output are the same array here. That works because both versions of apply_steps load
  // a block before they store it.
  apply_steps(c.sums, &step, 1);
  std::memcpy(out, c.sums, sizeof c.sums);
}

std::uint8_t clipped(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, CLIP)); }

int output_layer(const Net& net, const std::uint8_t* hidden) {
  int sum = net.bias_out;
  for (int i = 0; i < L3; ++i) sum += net.weight_out[i] * hidden[i];
  // Integer division rounds toward zero, unlike the right shifts of the earlier layers, which
  // round down.
  return sum / OUTPUT_DIVISOR;
}

// out[0..3] = the dot products of `chunks` x 32 unsigned inputs (at most 127)
// with four rows of signed weights, `stride` bytes apart; the inputs are
// loaded once for the four rows. The pairwise products of K chunks are added
// in int16 before widening: 127 x 2 x K x the largest weight must stay below
// 32768 (K = 1: 127 x 128 x 2, any weights; the pairs never saturate).
template <int K>
[[gnu::target("avx2")]] void dot4_avx2(const std::uint8_t* in, const std::int8_t* w, int stride, int chunks,
                                        std::int32_t* out) {
  const __m256i ones = _mm256_set1_epi16(1);
  __m256i sum[4] = {_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256()};
  // `chunks` must be a multiple of K, or the inner loop would read past the inputs and the
  // weights.
  for (int c = 0; c < chunks; c += K) {
    __m256i pairs[4];
    for (int k = 0; k < K; ++k) {
      const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 32 * (c + k)));
      for (int r = 0; r < 4; ++r) {
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + r * stride + 32 * (c + k)));
        // maddubs takes its unsigned operand first, so the inputs must be `a` and the weights `b`.
        // It multiplies bytes and adds neighbouring products into int16.
        const __m256i p = _mm256_maddubs_epi16(a, b);
        pairs[r] = k == 0 ? p : _mm256_add_epi16(pairs[r], p);
      }
    }
    // Multiplying by ones and adding neighbours widens the int16 sums to int32, where further
    // chunks can pile up.
    for (int r = 0; r < 4; ++r) sum[r] = _mm256_add_epi32(sum[r], _mm256_madd_epi16(pairs[r], ones));
  }
  // Each 128-bit half ends with the four rows' partial sums side by side.
  const __m256i t = _mm256_hadd_epi32(_mm256_hadd_epi32(sum[0], sum[1]), _mm256_hadd_epi32(sum[2], sum[3]));
  const __m128i total = _mm_add_epi32(_mm256_castsi256_si128(t), _mm256_extracti128_si256(t, 1));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), total);
}

}  // namespace

// Returns null and sets `error` on failure; on success `error` is left alone. The length is tested
// before the header is read, and the exact size before the weights are, so no read goes past the
// end of the input.
std::shared_ptr<const Net> read_net(std::span<const std::uint8_t> bytes, std::string& error) {
  if (bytes.size() < HEADER_BYTES) {
    error = "the file is too short for a net file's header (" + std::to_string(bytes.size()) + " bytes)";
    return nullptr;
  }
  if (std::memcmp(bytes.data(), MAGIC, 8) != 0) {
    error = "not a net file (no TVKNET01 at its start)";
    return nullptr;
  }
  // The hash passed is a placeholder: only the architecture and layer size bytes are compared with
  // this header.
  std::uint8_t expected[HEADER_BYTES];
  header_bytes(0, expected);
  if (std::memcmp(bytes.data() + 8, expected + 8, 64) != 0) {
    // One byte longer than the field and zero-filled, so the name is terminated even when the file
    // holds 64 nonzero bytes.
    char name[65] = {};
    std::memcpy(name, bytes.data() + 8, 64);
    error = "the net's architecture is '" + std::string(name) + "', this engine reads '" + ARCHITECTURE + "'";
    return nullptr;
  }
  if (std::memcmp(bytes.data() + 72, expected + 72, 16) != 0) {
    error = "the net's layer sizes differ from its architecture's";
    return nullptr;
  }
  if (bytes.size() != HEADER_BYTES + WEIGHT_BYTES) {
    error = "the net file has " + std::to_string(bytes.size()) + " bytes, its architecture " +
            std::to_string(HEADER_BYTES + WEIGHT_BYTES) + (bytes.size() < HEADER_BYTES + WEIGHT_BYTES ? " (cut short)" : "");
    return nullptr;
  }
  // The checksum covers only the bytes after the header. It is copied out because the input need
  // not be aligned for a 64-bit read.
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
  // int16_chunks is not stored in the file, so it has to be derived once the weights are in place.
  prepare_net(*net);
  return net;
}

std::shared_ptr<const Net> load_net(const std::string& path, std::string& error) {
  // A FIFO or a device would block the open or the read, perhaps for ever.
  std::error_code status_error;
  const std::filesystem::file_status status = std::filesystem::status(path, status_error);
  // A path that does not exist passes this test and is reported by the failed open below.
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
  // A short read can mean end of file or an error, and only ferror tells which. It must be asked
  // before fclose ends the stream.
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) {
    error = "cannot read " + path;
    return nullptr;
  }
  if (n > MAX_FILE_BYTES) {
    error = path + " is larger than a net file may be (" + std::to_string(MAX_FILE_BYTES) + " bytes)";
    return nullptr;
  }
  // read_net judges the file by its size, so the spare room has to go first.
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
  // The header goes in last because its checksum is taken over the weights just copied.
  header_bytes(fnv1a(std::span(bytes).subspan(HEADER_BYTES)), bytes.data());
  return bytes;
}

// The weights depend on the seed and on the order of the draws, so reordering these loops changes
// the net a seed gives. The standard leaves the distribution's algorithm open, so another standard
// library may give other weights for the same seed.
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

// Must run again whenever weight2 changes: forward_avx2 trusts int16_chunks, and too high a value
// would let its int16 sums overflow.
void prepare_net(Net& net) {
  int largest = 0;
  for (const auto& row : net.weight2)
    for (const std::int8_t w : row) largest = std::max(largest, w < 0 ? -w : +w);
  // 127 x 2 x K x largest < 32768, K a power of two dividing the 16 chunks.
  net.int16_chunks = 1;
  while (net.int16_chunks < 8 && 127 * 2 * (2 * net.int16_chunks) * largest < 32768) net.int16_chunks *= 2;
}

// Call it once the position is set up, since entry 0 takes its views from the kings on the board
// now. Only pointers are kept, so `net` and `acc` must outlive their use through the board.
void attach(Accumulators& acc, const Net& net, Board& b) {
  acc.net = &net;
  acc.top = 0;
  acc.beyond = 0;
  // Cached sums may come from another net's weights, so no slot may survive a change of net.
  for (auto& view : acc.cache)
    for (auto& bucket : view)
      for (Accumulators::CacheSlot& slot : bucket) slot.valid = false;
  Accumulators::Entry& e = acc.entries[0];
  for (int view = 0; view < 2; ++view) {
    e.fresh[view] = false;
    e.view[view] = king_views[view][rules_square[b.king[view]]];
  }
  e.off_count = e.on_count = 0;
  b.nn = &acc;
}

// Expects the move to be made on the board already: the side to move has changed, the moved piece
// stands on its target and the hands are updated.
void record_move(Board& b, MoveWord m, int captured) {
  Accumulators& a = *b.nn;
  // With the stack full, further moves are only counted. While the count is above zero,
  // current_sums ignores the entries, which no longer reach the current position.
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
    // The hand has already lost the dropped piece, so the copy that left is the present count plus
    // one: a drop that brings 3 pawns down to 2 takes off the 3rd.
    e.off[0] = {static_cast<std::int8_t>(sign * k), 0, static_cast<std::uint8_t>(b.hand[side][k] + 1)};
    e.on[0] = {static_cast<std::int8_t>(sign * k), square(to), 0};
    e.off_count = e.on_count = 1;
  } else {
    const int np = b.sq[to];
    // The board shows the piece after promotion; the input to switch off is that of the piece
    // before it.
    const int p = move_promotes(m) ? np - sign * PROMOTION_STEP : np;
    e.off[0] = {static_cast<std::int8_t>(p), square(move_from(m)), 0};
    e.on[0] = {static_cast<std::int8_t>(np), square(to), 0};
    e.off_count = e.on_count = 1;
    if (captured != 0) {
      e.off[e.off_count++] = {static_cast<std::int8_t>(captured), square(to), 0};
      // The mask strips the promotion, as a captured piece goes to hand unpromoted. The hand
      // already includes it, so the present count is the number of the new copy.
      const int k = (captured < 0 ? -captured : captured) & 7;
      if (k != 0) e.on[e.on_count++] = {static_cast<std::int8_t>(sign * k), 0, b.hand[side][k]};
    }
  }
  for (int view = 0; view < 2; ++view) {
    // No sums are computed here, so a position that is never evaluated costs only this note. The
    // stored view lets current_sums see where a king changed its input numbering.
    e.fresh[view] = false;
    e.view[view] = king_views[view][rules_square[b.king[view]]];
  }
}

// Lists the inputs straight from the board, without the accumulators. `out` needs room for
// MAX_ACTIVE indices.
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

void full_sums(const Net& net, const Board& b, int view, std::int16_t* out) {
  int inputs[MAX_ACTIVE];
  const int n = active_inputs(b, view, inputs);
  std::memcpy(out, net.bias1, sizeof net.bias1);
  for (int i = 0; i < n; ++i) add_row(out, net.weight1[inputs[i]]);
}

// Returns a pointer into the accumulators, not a copy. Each view has its own storage, so fetching
// one view leaves the other's pointer usable.
const std::int16_t* current_sums(const Board& b, int view) {
  Accumulators& a = *b.nn;
  if (a.beyond > 0) {
    refresh(a, b, view, a.scratch[view]);
    return a.scratch[view];
  }
  Accumulators::Entry* e = a.entries;
  int i = a.top;
  while (!e[i].fresh[view]) {
    // Steps cannot cross a change of view, because the same piece then has another input, and
    // below entry 0 there is nothing to start from. The top entry is refreshed directly, and the
    // stale ones beneath it stay stale.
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
  // With the top at 5 and entry 2 fresh, this collects the steps into 3, 4 and 5. An entry has at
  // most two items off and two on, which is why `rows` holds four per entry.
  for (int j = i + 1; j <= a.top; ++j) used += entry_step(*a.net, e[j], view, rows + used, steps[count++]);
  // The sums of the entries in between are written too, so a later walk back can stop at them.
  apply_steps(e[i].sums[view], steps, count);
  return e[a.top].sums[view];
}

void apply_steps_plain(const std::int16_t* in, const SumStep* steps, int count) {
  constexpr int BLOCK = 32;
  // All steps are applied to one block before the next block starts. `v` carries the result of one
  // step into the next, so only the first step reads `in`.
  for (int base = 0; base < L1; base += BLOCK) {
    std::int16_t v[BLOCK];
    std::memcpy(v, in + base, sizeof v);
    for (int s = 0; s < count; ++s) {
      const SumStep& step = steps[s];
      for (int r = 0; r < step.off; ++r)
        for (int k = 0; k < BLOCK; ++k) v[k] = static_cast<std::int16_t>(v[k] - step.rows[r][base + k]);
      for (int r = step.off; r < step.off + step.on; ++r)
        for (int k = 0; k < BLOCK; ++k) v[k] = static_cast<std::int16_t>(v[k] + step.rows[r][base + k]);
      std::memcpy(step.out + base, v, sizeof v);
    }
  }
}

[[gnu::target("avx2")]] void apply_steps_avx2(const std::int16_t* in, const SumStep* steps, int count) {
  // 128 units a pass: eight registers of sums, the rest for the rows.
  constexpr int REGS = 8;
  constexpr int BLOCK = 16 * REGS;
  static_assert(L1 % BLOCK == 0);
  for (int base = 0; base < L1; base += BLOCK) {
    __m256i v[REGS];
    // The registers hold their sums across all steps. Loads and stores are the unaligned kind, and
    // the additions wrap rather than saturate, which keeps the results equal to the plain
    // version's.
    for (int k = 0; k < REGS; ++k) v[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + base + 16 * k));
    for (int s = 0; s < count; ++s) {
      const SumStep& step = steps[s];
      for (int r = 0; r < step.off; ++r) {
        const std::int16_t* row = step.rows[r] + base;
        for (int k = 0; k < REGS; ++k)
          v[k] = _mm256_sub_epi16(v[k], _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 16 * k)));
      }
      for (int r = step.off; r < step.off + step.on; ++r) {
        const std::int16_t* row = step.rows[r] + base;
        for (int k = 0; k < REGS; ++k)
          v[k] = _mm256_add_epi16(v[k], _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 16 * k)));
      }
      for (int k = 0; k < REGS; ++k) _mm256_storeu_si256(reinterpret_cast<__m256i*>(step.out + base + 16 * k), v[k]);
    }
  }
}

// When `seen` is given, it receives the values of each layer; otherwise they go into a local. The
// side to move's half comes first in the input, and the weights depend on that order.
int forward_plain(const Net& net, const std::int16_t* own, const std::int16_t* enemy, Activations* seen) {
  Activations local;
  Activations& a = seen != nullptr ? *seen : local;
  for (int i = 0; i < L1; ++i) {
    // The right shift rounds down, and negative sums then clip to 0.
    a.in[i] = clipped(own[i] >> SUM_SHIFT);
    a.in[L1 + i] = clipped(enemy[i] >> SUM_SHIFT);
  }
  for (int j = 0; j < L2; ++j) {
    int sum = net.bias2[j];
    for (int i = 0; i < 2 * L1; ++i) sum += net.weight2[j][i] * a.in[i];
    a.sum1[j] = sum;
    a.h1[j] = clipped(sum >> WEIGHT_SHIFT);
  }
  for (int j = 0; j < L3; ++j) {
    int sum = net.bias3[j];
    for (int i = 0; i < L2; ++i) sum += net.weight3[j][i] * a.h1[i];
    a.sum2[j] = sum;
    a.h2[j] = clipped(sum >> WEIGHT_SHIFT);
  }
  return output_layer(net, a.h2);
}

[[gnu::target("avx2")]] int forward_avx2(const Net& net, const std::int16_t* own, const std::int16_t* enemy) {
  alignas(32) std::uint8_t in[2 * L1];
  const __m256i zero = _mm256_setzero_si256();
  for (int half = 0; half < 2; ++half) {
    const std::int16_t* sums = half == 0 ? own : enemy;
    for (int i = 0; i < L1; i += 32) {
      const __m256i a = _mm256_srai_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums + i)), SUM_SHIFT);
      const __m256i b = _mm256_srai_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums + i + 16)), SUM_SHIFT);
      // packs works within 128-bit lanes; the permute puts the 32 bytes back in order.
      const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi16(a, b), 0xd8);
      _mm256_store_si256(reinterpret_cast<__m256i*>(in + half * L1 + i), _mm256_max_epi8(packed, zero));
    }
  }
  alignas(32) std::uint8_t h1[L2];
  std::int32_t dots[4];
  for (int j = 0; j < L2; j += 4) {
    const std::int8_t* w = net.weight2[j];
    // K is a template argument, so the run-time choice needs a branch for each value. The default,
    // one chunk at a time, holds for any weights.
    switch (net.int16_chunks) {
      case 8: dot4_avx2<8>(in, w, 2 * L1, 2 * L1 / 32, dots); break;
      case 4: dot4_avx2<4>(in, w, 2 * L1, 2 * L1 / 32, dots); break;
      case 2: dot4_avx2<2>(in, w, 2 * L1, 2 * L1 / 32, dots); break;
      default: dot4_avx2<1>(in, w, 2 * L1, 2 * L1 / 32, dots); break;
    }
    for (int r = 0; r < 4; ++r) h1[j + r] = clipped((net.bias2[j + r] + dots[r]) >> WEIGHT_SHIFT);
  }
  std::uint8_t h2[L3];
  for (int j = 0; j < L3; j += 4) {
    // prepare_net measures only weight2, so this layer stays with K = 1, which needs no bound on
    // its weights.
    dot4_avx2<1>(h1, net.weight3[j], L2, L2 / 32, dots);
    for (int r = 0; r < 4; ++r) h2[j + r] = clipped((net.bias3[j + r] + dots[r]) >> WEIGHT_SHIFT);
  }
  return output_layer(net, h2);
}

bool has_avx2() { return avx2_here; }

// The board must have been through attach. The side to move's sums go in first, so the value is
// from its point of view.
int evaluate(const Board& b) {
  const Net& net = *b.nn->net;
  const std::int16_t* own = current_sums(b, b.side);
  const std::int16_t* enemy = current_sums(b, b.side ^ 1);
  const int value = avx2_here ? forward_avx2(net, own, enemy) : forward_plain(net, own, enemy);
  // Far from the mate scores, whatever the weights.
  return std::clamp(value, -15000, 15000);
}

}  // namespace engine::nnue
