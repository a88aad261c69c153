// Correction history: an entry moves toward what the search found and never
// past it, the correction stays within its clamp, and positions share
// entries only through the features they are kept by.
#include "engine/correction.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/board.h"
#include "support/sfen_position.h"

namespace engine {
namespace {

Board board_of(const char* sfen) {
  const SfenPosition s = from_sfen(sfen);
  Board b{};
  set_board(b, s.position, s.side);
  return b;
}

constexpr const char* start = "lnsgkgsnl/1r5b1/ppppppppp/9/9/9/PPPPPPPPP/1B5R1/LNSGKGSNL b - 1";

TEST(CorrectionHistory, AnEntryMovesTowardTheDifferenceAndNeverPastIt) {
  const struct {
    int start_cp, diff, depth;
  } cases[] = {
      {0, 100, 1}, {0, -100, 8}, {50, 10, 20}, {-30, 200, 3}, {0, 5000, 12}, {0, -5000, 12}, {120, 120, 6},
  };
  for (const auto& c : cases) {
    std::int16_t e = static_cast<std::int16_t>(c.start_cp * CorrectionHistory::GRAIN);
    const int target = std::clamp(c.diff, -CorrectionHistory::ENTRY_LIMIT, CorrectionHistory::ENTRY_LIMIT) *
                       CorrectionHistory::GRAIN;
    const int before = e;
    CorrectionHistory::move_entry(e, c.diff, c.depth);
    const int lo = std::min(before, target), hi = std::max(before, target);
    EXPECT_GE(e, lo) << c.start_cp << " " << c.diff;
    EXPECT_LE(e, hi) << c.start_cp << " " << c.diff;
    if (before != target) {
      EXPECT_NE(e, before) << "an entry that is off moves";
    }
  }
  // A deeper search moves the entry further.
  std::int16_t shallow = 0, deep = 0;
  CorrectionHistory::move_entry(shallow, 200, 1);
  CorrectionHistory::move_entry(deep, 200, 10);
  EXPECT_GT(deep, shallow);
}

TEST(CorrectionHistory, MovesTheEvaluationTowardTheSearchAndStaysWithinItsClamp) {
  auto history = std::make_unique<CorrectionHistory>();
  history->clear();
  const Board b = board_of(start);
  EXPECT_EQ(history->corrected(b, 37), 37) << "a clear history corrects nothing";
  // The search keeps finding 80 above an evaluation of 20: the correction climbs to it, never beyond.
  int last = 20;
  for (int i = 0; i < 400; ++i) {
    history->update(b, 20, 100, 10);
    const int now = history->corrected(b, 20);
    EXPECT_GE(now, last);
    EXPECT_LE(now, 100);
    last = now;
  }
  EXPECT_GE(last, 95);
  // Far beyond: the correction stops at its clamp.
  for (int i = 0; i < 400; ++i) history->update(b, 0, 3000, 16);
  EXPECT_EQ(history->corrected(b, 0), CorrectionHistory::CORRECTION_LIMIT);
  for (int i = 0; i < 400; ++i) history->update(b, 0, -3000, 16);
  EXPECT_EQ(history->corrected(b, 0), -CorrectionHistory::CORRECTION_LIMIT);
  // A corrected evaluation never reaches a mate score.
  EXPECT_GT(history->corrected(b, -31000), -31000 + CorrectionHistory::CORRECTION_LIMIT);
  EXPECT_LE(std::abs(history->corrected(b, -31000)), 20000);
}

TEST(CorrectionHistory, PositionsShareEntriesThroughTheirFeaturesOnly) {
  auto history = std::make_unique<CorrectionHistory>();
  history->clear();
  const Board b = board_of(start);
  for (int i = 0; i < 100; ++i) history->update(b, 0, 200, 10);
  const int corrected = history->corrected(b, 0);
  ASSERT_GT(corrected, 100);
  // A rook's pawn moved: the same hands, pawn files and kings' surroundings.
  EXPECT_EQ(
      history->corrected(board_of("lnsgkgsnl/1r5b1/ppppppppp/9/9/P8/1PPPPPPPP/1B5R1/LNSGKGSNL b - 1"), 0),
      corrected);
  // The other side to move keeps its own entries.
  EXPECT_EQ(
      history->corrected(board_of("lnsgkgsnl/1r5b1/ppppppppp/9/9/9/PPPPPPPPP/1B5R1/LNSGKGSNL w - 1"), 0), 0);
  // A pawn taken and the kings moved: every table differs.
  EXPECT_EQ(
      history->corrected(board_of("lnsg1gsnl/1r3k1b1/pppppppp1/9/9/9/PPPPPPPPP/1B1K3R1/LNSG1GSNL b P 1"), 0),
      0);
  // A pawn taken: other hands and pawn files, the same kings' surroundings, whose table still speaks.
  EXPECT_NEAR(
      history->corrected(board_of("lnsgkgsnl/1r5b1/pppppppp1/9/9/9/PPPPPPPPP/1B5R1/LNSGKGSNL b P 1"), 0),
      corrected / 2, 1);
}

}  // namespace
}  // namespace engine
