// SFEN and USI move text: anything that parses formats back to text that
// parses to the same thing. A parsed position's legal moves, written as USI
// text, are found again in its list.
//
// Input: the first line is tried as an SFEN, the rest as move texts, one a line.
#include <cstring>
#include <string_view>

#include "fuzz_support.h"
#include "rules/notation.h"

namespace {

// Compares the parsed position with a second parse of its own formatted text, not with the input,
// so an input spelled differently from the formatter's output still passes.
void check_sfen_round_trip(std::string_view text) {
  Position position;
  std::memset(position, 0x55, sizeof position);  // nothing may be written on an error
  Position untouched;
  std::memcpy(untouched, position, sizeof position);
  // No successful parse can leave -7 here, since side must be 0 or 1 and the move number at least
  // 1, so any write on an error shows.
  int side = -7, move_number = -7;
  const ParseStatus status = parse_sfen(text, position, side, move_number);
  if (status != PARSE_OK) {
    fuzz::check(std::memcmp(position, untouched, sizeof position) == 0 && side == -7 && move_number == -7,
                "a rejected SFEN writes nothing");
    fuzz::check(parse_status_text(status) != nullptr, "every status has a text");
    return;
  }
  fuzz::check(side == SENTE || side == GOTE, "side is 0 or 1");
  fuzz::check(move_number >= 1, "move number is positive");
  // The round trip below compares whole arrays with memcmp, so a stray value in an unused byte
  // would count as a difference.
  fuzz::check(position[0] == 0 && position[SENTE_HAND] == 0 && position[GOTE_HAND] == 0, "unused bytes are 0");
  // A king square of 0 passes, as a position may lack a king; otherwise the board must agree, with
  // OU for SENTE and -OU for GOTE.
  for (int k : {SENTE_KING, GOTE_KING}) {
    const int square = position[k];
    fuzz::check(square >= 0 && square <= 81, "king square in range");
    if (square != 0) fuzz::check(position[square] == (k == SENTE_KING ? OU : -OU), "king square holds the king");
  }

  char sfen[SFEN_MAX];
  const int length = format_sfen(position, side, move_number, sfen);
  fuzz::check(length > 0 && length < SFEN_MAX && sfen[length] == 0 &&
                  std::strlen(sfen) == static_cast<std::size_t>(length),
              "format_sfen writes a terminated text within SFEN_MAX");
  Position again;
  int side_again = 0, number_again = 0;
  fuzz::check(parse_sfen(std::string_view(sfen, length), again, side_again, number_again) == PARSE_OK,
              "a formatted SFEN parses");
  fuzz::check(std::memcmp(position, again, sizeof position) == 0 && side == side_again &&
                  move_number == number_again,
              "SFEN round trip keeps the position");
  char twice[SFEN_MAX];
  fuzz::check(format_sfen(again, side_again, number_again, twice) == length && std::strcmp(sfen, twice) == 0,
              "SFEN formats the same twice");

  // The legal moves of the parsed position (a game that starts there).
  std::memcpy(start_position, position, sizeof position);
  // The parity of the ply gives the side to move, so the game starts at ply 0 for SENTE and 1 for
  // GOTE. The list is generated at that same ply, with no recorded moves before it and an all-zero
  // record.
  start_ply = side;
  LegalMoves legal;
  std::uint8_t record[GAME_RECORD_SIZE] = {};
  legal.count = gen_legal_moves(record, position, legal.from, legal.to, legal.promote, side);
  fuzz::check(std::memcmp(position, again, sizeof position) == 0, "gen_legal_moves leaves the position");
  fuzz::check_list(legal);
  // Demanding index i, not just some match, also proves that no two entries of the list share a
  // text.
  for (int i = 0; i < legal.count; ++i) {
    char move[USI_MOVE_MAX];
    const int n = format_usi_move(legal.from[i], legal.to[i], legal.promote[i], move);
    ParseStatus found_status = PARSE_OK;
    const int found = find_usi_move(std::string_view(move, n), legal.from, legal.to, legal.promote, legal.count,
                                    found_status);
    fuzz::check(found == i, "a legal move's USI text finds its entry");
  }
}

void check_move_round_trip(std::string_view text) {
  int from = -7, to = -7, promote = -7;
  if (parse_usi_move(text, from, to, promote) != PARSE_OK) {
    fuzz::check(from == -7 && to == -7 && promote == -7, "a rejected move writes nothing");
    return;
  }
  fuzz::check(fuzz::in_move_encoding(from, to, promote), "a parsed move is in the Move encoding");
  char move[USI_MOVE_MAX];
  const int n = format_usi_move(from, to, promote, move);
  // The shortest texts have four characters, as in 7g7f or the drop P*5e; a promotion adds a plus
  // sign.
  fuzz::check(n >= 4 && n < USI_MOVE_MAX && move[n] == 0, "format_usi_move fits USI_MOVE_MAX");
  int f = 0, t = 0, p = 0;
  fuzz::check(parse_usi_move(std::string_view(move, n), f, t, p) == PARSE_OK && f == from && t == to &&
                  p == promote,
              "USI move round trip");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::size_t first_end = text.find('\n');
  check_sfen_round_trip(text.substr(0, first_end));
  // The first line is tried as a move too, so an input of one line reaches both parsers.
  check_move_round_trip(text.substr(0, first_end));
  // Without this return, npos + 1 would wrap to 0 and the first line would be checked again as
  // part of the rest.
  if (first_end == std::string_view::npos) return 0;
  std::string_view rest = text.substr(first_end + 1);
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    check_move_round_trip(rest.substr(0, end));
    // The last line may lack a newline. Going on would remove npos + 1 = 0 characters and repeat
    // that line forever.
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return 0;
}
