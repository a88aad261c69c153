// The network evaluation: inputs of nnue_features.h, a first layer of L1
// sums per point of view kept up to date move by move, and a small stack on
// top, all in integers:
//
//   own L1 | enemy L1  (int16 sums >> SUM_SHIFT, clipped to 0..127)
//     -> 32 (int8 weights, int32 sums >> WEIGHT_SHIFT, clipped to 0..127)
//     -> 32 (the same) -> 1 (int8 weights; value / OUTPUT_DIVISOR = centipawns)
// The shifts give the small trained weights enough steps: a first-layer
// weight of a hundredth of the clip is still some ten units. L1 (256 or 512)
// and the king buckets are chosen when the engine is built (CMake's
// TAVIKORUN_NET_L1 and TAVIKORUN_NET_BUCKETS); a net file says its shape in
// its header, and a build reads only nets of its own.
//
// "own" is the side to move. The plain C++ and the AVX2 code give the same
// numbers; the AVX2 code is used where the processor has it. Built for
// another processor than x86 (arm64), there is none: has_avx2() is false
// and the _avx2 functions run the plain code.
//
// The net file (little-endian, at most MAX_FILE_BYTES):
//   8 bytes  "TVKNET01"
//   64 bytes the architecture's name, NUL-padded (ARCHITECTURE: the buckets and L1 in it)
//   4 x u32  inputs, first-layer width, hidden widths (checked as well)
//   u64      FNV-1a hash of the weights that follow
//   weights  in the order of the Net's fields below
//
// The board knows nothing of the net: whoever makes the moves (the search
// worker, through engine/evaluator.h) keeps an Accumulators beside the board,
// notes in it what each move changed, and the sums are brought up to date
// lazily, when a position is evaluated.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/board.h"
#include "engine/nnue/nnue_features.h"

namespace engine::nnue {

#ifndef TAVIKORUN_NET_L1
#define TAVIKORUN_NET_L1 256
#endif
inline constexpr int L1 = TAVIKORUN_NET_L1;
static_assert(L1 == 256 || L1 == 512, "the first layer is 256 or 512 wide");
inline constexpr int L2 = 32;
inline constexpr int L3 = 32;
inline constexpr int CLIP = 127;
inline constexpr int SUM_SHIFT = 3;
inline constexpr int WEIGHT_SHIFT = 7;
inline constexpr int OUTPUT_DIVISOR = 16;

// The architecture's name of a net of `buckets` king buckets and a first
// layer `l1` wide, NUL-padded as in the file's header.
constexpr std::array<char, 64> architecture_name(int buckets, int l1) {
  std::array<char, 64> name{};
  int at = 0;
  const auto text = [&](const char* t) {
    while (*t != 0) name[static_cast<std::size_t>(at++)] = *t++;
  };
  const auto number = [&](int n) {
    char digits[12] = {};
    int count = 0;
    for (; count == 0 || n > 0; n /= 10) digits[count++] = static_cast<char>('0' + n % 10);
    while (count > 0) name[static_cast<std::size_t>(at++)] = digits[--count];
  };
  text("king");
  number(buckets);
  text(" x (psq+hand) ");
  number(INPUTS_PER_BUCKET);
  text(" -> 2x");
  number(l1);
  text(">>3 -> 32>>7 -> 32>>7 -> 1");
  return name;
}
inline constexpr std::array<char, 64> ARCHITECTURE_NAME = architecture_name(KING_BUCKETS, L1);
inline constexpr const char* ARCHITECTURE = ARCHITECTURE_NAME.data();
inline constexpr std::size_t HEADER_BYTES = 8 + 64 + 16 + 8;
// The weights' bytes of a net of `buckets` king buckets and `l1` sums a view.
constexpr std::size_t weight_bytes(int buckets, int l1) {
  const auto inputs = static_cast<std::size_t>(buckets) * INPUTS_PER_BUCKET;
  const auto width = static_cast<std::size_t>(l1);
  return 2 * width + 2 * inputs * width + 4 * L2 + L2 * 2 * width + 4 * L3 + L3 * L2 + 4 + L3;
}
// A file larger than this build's net (and 16 MB) is refused unread.
inline constexpr std::size_t MAX_FILE_BYTES =
    std::max<std::size_t>(16u << 20, HEADER_BYTES + weight_bytes(KING_BUCKETS, L1));

struct alignas(64) Net {
  std::int16_t bias1[L1];
  std::int16_t weight1[INPUTS][L1];
  std::int32_t bias2[L2];
  std::int8_t weight2[L2][2 * L1];  // [output][input]
  std::int32_t bias3[L3];
  std::int8_t weight3[L3][L2];
  std::int32_t bias_out;
  std::int8_t weight_out[L3];
  // Not in the file: how many 32-input chunks of the 512 -> 32 layer the
  // AVX2 code adds up in int16 before widening to int32, as many as the
  // largest weight allows without overflow (1 is safe for any weights).
  int int16_chunks = 1;
};
inline constexpr std::size_t WEIGHT_BYTES = sizeof(Net::bias1) + sizeof(Net::weight1) + sizeof(Net::bias2) +
                                            sizeof(Net::weight2) + sizeof(Net::bias3) + sizeof(Net::weight3) +
                                            sizeof(Net::bias_out) + sizeof(Net::weight_out);
static_assert(WEIGHT_BYTES == weight_bytes(KING_BUCKETS, L1));
static_assert(HEADER_BYTES + WEIGHT_BYTES <= MAX_FILE_BYTES);
static_assert(L1 % 128 == 0 && L2 % 32 == 0 && L3 % 4 == 0,
              "the AVX2 sums take 128 units a pass, the layers 32 inputs and 4 outputs at a time");

// The net in a file's bytes, or null with the reason in `error`.
std::shared_ptr<const Net> read_net(std::span<const std::uint8_t> bytes, std::string& error);
// The file at `path` read as above (refused unread when larger than a net file
// or not a regular file).
std::shared_ptr<const Net> load_net(const std::string& path, std::string& error);
// The bytes of a net file holding `net`.
std::vector<std::uint8_t> net_bytes(const Net& net);
// A net of seeded random weights, in ranges that keep every layer busy (tests, timing).
std::unique_ptr<Net> random_net(std::uint64_t seed);
// Sets what is worked out from the weights (Net::int16_chunks). read_net and
// random_net call it; so must code that changes weight2 afterwards.
void prepare_net(Net& net);

// The first layer's sums along the search path, one entry per position.
struct Accumulators {
  struct alignas(64) Entry {
    std::int16_t sums[2][L1];  // [point of view][unit]
    bool fresh[2];             // sums[view] belong to this position
    KingView view[2];
    // What the move into this position changed: pieces off squares and
    // hand counts, each as (piece code, rules square) or (side-signed kind, 0, n-th).
    struct Item {
      std::int8_t piece;
      std::uint8_t square;
      std::uint8_t nth;
    };
    Item off[2], on[2];
    int off_count, on_count;
  };
  static constexpr int CAPACITY = 160;

