/*
 * Converts training positions to and from fixed 64-byte records and opens the files that hold
 * them. Packing and unpacking walk the same bit stream in the same order (squares, sente's hand,
 * gote's hand, side), then use fixed byte offsets for the rest, so a change to one side needs the
 * same change to the other. Appending and reading both build the expected header and compare it
 * byte for byte with the file's before they touch a record.
 */
#include "tune/training_data.h"

#include <cstring>
#include <filesystem>
#include <system_error>

#include "tune/records.h"

namespace tune {

namespace {

constexpr char DATA_MAGIC[8] = {'T', 'V', 'K', 'D', 'A', 'T', 'A', '1'};
// A hand holds at most the game's pieces of a kind; FU takes 5 bits, the others 3.
constexpr int hand_most[8] = {0, 18, 4, 4, 4, 4, 2, 2};
// The widths must hold the counts of hand_most: 5 bits reach 31 for 18 FU, 3 bits reach 7 for at
// most 4 of the others.
constexpr int hand_bits(int kind) { return kind == FU ? 5 : 3; }

// Writes lowest bit first and only ever sets bits, so the buffer must start zeroed. A value may
// straddle bytes: 17 in 5 bits at bit 5 sets bit 5 of byte 0 and bit 1 of byte 1.
struct BitWriter {
  std::uint8_t* out;
  int at = 0;
  void put(unsigned value, int bits) {
    for (int i = 0; i < bits; ++i, ++at)
      if ((value >> i) & 1) out[at >> 3] = static_cast<std::uint8_t>(out[at >> 3] | 1 << (at & 7));
  }
};

struct BitReader {
  const std::uint8_t* in;
  int at = 0;
  unsigned get(int bits) {
    unsigned value = 0;
    for (int i = 0; i < bits; ++i, ++at) value |= static_cast<unsigned>((in[at >> 3] >> (at & 7)) & 1) << i;
    return value;
  }
};

bool is_piece(int kind) { return kind >= FU && kind <= RY && kind != 13; }

void header(std::uint8_t (&out)[DATA_HEADER_BYTES]) {
  std::memset(out, 0, sizeof out);
  std::memcpy(out, DATA_MAGIC, 8);
  // The record size is part of the compared header, so a file with records of another size is
  // refused.
  const std::uint32_t size = RECORD_BYTES;
  std::memcpy(out + 8, &size, 4);
}

}  // namespace

// On false, `out` may be partly filled and must not be written.
bool pack_position(const TrainingPosition& p, std::uint8_t (&out)[RECORD_BYTES]) {
  std::memset(out, 0, sizeof out);
  BitWriter w{out};
  for (int s = 1; s <= 81; ++s) {
    const int code = p.position[s];
    const int kind = code < 0 ? -code : code;
    if (code != 0 && !is_piece(kind)) return false;
    w.put(static_cast<unsigned>(code >= 0 ? code : 16 + kind), 5);
  }
  // The stream takes 81 * 5 + 2 * 23 + 1 = 452 bits, which end inside byte 56, just before the
  // score at byte 57.
  for (const int base : {SENTE_HAND, GOTE_HAND})
    for (int k = FU; k <= HI; ++k) {
      const int n = p.position[base + k];
      if (n < 0 || n > hand_most[k]) return false;
      w.put(static_cast<unsigned>(n), hand_bits(k));
    }
  w.put(static_cast<unsigned>(p.side & 1), 1);
  // Checked before the casts below, which would wrap: a score of 40000 would come back as -25536.
  if (p.score < -32768 || p.score > 32767 || p.result < -1 || p.result > 1 || p.ply < 0 || p.ply > 65535)
    return false;
  // Drops follow the squares, as 82 to 88, so that `from` fits 7 bits. A drop of kind 1 on square
  // 55 gives 82 | 55 << 7 = 7122.
  const int from = p.move.from > DROP_BASE ? 81 + p.move.from - DROP_BASE : p.move.from;
  if (from < 0 || from > 88 || p.move.to < 0 || p.move.to > 81) return false;
  const auto score = static_cast<std::uint16_t>(static_cast<std::int16_t>(p.score));
  const auto move = static_cast<std::uint16_t>(from | p.move.to << 7 | (p.move.promote ? 1 : 0) << 14);
  const auto ply = static_cast<std::uint16_t>(p.ply);
  std::memcpy(out + 57, &score, 2);
  std::memcpy(out + 59, &move, 2);
  out[61] = static_cast<std::uint8_t>(static_cast<std::int8_t>(p.result));
  std::memcpy(out + 62, &ply, 2);
  return true;
}

// On false, `p` may already hold part of the record.
bool unpack_position(const std::uint8_t (&in)[RECORD_BYTES], TrainingPosition& p) {
  p = TrainingPosition{};
  BitReader r{in};
  for (int s = 1; s <= 81; ++s) {
    const int v = static_cast<int>(r.get(5));
    const int kind = v & 15;
    // Also refuses 16, a gote piece of kind 0.
    if (v != 0 && !is_piece(kind)) return false;
    p.position[s] = static_cast<std::int8_t>(v < 16 ? v : -kind);
    // The kings' squares are not stored; they are rebuilt from the board here.
    if (v == OU) p.position[SENTE_KING] = static_cast<std::int8_t>(s);
    if (v == 16 + OU) p.position[GOTE_KING] = static_cast<std::int8_t>(s);
  }
  for (const int base : {SENTE_HAND, GOTE_HAND})
    for (int k = FU; k <= HI; ++k) {
      const int n = static_cast<int>(r.get(hand_bits(k)));
      if (n > hand_most[k]) return false;
      p.position[base + k] = static_cast<std::int8_t>(n);
    }
  p.side = static_cast<int>(r.get(1));
  std::uint16_t score, move, ply;
  std::memcpy(&score, in + 57, 2);
  std::memcpy(&move, in + 59, 2);
  std::memcpy(&ply, in + 62, 2);
  p.score = static_cast<std::int16_t>(score);
  const int from = move & 127;
  p.move.from = from > 81 ? DROP_BASE + from - 81 : from;
  p.move.to = (move >> 7) & 127;
  p.move.promote = (move >> 14) & 1;
  p.result = static_cast<std::int8_t>(in[61]);
  p.ply = ply;
  return from <= 88 && p.move.to <= 81 && p.result >= -1 && p.result <= 1;
}

std::FILE* open_for_append(const std::string& path, std::int64_t& records, std::string& error) {
  std::error_code ec;
  const bool exists = std::filesystem::exists(path, ec);
  std::uintmax_t size = exists ? std::filesystem::file_size(path, ec) : 0;
  // Covers both calls above; a file that merely does not exist sets no error and counts as size 0.
  if (ec) {
    error = "cannot read " + path + ": " + ec.message();
    return nullptr;
  }
  std::uint8_t expected[DATA_HEADER_BYTES];
  header(expected);
  if (size > 0) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    std::uint8_t found[DATA_HEADER_BYTES] = {};
    const bool read = f != nullptr && std::fread(found, 1, sizeof found, f) == sizeof found;
    if (f != nullptr) std::fclose(f);
    // A nonempty file shorter than the header stops here too, so the subtraction below cannot
    // wrap.
    if (!read || std::memcmp(found, expected, sizeof found) != 0) {
      error = path + " is not a file of training positions (its header differs); not appending to it";
      return nullptr;
    }
    // A record cut off by a stop mid-write goes; the whole ones stay.
    const std::uintmax_t whole = (size - DATA_HEADER_BYTES) / RECORD_BYTES;
    // With 200 bytes, (200 - 16) / 64 gives 2 whole records, and the file is cut to 144. Without
    // the cut, appended records would start off the 64-byte grid.
    if (DATA_HEADER_BYTES + whole * RECORD_BYTES != size) {
      std::filesystem::resize_file(path, DATA_HEADER_BYTES + whole * RECORD_BYTES, ec);
      if (ec) {
        error = "cannot cut the unfinished record off " + path + ": " + ec.message();
        return nullptr;
      }
    }
    records = static_cast<std::int64_t>(whole);
  } else {
    records = 0;
  }
  std::FILE* f = std::fopen(path.c_str(), "ab");
  if (f == nullptr) {
    error = "cannot open " + path + " for writing";
    return nullptr;
  }
  if (size == 0 && std::fwrite(expected, 1, sizeof expected, f) != sizeof expected) {
    std::fclose(f);
    error = "cannot write to " + path;
    return nullptr;
  }
  // The caller owns the open file and must close it.
  return f;
}

// Adds to `out` without clearing it, so after a failure it may hold the records read before the
// bad one.
bool read_positions(const std::string& path, std::vector<TrainingPosition>& out, bool& partial, std::string& error) {
  partial = false;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    error = "cannot open " + path;
    return false;
  }
  std::uint8_t found[DATA_HEADER_BYTES] = {}, expected[DATA_HEADER_BYTES];
  header(expected);
  const std::size_t got = std::fread(found, 1, sizeof found, f);
  if (got != sizeof found || std::memcmp(found, expected, sizeof found) != 0) {
    std::fclose(f);
    error = path + " is not a file of training positions (its header differs)";
    return false;
  }
  const bool read = read_records<RECORD_BYTES>(f, path, "record", true, partial, error,
                                               [&](const std::uint8_t (&record)[RECORD_BYTES]) {
                                                 TrainingPosition p;
                                                 if (!unpack_position(record, p)) return false;
                                                 out.push_back(p);
                                                 return true;
                                               });
  std::fclose(f);
  return read;
}

}  // namespace tune
