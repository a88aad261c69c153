#include "driver/display.h"

#include <cstdio>

namespace driver {
namespace {

// Names by piece magnitude; 0 and the unused 13 show as blanks.
constexpr const char* sente_names[16] = {"  ", "FU", "KY", "KE", "GI", "KI", "KA", "HI",
                                         "OU", "TO", "NY", "NK", "NG", "  ", "UM", "RY"};
constexpr const char* gote_names[16] = {"  ", "fu", "ky", "ke", "gi", "ki", "ka", "hi",
                                        "ou", "to", "ny", "nk", "ng", "  ", "um", "ry"};

// Shift_JIS: the rank numerals one to nine, and the hand markers.
constexpr const char* rank_labels[9] = {"\x88\xEA", "\x93\xF1", "\x8E\x4F", "\x8E\x6C", "\x8C\xDC",
                                        "\x98\x5A", "\x8E\xB5", "\x94\xAA", "\x8B\xE3"};
constexpr const char* sente_marker = "\x81\xA3";
constexpr const char* gote_marker = "\x81\xA4";
constexpr const char* file_numbers =
    "     \x82\x58  \x82\x57  \x82\x56  \x82\x55  \x82\x54  \x82\x53  \x82\x52  \x82\x51  \x82\x50 \n";
constexpr const char* separator = " +---+---+---+---+---+---+---+---+---+    ";

constexpr int SHOWN_BYTES = 38;   // 19 lines of one two-byte entry
constexpr int COMPACT_FROM = 18;  // pieces in hand from which the column counts instead of repeating

// Appends to the column without ever writing past the shown bytes.
struct ColumnWriter {
  HandColumn& column;
  int length = 0;
  void append(const char* text, int count) {
    for (int i = 0; i < count && length < SHOWN_BYTES; ++i) column[length++] = text[i];
  }
};

const char* square_name(int code) {
  if (code >= 0) return code < 16 ? sente_names[code] : "  ";
  return -code < 16 ? gote_names[-code] : "  ";
}

}  // namespace

HandColumn hand_column(const Position& position, int side) {
  HandColumn column;
  column.fill(' ');
  const int hand = side == SENTE ? SENTE_HAND : GOTE_HAND;
  const char* const* names = side == SENTE ? sente_names : gote_names;
  ColumnWriter writer{column};
  writer.append(side == SENTE ? sente_marker : gote_marker, 2);

  int total = 0;
  for (int kind = 1; kind <= 7; ++kind) total += position[hand + kind];
  for (int kind = HI; kind >= FU; --kind) {
    const int count = position[hand + kind];
    if (total < COMPACT_FROM || count <= 2) {
      for (int i = 0; i < count; ++i) writer.append(names[kind], 2);
    } else {
      writer.append(names[kind], 2);
      char digits[8];
      const int length = std::snprintf(digits, sizeof digits, "%2d", count);
      writer.append(digits, length);
    }
  }
  return column;
}

std::string format_position(const Position& position) {
  const HandColumn sente = hand_column(position, SENTE);
  const HandColumn gote = hand_column(position, GOTE);
  std::string out;
  out.reserve(1024);
  out += "\n";
  out += file_numbers;

  // Line L of the 19 column-carrying lines shows sente's entry L and gote's entry 18 - L.
  auto separator_line = [&](int line) {
    out.append(&gote[36 - 2 * line], 2);
    out += separator;
    out.append(&sente[2 * line], 2);
    out += '\n';
  };
  separator_line(0);
  for (int rank = 1; rank <= 9; ++rank) {
    const int line = 2 * rank - 1;
    out.append(&gote[36 - 2 * line], 2);
    out += ' ';
    for (int file = 9; file >= 1; --file) {
      out += "| ";
      out += square_name(position[file + 9 * (rank - 1)]);
    }
    out += "| ";
    out += rank_labels[rank - 1];
    out += ' ';
    out.append(&sente[2 * line], 2);
    out += '\n';
    separator_line(line + 1);
  }
  return out;
}

}  // namespace driver