  // The last sums of each view's king bucket and mirror, with the pieces
  // they count. A view whose king changed bucket starts from these and adds
  // and takes away only the pieces that differ: a king moving back and forth
  // costs a few rows, not forty.
  struct alignas(64) CacheSlot {
    std::int16_t sums[L1];
    std::int8_t board[81];    // piece code by rules square - 1
    std::uint8_t hand[2][8];  // [owner][kind], at most hand_limit
    bool valid;
  };

  const Net* net = nullptr;
  int top = 0;
  int beyond = 0;  // moves made past the last entry; their positions come from the cache
  Entry entries[CAPACITY];
  alignas(64) std::int16_t scratch[2][L1];  // the sums of a position past the last entry
  CacheSlot cache[2][KING_BUCKETS][2];      // [view][bucket][mirrored]
};

// Starts the path at `b`, evaluated with `net`; the cache starts empty (a
// net loaded anew may sit where the last one was).
void attach(Accumulators& acc, const Net& net, const Board& b);
// Notes move `m` just made on `b` (`captured` as the undo record holds it).
void record_move(Accumulators& a, const Board& b, MoveWord m, int captured);
// Notes that the last move noted was taken back.
inline void record_unmake(Accumulators& a) {
  if (a.beyond > 0)
    --a.beyond;
  else
    --a.top;
}

// The side to move's score in centipawns on `b`, the end of the path `acc`
// holds, by the net it was attached with.
int evaluate(Accumulators& acc, const Board& b);

// The inputs lit for `view` (40 in a game's position: each piece on the board
// or in a hand); returns their count, at most MAX_ACTIVE.
inline constexpr int MAX_ACTIVE = 81 + 2 * HAND_INPUTS_PER_SIDE;
int active_inputs(const Board& b, int view, int* out);
// The sums of `view` for the current position, brought up to date from the path.
const std::int16_t* current_sums(Accumulators& acc, const Board& b, int view);
// The same sums computed from the board alone.
void full_sums(const Net& net, const Board& b, int view, std::int16_t* out);

// One step of the sums' update: `out` = the sums so far less rows[0..off)
// plus rows[off..off + on).
struct SumStep {
  const std::int16_t* const* rows;
  int off, on;
  std::int16_t* out;
};
// The steps applied in turn to the sums `in`, in one pass over the units, in
// plain C++ or with AVX2 (the same numbers: int16 sums wrap either way).
// `out` may be `in`.
void apply_steps_plain(const std::int16_t* in, const SumStep* steps, int count);
void apply_steps_avx2(const std::int16_t* in, const SumStep* steps, int count);
// The same with the AVX2 code where the processor has it.
void apply_steps(const std::int16_t* in, const SumStep* steps, int count);
// The units on the way up, for a trainer that compares them with its own:
// clipped, and the hidden layers' sums before their shift.
struct Activations {
  std::uint8_t in[2 * L1], h1[L2], h2[L3];
  int sum1[L2], sum2[L3];
};
// The layers above the sums (own: the side to move's), in plain C++ or with
// AVX2; the plain path also shows its units in `seen` when given one.
int forward_plain(const Net& net, const std::int16_t* own, const std::int16_t* enemy, Activations* seen = nullptr);
int forward_avx2(const Net& net, const std::int16_t* own, const std::int16_t* enemy);
// The same with the AVX2 code where the processor has it.
int forward(const Net& net, const std::int16_t* own, const std::int16_t* enemy);
bool has_avx2();

}  // namespace engine::nnue
