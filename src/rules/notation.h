// Text notation: SFEN positions and USI move text.
//
// SFEN: "<board> <side> <hands> <move number>", e.g. the start position
//   lnsgkgsnl/1r5b1/ppppppppp/9/9/9/PPPPPPPPP/1B5R1/LNSGKGSNL b - 1
// USI moves: 7g7f (file, rank letter a..i), 8h2b+ (promotes), P*5e (drop).
#pragma once

#include <string_view>

#include "rules/position.h"

enum ParseStatus {
  PARSE_OK = 0,
  PARSE_BAD_BOARD,        // not 9 ranks of 9 squares, or an unknown piece letter
  PARSE_BAD_SIDE,         // side is not b or w
  PARSE_BAD_HAND,         // malformed hands field
  PARSE_BAD_MOVE_NUMBER,  // not a positive number
  PARSE_TOO_MANY_PIECES,  // more pieces of a kind than the game has, or two kings of a side
  PARSE_DEAD_PIECE,       // a pawn, lance or knight that could never move again
  PARSE_BAD_MOVE,         // move text that is not USI notation
  PARSE_ILLEGAL_MOVE,     // well-formed, but not in the legal list
  PARSE_KING_EXPOSED,     // the side not to move is in check
  PARSE_TWO_PAWNS,        // two unpromoted pawns of one side on one file
};

// A short English description of a status, for error messages.
const char* parse_status_text(ParseStatus status);

inline constexpr int SFEN_MAX = 256;  // room for any SFEN and its terminating 0
inline constexpr int USI_MOVE_MAX = 6;  // "8h2b+" and the terminating 0

// Parses an SFEN (the move number may be omitted: 1). On any error nothing
// is written to the outputs.
ParseStatus parse_sfen(std::string_view text, Position& position, int& side, int& move_number);

// Writes the SFEN of a position (hands in the order R B G S N L P) to `out`
// (SFEN_MAX bytes), terminated by 0; returns its length.
int format_sfen(const Position& position, int side, int move_number, char* out);

// Parses USI move text into a Move; syntax only. On error nothing is written.
ParseStatus parse_usi_move(std::string_view text, int& from, int& to, int& promote);

// Writes the USI text of a Move to `out` (USI_MOVE_MAX bytes); returns its length.
int format_usi_move(int from, int to, int promote, char* out);

// The index in the move list of the move that `text` names, or -1 with
// `status` set to PARSE_BAD_MOVE or PARSE_ILLEGAL_MOVE.
int find_usi_move(std::string_view text, const int* from, const int* to, const int* promote, int n,
                  ParseStatus& status);
