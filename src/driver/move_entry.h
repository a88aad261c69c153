// The human's move entry: a typed line is parsed and matched against the
// legal list.
//
// A move is typed destination first, then the source, two digits each
// (file, rank): 7677 moves the piece on 7-7 to 7-6. A drop is the destination
// and one of FU KY KE GI KI KA HI (either case): 55FU. A fifth character N or n
// promotes: 2324N. A line beginning with MAKE (any case) resigns. Only the
// first five characters count.
#pragma once

#include <string_view>

#include "driver/console.h"

namespace driver {

enum class EntryKind { resign, move, nothing };

struct Entry {
  EntryKind kind = EntryKind::nothing;
  int from = 0;  // square 1..81, or DROP_BASE + kind for a drop
  int to = 0;
  int promote = 0;  // always 0 for a drop
};

// Parses one typed line.
Entry parse_entry(std::string_view line);

// The first index of the n-entry list that the move names, or -1. A drop
// matches whatever promote flag its entry holds.
int find_entry(const Entry& entry, const int* from, const int* to, const int* promote, int n);

// Prompts with ">" until a line names a legal move or resigns. Returns the
// source of the move, now at entry 0 of the lists; or 0 for resignation,
// also when input ends.
int read_move(Console& console, int* from, int* to, int* promote, int n);

}  // namespace driver
