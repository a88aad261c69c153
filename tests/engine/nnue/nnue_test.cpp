// The network evaluation: sums kept move by move equal to sums from scratch,
// the AVX2 layers equal to the plain ones, and net files read back or refused.
#include "engine/nnue/nnue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "engine/engine.h"
#include "engine/eval/eval.h"
#include "engine/game_state.h"
#include "engine/movegen.h"
#include "support/engine_playout.h"
#include "support/known_positions.h"
#include "support/sfen_position.h"

namespace engine {
namespace {

using nnue::L1;

const nnue::Net& test_net() {
  static const std::unique_ptr<nnue::Net> net = nnue::random_net(7);
  return *net;
}

// A king on its own (a mate problem's board) and full hands, for many drops.
constexpr const char* one_king_sfen = "4k4/9/9/9/9/9/9/9/9 b R2B4G4S4N4Lr18p 1";

std::vector<std::int16_t> full(const nnue::Net& net, const Board& b, int view) {
  std::vector<std::int16_t> sums(L1);
  nnue::full_sums(net, b, view, sums.data());
  return sums;
}
std::vector<std::int16_t> full(const Board& b, int view) { return full(test_net(), b, view); }

std::vector<std::int16_t> kept(nnue::Accumulators& acc, const Board& b, int view) {
  const std::int16_t* sums = nnue::current_sums(acc, b, view);
  return std::vector<std::int16_t>(sums, sums + L1);
}

// A move made on the board and noted on the path, as the search does it.
void make(nnue::Accumulators& acc, Board& b, MoveWord m, Undo& u) {
  make_move(b, m, u);
  nnue::record_move(acc, b, m, u.captured);
}
void unmake(nnue::Accumulators& acc, Board& b, MoveWord m, const Undo& u) {
  unmake_move(b, m, u);
  nnue::record_unmake(acc);
}

int full_evaluation(const Board& b) {
  const std::vector<std::int16_t> own = full(b, b.side), enemy = full(b, b.side ^ 1);
  return std::clamp(nnue::forward_plain(test_net(), own.data(), enemy.data()), -15000, 15000);
}

struct Seen {
  int drops = 0, captures = 0, promotions = 0, king_views = 0, beyond = 0;
  int cached_buckets = 0;  // cache slots filled, summed over the games
};

int cached_buckets(const nnue::Accumulators& acc) {
  int n = 0;
  for (const auto& view : acc.cache)
    for (const auto& bucket : view)
      for (const auto& slot : bucket) n += slot.valid;
  return n;
}

// Plays seeded random games of up to `plies` plies, checking the kept sums of
// both views (and a sibling's: a move made and taken back first) against a
// full recomputation at every position, then again on the way back. The
// games share one Accumulators, attached anew to each; a king back in a
// bucket it left finds there the cached sums of another position.
void check_playouts(const char* sfen, unsigned seed, int games, int plies, Seen& seen) {
  std::mt19937 rng(seed);
  static MoveList list;
  const auto owned = std::make_unique<nnue::Accumulators>();
  nnue::Accumulators& acc = *owned;
  for (int game = 0; game < games; ++game) {
    const SfenPosition s = from_sfen(sfen);
    Board b;
    set_board(b, s.position, s.side);
    nnue::attach(acc, test_net(), b);
    std::vector<std::pair<MoveWord, Undo>> line;
    for (int ply = 0; ply < plies; ++ply) {
      generate_legal(b, list);
      if (list.count == 0) break;
      const std::span<const MoveWord> moves(list.moves, static_cast<std::size_t>(list.count));
      // A sibling first: its sums are brought up to date, then left behind.
      const MoveWord sibling = moves[rng() % moves.size()];
      Undo su;
      make(acc, b, sibling, su);
      for (int view = 0; view < 2; ++view)
        ASSERT_EQ(kept(acc, b, view), full(b, view)) << sfen << " sibling, ply " << ply;
      unmake(acc, b, sibling, su);

      const MoveWord m = random_move_preferring_captures(b, moves, rng);
      const nnue::KingView before[2] = {nnue::king_view(SENTE, rules_square[b.king[SENTE]]),
                                        nnue::king_view(GOTE, rules_square[b.king[GOTE]])};
      seen.drops += move_is_drop(m);
      seen.captures += !move_is_drop(m) && b.sq[move_to(m)] != 0;
      seen.promotions += move_promotes(m);
      line.emplace_back(m, Undo{});
      make(acc, b, m, line.back().second);
      for (int view = 0; view < 2; ++view)
        seen.king_views += !(before[view] == nnue::king_view(view, rules_square[b.king[view]]));
      seen.beyond += acc.beyond > 0;
      // Now and then a position is left unevaluated, so later ones catch up over several moves.
      if (rng() % 3 == 0) continue;
      for (int view = 0; view < 2; ++view)
        ASSERT_EQ(kept(acc, b, view), full(b, view)) << sfen << " game " << game << " ply " << ply << " view " << view;
      ASSERT_EQ(nnue::evaluate(acc, b), full_evaluation(b)) << sfen << " ply " << ply;
    }
    while (!line.empty()) {
      unmake(acc, b, line.back().first, line.back().second);
      line.pop_back();
      for (int view = 0; view < 2; ++view)
        ASSERT_EQ(kept(acc, b, view), full(b, view)) << sfen << " back at " << line.size();
    }
    ASSERT_EQ(acc.top, 0);
    seen.cached_buckets += cached_buckets(acc);
  }
}

TEST(NnueAccumulators, KeptSumsEqualFullRecomputationOverRandomPlayouts) {
  Seen seen;
  unsigned seed = 1;
  for (const char* sfen : {start_sfen, festival_sfen, middle_game_sfen, max_moves_sfen, one_king_sfen})
    check_playouts(sfen, seed++, 6, 120, seen);
  // The playouts did reach every kind of change.
  EXPECT_GT(seen.drops, 50);
  EXPECT_GT(seen.captures, 50);
  EXPECT_GT(seen.promotions, 20);
  EXPECT_GT(seen.king_views, 20);
  // Kings went through several buckets of each view (2 would be the starting ones alone).
  EXPECT_GT(seen.cached_buckets, 3 * 5 * 6);
}

// The cache holds sums of the net it was filled with: the same board, the same
// Accumulators attached to another net, give that net's sums, in the buckets
// filled before as well.
TEST(NnueAccumulators, AttachingAnotherNetEmptiesTheCache) {
  const std::unique_ptr<nnue::Net> other = nnue::random_net(8);
  const auto acc = std::make_unique<nnue::Accumulators>();
  // Sente's king on 5i steps into a bucket or mirror of its own with each of its 5 moves.
  const SfenPosition s = from_sfen("4k4/9/9/9/9/9/9/9/4K4 b 2P 1");
  Board b;
  set_board(b, s.position, s.side);
  static MoveList list;
  generate_legal(b, list);
  std::vector<MoveWord> king_moves;
  for (int i = 0; i < list.count; ++i)
    if (move_from(list.moves[i]) == b.king[SENTE]) king_moves.push_back(list.moves[i]);
  ASSERT_EQ(king_moves.size(), 5u);
  const nnue::Net* const nets[] = {&test_net(), other.get(), &test_net()};
  for (const nnue::Net* net : nets) {
    nnue::attach(*acc, *net, b);
    for (int view = 0; view < 2; ++view) EXPECT_EQ(kept(*acc, b, view), full(*net, b, view));
    for (const MoveWord m : king_moves) {
      Undo u;
      make(*acc, b, m, u);
      EXPECT_EQ(kept(*acc, b, SENTE), full(*net, b, SENTE)) << "king to " << static_cast<int>(rules_square[move_to(m)]);
      unmake(*acc, b, m, u);
    }
    EXPECT_EQ(cached_buckets(*acc), 7);  // sente's 6, gote's 1
  }
}

// The update of the sums by steps, in plain C++ and (where the processor
// has it) AVX2: the rows added and taken away one unit at a time, wrapping
// included, over one step or several, in place or not.
TEST(NnueAccumulators, StepsAddAndTakeAwayTheirRows) {
  std::mt19937 rng(3);
  using Sums = std::vector<std::int16_t>;
  const auto random_sums = [&](bool extreme) {
    Sums v(L1);
    for (auto& x : v)
      x = static_cast<std::int16_t>(extreme ? (rng() % 2 ? 32767 : -32768) : static_cast<int>(rng() % 65536) - 32768);
    return v;
  };
  std::vector<Sums> rows;
  for (int i = 0; i < 60; ++i) rows.push_back(random_sums(i % 5 == 0));
  for (int trial = 0; trial < 40; ++trial) {
    const std::size_t count = 1 + static_cast<std::size_t>(trial % 5);
    const bool in_place = trial % 2 == 0;
    // Row pointers of all the steps in a row, and the expected sums after each step.
    std::vector<const std::int16_t*> pointers;
    std::vector<int> offs, ons;
    std::vector<Sums> expected;
    const Sums in = random_sums(false);
    Sums sums = in;
    for (std::size_t s = 0; s < count; ++s) {
      offs.push_back(static_cast<int>(rng() % 6) + (trial == 7 ? 40 : 0));
      ons.push_back(static_cast<int>(rng() % 6));
      for (int r = 0; r < offs.back() + ons.back(); ++r) {
        const Sums& row = rows[rng() % rows.size()];
        pointers.push_back(row.data());
        for (int k = 0; k < L1; ++k) sums[k] = static_cast<std::int16_t>(r < offs.back() ? sums[k] - row[k] : sums[k] + row[k]);
      }
      expected.push_back(sums);
    }
    for (const auto apply : {nnue::apply_steps_plain, nnue::apply_steps_avx2}) {
      if (apply == nnue::apply_steps_avx2 && !nnue::has_avx2()) continue;
      Sums start = in;
      std::vector<Sums> outs(count, Sums(L1));
      if (in_place) outs[0] = start;
      std::vector<nnue::SumStep> steps;
      const std::int16_t* const* at = pointers.data();
      for (std::size_t s = 0; s < count; ++s) {
        steps.push_back({at, offs[s], ons[s], in_place && s == 0 ? start.data() : outs[s].data()});
        at += offs[s] + ons[s];
      }
      apply(start.data(), steps.data(), static_cast<int>(count));
      if (in_place) outs[0] = start;
      ASSERT_EQ(outs, expected) << "trial " << trial << (apply == nnue::apply_steps_avx2 ? " AVX2" : " plain");
    }
  }
}

// A path longer than the kept entries: the positions past the last one are
// evaluated from scratch, and the kept ones are right again on the way back.
TEST(NnueAccumulators, APathPastTheLastEntryIsComputedInFull) {
  Seen seen;
  check_playouts(one_king_sfen, 99, 1, nnue::Accumulators::CAPACITY + 40, seen);
  EXPECT_GT(seen.beyond, 0);
}

// Each of a game's 40 pieces lights one input of each view, on the board or
// in a hand, no two the same; a view turned for gote sees the start position
// as sente does.
TEST(NnueInputs, EachPieceLightsOneInputOfItsOwn) {
  for (const char* sfen : {start_sfen, festival_sfen, middle_game_sfen}) {
    const SfenPosition s = from_sfen(sfen);
    Board b;
    set_board(b, s.position, s.side);
    for (int view = 0; view < 2; ++view) {
      int inputs[nnue::MAX_ACTIVE];
      const int n = nnue::active_inputs(b, view, inputs);
      ASSERT_EQ(n, 40) << sfen;
      std::sort(inputs, inputs + n);
      EXPECT_EQ(std::adjacent_find(inputs, inputs + n), inputs + n) << sfen;
      EXPECT_GE(inputs[0], 0);
      EXPECT_LT(inputs[n - 1], nnue::INPUTS);
    }
  }
  const SfenPosition s = from_sfen(start_sfen);
  Board b;
  set_board(b, s.position, s.side);
  int sente[nnue::MAX_ACTIVE], gote[nnue::MAX_ACTIVE];
  nnue::active_inputs(b, SENTE, sente);
  nnue::active_inputs(b, GOTE, gote);
  std::sort(sente, sente + 40);
  std::sort(gote, gote + 40);
  EXPECT_TRUE(std::equal(sente, sente + 40, gote));
}

// The king squares fill exactly the build's buckets, each bucket's inputs in
// a block of their own (the accumulators' cache has a slot a bucket, the
// first layer a row an input), and a piece's input within its block is the
// same wherever the king stands: the row the trainer shares across buckets.
TEST(NnueInputs, TheKingSquaresFillTheBuildsBuckets) {
  std::vector<int> buckets;
  for (int side = 0; side < 2; ++side)
    for (int square = 0; square <= 81; ++square) {
      const nnue::KingView kv = nnue::king_view(side, square);
      ASSERT_EQ(kv.base % nnue::INPUTS_PER_BUCKET, 0) << square;
      ASSERT_GE(kv.base, 0);
      ASSERT_LT(kv.base / nnue::INPUTS_PER_BUCKET, nnue::KING_BUCKETS) << square;
      buckets.push_back(kv.base / nnue::INPUTS_PER_BUCKET);
      if (square == 0) continue;
      // The mirrored views are those of a king on files 6..9.
      const int turned = nnue::turned(side, square);
      EXPECT_EQ(kv.mirror, (turned - 1) % 9 + 1 > 5) << square;
      // A king square and its mirror image share a bucket.
      const int mirrored = turned + 10 - 2 * ((turned - 1) % 9 + 1);
      EXPECT_EQ(nnue::king_view(side, nnue::turned(side, mirrored)).base, kv.base) << square;
      const int code = side == SENTE ? GI : -KI;
      for (int at : {1, 41, 81}) {
        const int input = nnue::board_input(side, kv, code, at);
        const int at_start = nnue::board_input(side, nnue::king_view(side, 0), code, at);
        EXPECT_EQ(input / nnue::INPUTS_PER_BUCKET, kv.base / nnue::INPUTS_PER_BUCKET);
        if (!kv.mirror) {
          EXPECT_EQ(input % nnue::INPUTS_PER_BUCKET, at_start % nnue::INPUTS_PER_BUCKET) << square;
        }
      }
      const int hand = nnue::hand_input(side, kv, side, HI, 2);
      EXPECT_EQ(hand - kv.base,
                nnue::hand_input(side, nnue::king_view(side, 0), side, HI, 2) % nnue::INPUTS_PER_BUCKET);
    }
  std::sort(buckets.begin(), buckets.end());
  buckets.erase(std::unique(buckets.begin(), buckets.end()), buckets.end());
  EXPECT_EQ(static_cast<int>(buckets.size()), nnue::KING_BUCKETS);
  EXPECT_EQ(nnue::INPUTS, nnue::KING_BUCKETS * nnue::INPUTS_PER_BUCKET);
}

// Layer inputs from real positions, and sums and weights at their extremes,
// where clipping and the AVX2 pair sums are at their limits.
TEST(NnueLayers, Avx2GivesThePlainNumbers) {
  if (!nnue::has_avx2()) GTEST_SKIP() << "no AVX2 on this processor";
  std::mt19937 rng(5);
  std::vector<std::unique_ptr<nnue::Net>> nets;
  nets.push_back(nnue::random_net(11));
  auto extreme = nnue::random_net(12);
  for (auto& row : extreme->weight2)
    for (auto& w : row) w = static_cast<std::int8_t>(rng() % 2 ? 127 : -128);
  for (auto& row : extreme->weight3)
    for (auto& w : row) w = static_cast<std::int8_t>(rng() % 256 - 128);
  for (auto& w : extreme->weight_out) w = static_cast<std::int8_t>(rng() % 256 - 128);
  nnue::prepare_net(*extreme);
  nets.push_back(std::move(extreme));
  std::int16_t own[L1], enemy[L1];
  int compared = 0;
  for (const auto& net : nets) {
    for (int trial = 0; trial < 400; ++trial) {
      for (int i = 0; i < L1; ++i) {
        // Mostly the clipped range and around it, sometimes anything an int16 holds.
        own[i] = static_cast<std::int16_t>(trial % 4 == 0 ? static_cast<int>(rng() % 65536) - 32768 : rng() % 300 - 100);
        enemy[i] = static_cast<std::int16_t>(trial % 4 == 1 ? static_cast<int>(rng() % 65536) - 32768 : rng() % 160);
      }
      ASSERT_EQ(nnue::forward_avx2(*net, own, enemy), nnue::forward_plain(*net, own, enemy)) << "trial " << trial;
      ++compared;
    }
    for (const char* sfen : known_sfens) {
      const SfenPosition s = from_sfen(sfen);
      Board b;
      set_board(b, s.position, s.side);
      nnue::full_sums(*net, b, SENTE, own);
      nnue::full_sums(*net, b, GOTE, enemy);
      ASSERT_EQ(nnue::forward_avx2(*net, own, enemy), nnue::forward_plain(*net, own, enemy)) << sfen;
    }
  }
  EXPECT_EQ(compared, 800);
}

// The AVX2 layer adds as many chunks in int16 as the largest weight allows:
// at each limit, with every input at the clip and every weight of one sign at
// that size, the sums are the largest an int16 then holds, and still right.
TEST(NnueLayers, Avx2SumsInInt16UpToWhatTheWeightsAllow) {
  if (!nnue::has_avx2()) GTEST_SKIP() << "no AVX2 on this processor";
  const struct {
    int weight;
    int chunks;
  } cases[] = {{-128, 1}, {127, 1}, {65, 1}, {64, 2}, {-64, 2}, {33, 2}, {32, 4}, {-17, 4}, {16, 8}, {0, 8}};
  std::int16_t at_clip[L1];
  std::fill(at_clip, at_clip + L1, static_cast<std::int16_t>(nnue::CLIP << nnue::SUM_SHIFT));
  for (const auto& c : cases) {
    auto net = nnue::random_net(13);
    for (auto& row : net->weight2) std::fill(std::begin(row), std::end(row), static_cast<std::int8_t>(c.weight));
    // Biases that bring the clipped outputs back into range, so a wrong sum shows.
    for (auto& b : net->bias2) b = -nnue::CLIP * c.weight * 2 * L1 + (60 << nnue::WEIGHT_SHIFT);
    nnue::prepare_net(*net);
    EXPECT_EQ(net->int16_chunks, c.chunks) << c.weight;
    EXPECT_EQ(nnue::forward_avx2(*net, at_clip, at_clip), nnue::forward_plain(*net, at_clip, at_clip)) << c.weight;
  }
}

// The random test net gives varied scores, so the equalities above test something.
TEST(NnueLayers, TheTestNetScoresPositionsDifferently) {
  std::vector<int> scores;
  for (const char* sfen : known_sfens) {
    const SfenPosition s = from_sfen(sfen);
    Board b;
    set_board(b, s.position, s.side);
    scores.push_back(full_evaluation(b));
  }
  std::sort(scores.begin(), scores.end());
  EXPECT_EQ(std::unique(scores.begin(), scores.end()), scores.end());
}

std::string error_of(const std::vector<std::uint8_t>& bytes) {
  // An exact-size copy: reading past its end trips AddressSanitizer.
  const auto copy = std::make_unique<std::uint8_t[]>(std::max<std::size_t>(bytes.size(), 1));
  if (!bytes.empty()) std::memcpy(copy.get(), bytes.data(), bytes.size());
  std::string error;
  const auto net = nnue::read_net(std::span<const std::uint8_t>(copy.get(), bytes.size()), error);
  return net == nullptr ? error : "";
}

TEST(NnueFile, ANetReadBackIsTheNetWritten) {
  const std::vector<std::uint8_t> bytes = nnue::net_bytes(test_net());
  EXPECT_EQ(bytes.size(), nnue::HEADER_BYTES + nnue::WEIGHT_BYTES);
  EXPECT_LE(bytes.size(), nnue::MAX_FILE_BYTES);
  std::string error;
  const auto net = nnue::read_net(bytes, error);
  ASSERT_NE(net, nullptr) << error;
  EXPECT_EQ(nnue::net_bytes(*net), bytes);
}

TEST(NnueFile, AFileOfAnotherShapeOrDamagedIsRefusedWithItsReason) {
  const std::vector<std::uint8_t> good = nnue::net_bytes(test_net());
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    const char* error;
  };
  const auto changed = [&](std::size_t at, std::uint8_t value) {
    std::vector<std::uint8_t> b = good;
    b[at] = value;
    return b;
  };
  const auto cut = [&](std::size_t n) { return std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)); };
  std::vector<std::uint8_t> longer = good;
  longer.push_back(0);
  const Case cases[] = {
      {"empty", {}, "too short"},
      {"half a header", cut(50), "too short"},
      {"another format", changed(0, 'X'), "not a net file"},
      {"another architecture", changed(10, '7'), "architecture"},
      {"other layer sizes", changed(77, static_cast<std::uint8_t>(good[77] ^ 1)), "layer sizes"},
      {"the header alone", cut(nnue::HEADER_BYTES), "cut short"},
      {"one byte short", cut(good.size() - 1), "cut short"},
      {"one byte long", longer, "bytes"},
      {"a weight changed", changed(good.size() / 2, static_cast<std::uint8_t>(good[good.size() / 2] ^ 1)),
       "checksum"},
      {"the checksum changed", changed(90, static_cast<std::uint8_t>(good[90] ^ 0x80)), "checksum"},
  };
  for (const Case& c : cases) {
    const std::string error = error_of(c.bytes);
    EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": '" << error << "'";
  }
}

