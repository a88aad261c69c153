/*
 * Converts positions and Moves to and from SFEN and USI text. parse_sfen splits its input into
 * fields, builds the board and then the hands in a zeroed scratch position, and copies the result
 * to the caller only after the last check has passed. One PieceCounts runs through both steps, so
 * the piece limits cover board and hands together. The formatting functions go the other way and
 * write straight into the caller's buffer without checking its size. find_usi_move first reads the
 * text as a Move and then searches the caller's list for it, which is how bad syntax and an
 * illegal move get different statuses.
 */
#include "rules/notation.h"

#include <cstdint>
#include <cstring>

#include "rules/attack.h"

namespace {

// Pieces of each kind in the whole game, by kind 1..8 (the king per side).
constexpr int piece_limit[9] = {0, 18, 4, 4, 4, 4, 2, 2, 1};
// SFEN letter of each magnitude 1..8 (sente's, upper case); promoted pieces are '+' and the base letter.
constexpr char kind_letter[9] = {'?', 'P', 'L', 'N', 'S', 'G', 'B', 'R', 'K'};
// Hands are written in this order.
constexpr int hand_order[7] = {HI, KA, KI, GI, KE, KY, FU};

// Keeps parse_board from building magnitudes 13 and 16, which have no piece code.
constexpr bool can_promote(int kind) { return kind != KI && kind != OU; }

// The kind 1..8 of an upper-case SFEN letter, or 0.
int kind_of_letter(char c) {
  for (int kind = 1; kind <= 8; ++kind)
    if (kind_letter[kind] == c) return kind;
  return 0;
}

bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
char to_upper(char c) { return is_lower(c) ? static_cast<char>(c - 'a' + 'A') : c; }
char to_lower(char c) { return is_upper(c) ? static_cast<char>(c - 'A' + 'a') : c; }
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Splits off the next whitespace-separated field of `text` (empty at the end).
std::string_view next_field(std::string_view& text) {
  std::size_t i = 0;
  while (i < text.size() && is_space(text[i])) ++i;
  std::size_t j = i;
  while (j < text.size() && !is_space(text[j])) ++j;
  // The separator after the field stays in `text`, and the next call skips it. Once the text is
  // used up, i and j both equal its size, so further calls keep returning an empty field and the
  // caller can ask for a fixed number of fields.
  const std::string_view field = text.substr(i, j - i);
  text.remove_prefix(j);
  return field;
}

// Pieces of each kind 1..8 seen so far, both sides together (kings per side apart).
struct PieceCounts {
  // Entry 8 stays 0 because kings are counted in `kings`.
  int by_kind[9] = {};
  int kings[2] = {};
  bool pawn_on_file[2][10] = {};  // an unpromoted pawn of the side on the file
};

// Expects a zeroed position, because digits only move past squares and never clear them. After an
// error the position is left partly filled.
ParseStatus parse_board(std::string_view board, Position& position, PieceCounts& counts) {
  int rank = 1;
  int file = 9;  // the next square to fill in this rank; 0 once the rank is full
  for (std::size_t i = 0; i < board.size(); ++i) {
    const char c = board[i];
    if (c == '/') {
      // A rank may end only when all nine files are filled, and a slash after rank 9 would start a
      // tenth.
      if (file != 0 || rank == 9) return PARSE_BAD_BOARD;
      ++rank;
      file = 9;
      continue;
    }
    if (c >= '1' && c <= '9') {
      // For "1r5b1", file goes from 9 to 8, the rook lands on file 8, 5 takes file from 7 to 2,
      // the bishop lands on file 2, and the last 1 brings file to 0.
      file -= c - '0';
      if (file < 0) return PARSE_BAD_BOARD;
      continue;
    }
    bool promoted = false;
    char letter = c;
    if (c == '+') {
      if (i + 1 == board.size()) return PARSE_BAD_BOARD;
      promoted = true;
      letter = board[++i];
    }
    const int kind = kind_of_letter(to_upper(letter));
    // file == 0 means the rank is already full; rejecting it here keeps the square computed below
    // inside the right rank.
    if (kind == 0 || file == 0 || (promoted && !can_promote(kind))) return PARSE_BAD_BOARD;
    const bool sente = is_upper(letter);
    if (!promoted) {
      // A pawn or lance on its last rank, or a knight on its last two, could never move.
      const int ranks_ahead = sente ? rank - 1 : 9 - rank;
      if (((kind == FU || kind == KY) && ranks_ahead < 1) || (kind == KE && ranks_ahead < 2))
        return PARSE_DEAD_PIECE;
    }
    if (kind == FU && !promoted) {
      // No move can put a second pawn of a side on a file (nifu).
      bool& pawn = counts.pawn_on_file[sente ? SENTE : GOTE][file];
      if (pawn) return PARSE_TWO_PAWNS;
      pawn = true;
    }
    const int square = file + 9 * (rank - 1);
    const int magnitude = promoted ? kind + PROMOTION_STEP : kind;
    // The base letter gives the kind and the sign gives the side, so "+p" is stored as -(1 + 8) =
    // -9.
    position[square] = static_cast<std::int8_t>(sente ? magnitude : -magnitude);
    if (kind == OU) {
      const int side = sente ? SENTE : GOTE;
      if (++counts.kings[side] > 1) return PARSE_TOO_MANY_PIECES;
      // Without a king of a side, its king byte keeps the 0 that means none.
      position[sente ? SENTE_KING : GOTE_KING] = static_cast<std::int8_t>(square);
    } else if (++counts.by_kind[kind] > piece_limit[kind]) {
      // Promoted pieces count under their base kind, so a "+P" uses up one of the 18 pawns.
      return PARSE_TOO_MANY_PIECES;
    }
    --file;
  }
  if (rank != 9 || file != 0) return PARSE_BAD_BOARD;
  return PARSE_OK;
}

// Adds to the counts parse_board left behind: with 18 pawns on the board, a single "P" in hand
// makes 19 and is refused.
ParseStatus parse_hands(std::string_view hands, Position& position, PieceCounts& counts) {
  if (hands == "-") return PARSE_OK;
  if (hands.empty()) return PARSE_BAD_HAND;
  bool seen[2][8] = {};
  std::size_t i = 0;
  while (i < hands.size()) {
    int count = 1;
    if (is_digit(hands[i])) {
      count = 0;
      int digits = 0;
      while (i < hands.size() && is_digit(hands[i])) {
        // Stopping at the third digit keeps count at 99 or less before the range check.
        if (++digits > 2) return PARSE_BAD_HAND;
        count = count * 10 + (hands[i] - '0');
        ++i;
      }
      // Refuses a zero count, more than 18 (the largest limit of any kind), and a number with no
      // letter after it.
      if (count < 1 || count > 18 || i == hands.size()) return PARSE_BAD_HAND;
    }
    const char letter = hands[i++];
    const int kind = kind_of_letter(to_upper(letter));
    if (kind == 0 || kind == OU) return PARSE_BAD_HAND;
    const int side = is_upper(letter) ? SENTE : GOTE;
    // One entry per kind and side: "2P3P" is more likely a typing slip than 5 pawns.
    if (seen[side][kind]) return PARSE_BAD_HAND;
    seen[side][kind] = true;
    counts.by_kind[kind] += count;
    position[(side == SENTE ? SENTE_HAND : GOTE_HAND) + kind] = static_cast<std::int8_t>(count);
  }
  // Limits are checked after the loop because both sides' hands draw on the same total, so an
  // earlier entry can't be judged alone.
  for (int kind = 1; kind <= 7; ++kind)
    if (counts.by_kind[kind] > piece_limit[kind]) return PARSE_TOO_MANY_PIECES;
  return PARSE_OK;
}

// A decimal number 1..2^31-1 without sign, or 0 when the text is not one.
int parse_positive(std::string_view text) {
  // 2147483647 has ten digits, so longer text is refused; ten digits always fit in 64 bits, and
  // the range check can then run after the loop without overflow.
  if (text.empty() || text.size() > 10) return 0;
  std::int64_t value = 0;
  for (const char c : text) {
    if (!is_digit(c)) return 0;
    value = value * 10 + (c - '0');
  }
  return value >= 1 && value <= 0x7fffffff ? static_cast<int>(value) : 0;
}

// Appends the decimal digits of a non-negative value.
int write_number(long long value, char* out) {
  char digits[24];
  int n = 0;
  // Digits come out lowest first (18 gives '8', '1') and are reversed below. The do-while makes 0
  // print as "0". No terminator is written, since callers go on appending.
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  for (int i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
  return n;
}

bool is_square(int square) { return square >= 1 && square <= 81; }

}  // namespace

const char* parse_status_text(ParseStatus status) {
  switch (status) {
    case PARSE_OK:
      return "ok";
    case PARSE_BAD_BOARD:
      return "bad board: need 9 ranks of 9 squares and known piece letters";
    case PARSE_BAD_SIDE:
      return "bad side to move: need b or w";
    case PARSE_BAD_HAND:
      return "bad pieces in hand";
    case PARSE_BAD_MOVE_NUMBER:
      return "bad move number: need a positive number and nothing after it";
    case PARSE_TOO_MANY_PIECES:
      return "more pieces of a kind than the game has";
    case PARSE_DEAD_PIECE:
      return "a pawn, lance or knight that could never move again";
    case PARSE_KING_EXPOSED:
      return "the side not to move is in check";
    case PARSE_TWO_PAWNS:
      return "two unpromoted pawns of one side on a file";
    case PARSE_BAD_MOVE:
      return "not a move in USI notation";
    case PARSE_ILLEGAL_MOVE:
      return "not a legal move";
  }
  // Reached only for a value outside the enumerators; without a default label, compilers can warn
  // when a new status lacks a case.
  return "unknown status";
}

ParseStatus parse_sfen(std::string_view text, Position& position, int& side, int& move_number) {
  // A scratch copy, zeroed for parse_board; it is what lets an error leave the caller's position
  // untouched.
  Position parsed = {};
  PieceCounts counts;
  const std::string_view board = next_field(text);
  const std::string_view side_field = next_field(text);
  const std::string_view hands = next_field(text);
  const std::string_view number = next_field(text);
  const std::string_view rest = next_field(text);

  // The order of these checks decides which status is reported when several fields are wrong: a
  // bad board hides a bad side.
  if (const ParseStatus status = parse_board(board, parsed, counts); status != PARSE_OK) return status;
  if (side_field != "b" && side_field != "w") return PARSE_BAD_SIDE;
  if (const ParseStatus status = parse_hands(hands, parsed, counts); status != PARSE_OK) return status;
  int parsed_number = 1;
  if (!number.empty()) {
    parsed_number = parse_positive(number);
    if (parsed_number == 0) return PARSE_BAD_MOVE_NUMBER;
  }
  if (!rest.empty()) return PARSE_BAD_MOVE_NUMBER;
  // The side that has just moved cannot have left its own king in check.
  if (side_field == "b" ? attacked_by_sente(parsed, parsed[GOTE_KING]) != 0
                        : attacked_by_gote(parsed, parsed[SENTE_KING]) != 0)
    return PARSE_KING_EXPOSED;

  std::memcpy(position, parsed, sizeof(Position));
  side = side_field == "b" ? SENTE : GOTE;
  move_number = parsed_number;
  return PARSE_OK;
}

int format_sfen(const Position& position, int side, int move_number, char* out) {
  int n = 0;
  for (int rank = 1; rank <= 9; ++rank) {
    if (rank > 1) out[n++] = '/';
    int empty = 0;
    for (int file = 9; file >= 1; --file) {
      const int code = position[file + 9 * (rank - 1)];
      if (code == 0) {
        ++empty;
        continue;
      }
      // Writes the pending run of empty squares before the piece that ends it. The run restarts
      // with each rank, so it never exceeds 9 and fits one digit.
      if (empty > 0) out[n++] = static_cast<char>('0' + empty);
      empty = 0;
      const int magnitude = code > 0 ? code : -code;
      const int kind = magnitude > PROMOTION_STEP ? magnitude - PROMOTION_STEP : magnitude;
      if (magnitude > PROMOTION_STEP) out[n++] = '+';
      // A kind outside the table prints '?' instead of reading past kind_letter.
      const char letter = kind >= 1 && kind <= 8 ? kind_letter[kind] : '?';
      out[n++] = code > 0 ? letter : to_lower(letter);
    }
    if (empty > 0) out[n++] = static_cast<char>('0' + empty);
  }
  out[n++] = ' ';
  out[n++] = side == SENTE ? 'b' : 'w';
  out[n++] = ' ';
  const int hands_start = n;
  for (const int hand : {SENTE_HAND, GOTE_HAND}) {
    for (const int kind : hand_order) {
      const int count = position[hand + kind];
      if (count <= 0) continue;
      // A single piece is written without its count: "P", but "2P".
      if (count > 1) n += write_number(count, out + n);
      out[n++] = hand == SENTE_HAND ? kind_letter[kind] : to_lower(kind_letter[kind]);
    }
  }
  // Nothing written since hands_start means both hands are empty, which SFEN marks with one dash.
  if (n == hands_start) out[n++] = '-';
  out[n++] = ' ';
  if (move_number < 0) {
    out[n++] = '-';
    // Widened before negating, because the smallest int has no positive counterpart in int.
    n += write_number(-static_cast<long long>(move_number), out + n);
  } else {
    n += write_number(move_number, out + n);
  }
  out[n] = 0;
  return n;
}

ParseStatus parse_usi_move(std::string_view text, int& from, int& to, int& promote) {
  // Reads two characters from i, so text.size() must be checked first. "7g" gives 7 + 9 * 6 = 61;
  // 0 stands for no square.
  auto square_at = [&text](std::size_t i) {
    const char file = text[i];
    const char rank = text[i + 1];
    if (file < '1' || file > '9' || rank < 'a' || rank > 'i') return 0;
    return (file - '0') + 9 * (rank - 'a');
  };
  if (text.size() == 4 && text[1] == '*') {
    // The letter is not converted to upper case, so "p*5e" is refused. "P*5e" gives from 101 and
    // to 5 + 9 * 4 = 41.
    const int kind = kind_of_letter(text[0]);
    const int square = square_at(2);
    if (kind == 0 || kind == OU || square == 0) return PARSE_BAD_MOVE;
    from = DROP_BASE + kind;
    to = square;
    promote = 0;
    return PARSE_OK;
  }
  if (text.size() != 4 && !(text.size() == 5 && text[4] == '+')) return PARSE_BAD_MOVE;
  const int source = square_at(0);
  const int destination = square_at(2);
  if (source == 0 || destination == 0) return PARSE_BAD_MOVE;
  from = source;
  to = destination;
  promote = text.size() == 5 ? 1 : 0;
  return PARSE_OK;
}

int format_usi_move(int from, int to, int promote, char* out) {
  auto write_square = [out](int square, int at) {
    // Inverse of file + 9 * (rank - 1): for 61, 60 % 9 = 6 gives '7' and 60 / 9 = 6 gives 'g'.
    out[at] = static_cast<char>('1' + (square - 1) % 9);
    out[at + 1] = static_cast<char>('a' + (square - 1) / 9);
  };
  int n = 0;
  if (from > DROP_BASE && from < DROP_BASE + OU && is_square(to)) {
    out[0] = kind_letter[from - DROP_BASE];
    out[1] = '*';
    write_square(to, 2);
    n = 4;
  } else if (is_square(from) && is_square(to)) {
    write_square(from, 0);
    write_square(to, 2);
    n = 4;
    if (promote != 0) out[n++] = '+';
  } else {
    // Not a Move at all; USI's null move keeps the output well-formed.
    std::memcpy(out, "0000", 4);
    n = 4;
  }
  out[n] = 0;
  return n;
}

int find_usi_move(std::string_view text, const int* from, const int* to, const int* promote, int n,
                  ParseStatus& status) {
  int wanted_from = 0;
  int wanted_to = 0;
  int wanted_promote = 0;
  status = parse_usi_move(text, wanted_from, wanted_to, wanted_promote);
  if (status != PARSE_OK) return -1;
  for (int i = 0; i < n; ++i) {
    // A drop's promote entry is ignored and any other nonzero value becomes 1, to match what
    // parse_usi_move produces.
    const int listed_promote = from[i] > DROP_BASE ? 0 : (promote[i] != 0 ? 1 : 0);
    // promote must match too, since "8h2b" and "8h2b+" can both be in the list. status is still
    // PARSE_OK here.
    if (from[i] == wanted_from && to[i] == wanted_to && listed_promote == wanted_promote) return i;
  }
  status = PARSE_ILLEGAL_MOVE;
  return -1;
}
