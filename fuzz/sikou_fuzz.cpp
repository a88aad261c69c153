// The engine library's move choice: arbitrary record bytes and ply values.
//
// Input: four bytes of ply (any int; values 0..2999 are the useful ones, so
// the low bits of the first byte pick a style), then the record bytes. The
// record is handed in a buffer of exactly the size the contract promises
// (2 * ply bytes and the terminator), so a read past it is an AddressSanitizer
// error. A record that replays as a legal game gets a legal move or a
// resignation from a tiny search; any other record gets a resignation, from
// sikou_think and from the library's sikou() alike.
#include <cstring>
#include <vector>

#include "engine/engine.h"
#include "fuzz_support.h"
#include "sikou/sikou.h"
#include "sikou/sikou_core.h"

namespace {

// Replays the record as the game would; true when every ply is legal. Leaves
// the final position's legal list in `legal`.
bool replays(int ply, const std::uint8_t* record, LegalMoves& legal) {
  std::memcpy(start_position, initial_position, sizeof(Position));
  start_ply = 0;
  Position position;
  std::memcpy(position, initial_position, sizeof position);
  for (int p = 0;; ++p) {
    legal.count = gen_legal_moves(record, position, legal.from, legal.to, legal.promote, p);
    if (p == ply) return true;
    int from = 0, to = 0, promote = 0;
    decode_ply(record, p, from, to, promote);
    bool found = false;
    for (int i = 0; i < legal.count && !found; ++i)
      found = legal.from[i] == from && legal.to[i] == to && legal.promote[i] == promote;
    if (!found) return false;
    apply_move(position, from, to, p & 1, promote);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Bytes bytes{data, size};
  const std::uint8_t style = bytes.byte();
  std::int32_t ply = bytes.int32();
  // Mostly plies the record can hold (as many as its bytes give), sometimes anything at all.
  if ((style & 3) != 0) ply = static_cast<std::int32_t>(static_cast<std::uint32_t>(ply) % MAX_PLIES);
  const std::string_view rest = bytes.rest();

  const bool holds = ply >= 0 && ply < MAX_PLIES;
  // Exactly 2 * ply + 1 bytes; the terminator is whatever the input gives, or 0.
  std::vector<std::uint8_t> record(holds ? 2 * static_cast<std::size_t>(ply) + 1 : 1, 0);
  std::memcpy(record.data(), rest.data(), std::min(rest.size(), record.size()));
  if ((style & 4) == 0) record.back() = 0;

  LegalMoves legal;
  const bool legal_game = holds && replays(ply, record.data(), legal);

  engine::Limits limits;
  limits.depth = 1;
  limits.nodes = 500;
  int from = -1, to = -1, promote = -1;
  const int result = engine::sikou_think(ply, record.data(), limits, from, to, promote);
  if (!legal_game) {
    fuzz::check(result == 0, "a record that is not a legal game gets a resignation");
    // The library itself, on a record that does not decode: it resigns before any search.
    int state = 0, f = -1, t = -1, p = -1;
    fuzz::check(sikou(ply, record.data(), &state, &f, &t, &p) == 0, "sikou() resigns on a bad record");
    fuzz::check(f == -1 && t == -1 && p == -1 && state == 0, "a resignation writes no move");
    return 0;
  }
  if (result == 0) return 0;
  fuzz::check(result == 1, "sikou_think returns 0 or 1");
  bool found = false;
  for (int i = 0; i < legal.count && !found; ++i)
    found = legal.from[i] == from && legal.to[i] == to && legal.promote[i] == promote;
  fuzz::check(found, "the engine's move is legal");
  return 0;
}