std::string write_file(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  const std::string path = ::testing::TempDir() + name;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  EXPECT_NE(f, nullptr) << path;
  if (f == nullptr) return path;
  EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
  std::fclose(f);
  return path;
}

TEST(NnueFile, LoadingNamesTheFileAndRefusesOneTooLarge) {
  std::string error;
  EXPECT_EQ(nnue::load_net(::testing::TempDir() + "no-such.net", error), nullptr);
  EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
  const std::string huge = write_file("huge.net", std::vector<std::uint8_t>(nnue::MAX_FILE_BYTES + 1, 0));
  EXPECT_EQ(nnue::load_net(huge, error), nullptr);
  EXPECT_NE(error.find("larger than a net file may be"), std::string::npos) << error;
  const std::string cut_short = write_file("short.net", std::vector<std::uint8_t>(10, 0));
  EXPECT_EQ(nnue::load_net(cut_short, error), nullptr);
  EXPECT_NE(error.find(cut_short + ": "), std::string::npos) << error;
  const std::string good = write_file("good.net", nnue::net_bytes(test_net()));
  EXPECT_NE(nnue::load_net(good, error), nullptr) << error;
  std::remove(huge.c_str());
  std::remove(cut_short.c_str());
  std::remove(good.c_str());
}

// A net of any other shape, as a build of that shape writes it (header and
// length), is refused in one line that names both shapes, whether it is
// smaller or larger than this build's largest file; read from memory, its
// header alone is enough to refuse it.
TEST(NnueFile, ANetOfAnotherShapeIsRefusedInOneLine) {
  struct Shape {
    int buckets, l1;
  };
  for (const Shape shape : {Shape{9, 256}, Shape{9, 512}, Shape{45, 256}, Shape{45, 512}}) {
    if (shape.buckets == nnue::KING_BUCKETS && shape.l1 == L1) continue;
    SCOPED_TRACE(std::to_string(shape.buckets) + " buckets, 2x" + std::to_string(shape.l1));
    std::vector<std::uint8_t> header(nnue::HEADER_BYTES, 0);
    std::memcpy(header.data(), "TVKNET01", 8);
    const std::array<char, 64> name = nnue::architecture_name(shape.buckets, shape.l1);
    std::memcpy(header.data() + 8, name.data(), name.size());
    const std::uint32_t dimensions[4] = {static_cast<std::uint32_t>(shape.buckets * nnue::INPUTS_PER_BUCKET),
                                         static_cast<std::uint32_t>(shape.l1), nnue::L2, nnue::L3};
    std::memcpy(header.data() + 72, dimensions, sizeof dimensions);
    const std::string path = write_file("other-shape.net", header);
    // The weights as zeros, without writing them (a sparse file).
    std::filesystem::resize_file(path, nnue::HEADER_BYTES + nnue::weight_bytes(shape.buckets, shape.l1));
    std::string error;
    EXPECT_EQ(nnue::load_net(path, error), nullptr);
    const std::string expected = path + ": the net's architecture is '" + std::string(name.data()) +
                                 "', this engine reads '" + nnue::ARCHITECTURE + "'";
    EXPECT_EQ(error, expected);
    EXPECT_EQ(error_of(header), expected.substr(path.size() + 2));
    std::remove(path.c_str());
  }
  // This build's own name is the one its nets carry.
  const std::string own(nnue::ARCHITECTURE);
  EXPECT_EQ(own,
            std::string(reinterpret_cast<const char*>(nnue::net_bytes(test_net()).data()) + 8, own.size()));
  EXPECT_NE(own.find("king" + std::to_string(nnue::KING_BUCKETS) + " "), std::string::npos) << own;
  EXPECT_NE(own.find(" 2x" + std::to_string(L1) + ">>"), std::string::npos) << own;
}

