// Training positions on disk: a 16-byte header, then records of 64 bytes
// each, so a file grows by appending and a cut-off last record (the writer
// killed mid-write) is found by the length alone and dropped.
//
// Header: "TVKDATA1", u32 record size (64), u32 0.
// Record (little-endian):
//   bytes 0..50   the 81 squares, 5 bits each in square order (rules squares
//                 1..81): 0 empty, a sente piece its code, a gote piece 16 + kind
//   bytes 51..56  hands, sente's then gote's, FU..HI: FU in 5 bits, the
//                 others in 3; then 1 bit, the side to move (1: gote)
//   bytes 57..58  the search's score, centipawns from the side to move (i16)
//   bytes 59..60  the move searched: from (1..81, or 81 + kind for a drop)
//                 | to << 7 | promote << 14
//   byte 61       the game's result for the side to move: 1 won, 0 drawn, -1 lost
//   bytes 62..63  the ply of the game (u16)
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "rules/position.h"

namespace tune {

inline constexpr std::size_t DATA_HEADER_BYTES = 16;
inline constexpr std::size_t RECORD_BYTES = 64;

struct TrainingPosition {
  Position position{};  // kings' squares included
  int side = SENTE;
  int score = 0;
  engine::Move move;
  int result = 0;
  int ply = 0;
};

// False when the position does not fit a record (more in a hand than the
// game has, a code that is no piece, a score beyond 16 bits).
bool pack_position(const TrainingPosition& p, std::uint8_t (&out)[RECORD_BYTES]);
// False when the bytes are no record (a code that is no piece, a hand beyond
// the game's pieces, a result that is none of -1, 0, 1).
bool unpack_position(const std::uint8_t (&in)[RECORD_BYTES], TrainingPosition& p);

// Opens `path` for appending records, writing the header to a new or empty
// file and cutting a partial last record; `records` gets the whole records
// already there. Null, with the reason in `error`, when that cannot be done.
std::FILE* open_for_append(const std::string& path, std::int64_t& records, std::string& error);

// Every whole record of the file at `path`; `partial` tells whether bytes of
// an unfinished record followed. False, with the reason, when the file cannot
// be read, its header is wrong or a record is malformed.
bool read_positions(const std::string& path, std::vector<TrainingPosition>& out, bool& partial,
                    std::string& error);

}  // namespace tune