// A damaged architecture name is shown with its control bytes replaced, so
// the refusal stays one printable line.
TEST(NnueFile, ADamagedArchitectureNameIsShownPrintable) {
  std::vector<std::uint8_t> header = nnue::net_bytes(test_net());
  header.resize(nnue::HEADER_BYTES);
  header[8] = '\n';
  header[9] = 0x1b;
  header[10] = 0xff;
  const std::string error = error_of(header);
  EXPECT_NE(error.find("the net's architecture is '???"), std::string::npos) << error;
  for (const char c : error) EXPECT_TRUE(c >= 0x20 && c <= 0x7e) << static_cast<int>(c);
}

#ifdef REPO_NET
// The repository's net is of the default shape: a build of that shape reads
// it, one of another refuses it and says why.
TEST(NnueFile, TheRepositorysNetLoadsOnlyInABuildOfItsShape) {
  std::string error;
  const auto net = nnue::load_net(REPO_NET, error);
  if (nnue::KING_BUCKETS == 9 && L1 == 256) {
    EXPECT_NE(net, nullptr) << error;
  } else {
    EXPECT_EQ(net, nullptr);
    EXPECT_NE(error.find("the net's architecture is 'king9 x (psq+hand) 2344 -> 2x256>>3"), std::string::npos)
        << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}
#endif

// Only a regular file is read: a FIFO would block the open until a writer
// came, a folder cannot be read. Both are refused with their reason, unopened.
TEST(NnueFile, AnythingButARegularFileIsRefusedUnopened) {
  std::string error;
  EXPECT_EQ(nnue::load_net(::testing::TempDir(), error), nullptr);
  EXPECT_NE(error.find("is not a regular file"), std::string::npos) << error;
#ifndef _WIN32
  const std::string fifo = ::testing::TempDir() + "fifo.net";
  std::remove(fifo.c_str());
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A writer that waits for a reader: were the FIFO opened, it would see an
  // empty file instead of blocking the test for ever.
  std::thread writer([&] {
    const int fd = open(fifo.c_str(), O_WRONLY);
    if (fd >= 0) close(fd);
  });
  error.clear();
  EXPECT_EQ(nnue::load_net(fifo, error), nullptr);
  EXPECT_EQ(error, fifo + " is not a regular file");
  // Lets the writer through when the net loader never opened the FIFO.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  writer.join();
  if (reader >= 0) close(reader);
  std::remove(fifo.c_str());
#endif
}

// The engine evaluates with a net it loads, keeps its evaluation when a file
// is refused, and goes back to the classical one on an empty name.
TEST(NnueEngine, TheEngineSearchesWithTheNetItLoads) {
  const std::string path = write_file("engine.net", nnue::net_bytes(test_net()));
  Engine engine;
  Options options = engine.options();
  options.eval_file = CLASSICAL;  // whatever net is built in
  ASSERT_TRUE(engine.set_options(options));
  const auto nodes_to_depth = [&] {
    engine.new_game();
    Limits limits;
    limits.depth = 5;
    Control control;
    return engine.search(game_from(start_sfen), limits, control, nullptr).nodes;
  };
  const std::int64_t classical = nodes_to_depth();
  options.eval_file = path;
  ASSERT_TRUE(engine.set_options(options)) << engine.eval_file_error();
  const std::int64_t with_net = nodes_to_depth();
  EXPECT_NE(with_net, classical);
  options.eval_file = ::testing::TempDir() + "no-such.net";
  EXPECT_FALSE(engine.set_options(options));
  EXPECT_NE(engine.eval_file_error().find("cannot open"), std::string::npos);
  EXPECT_EQ(engine.options().eval_file, path);
  EXPECT_EQ(nodes_to_depth(), with_net);
  options.eval_file.clear();
  EXPECT_TRUE(engine.set_options(options));
  EXPECT_EQ(nodes_to_depth(), classical);
  std::remove(path.c_str());
}

// Search threads read one net and keep sums of their own (ThreadSanitizer
// runs this with the thread tests).
TEST(NnueEngine, SearchThreadsShareTheNet) {
  const std::string path = write_file("threads.net", nnue::net_bytes(test_net()));
  Engine engine;
  Options options;
  options.threads = 3;
  options.eval_file = path;
  ASSERT_TRUE(engine.set_options(options)) << engine.eval_file_error();
  Limits limits;
  limits.depth = 6;
  Control control;
  const Game game = game_from(festival_sfen);
  const Result r = engine.search(game, limits, control, nullptr);
  EXPECT_FALSE(r.resign);
  GameState state;
  replay_game(game, state);
  MoveWord legal[MAX_MOVES];
  const int n = root_moves(state, legal);
  EXPECT_NE(std::find(legal, legal + n, from_engine_move(state.board, r.best)), legal + n);
  std::remove(path.c_str());
}

}  // namespace
}  // namespace engine
