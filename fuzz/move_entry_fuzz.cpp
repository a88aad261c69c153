// The console game's move entry: any bytes typed at the prompt, matched
// against the legal list of a position reached by seeded play.
//
// Input: one byte for the number of plies, one byte per ply choosing a legal
// move, then the typed text (any bytes, any line lengths).
#include <cstdio>
#include <string>

#include "driver/console.h"
#include "driver/move_entry.h"
#include "fuzz_support.h"

namespace {

// The console text that names a legal move: destination, then source.
std::string typed(int from, int to, int promote) {
  static constexpr const char* drop_letters[8] = {"", "FU", "KY", "KE", "GI", "KI", "KA", "HI"};
  std::string text;
  text += static_cast<char>('1' + (to - 1) % 9);
  text += static_cast<char>('1' + (to - 1) / 9);
  if (from > DROP_BASE) return text + drop_letters[from - DROP_BASE];
  text += static_cast<char>('1' + (from - 1) % 9);
  text += static_cast<char>('1' + (from - 1) / 9);
  if (promote != 0) text += 'N';
  return text;
}

std::FILE* null_output() {
  static std::FILE* out = std::fopen("/dev/null", "w");
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Bytes bytes{data, size};
  fuzz::Game game;
  game.play_bytes(bytes, bytes.byte());
  const LegalMoves& legal = game.legal;
  fuzz::check_list(legal);
  if (legal.count == 0) return 0;

  // Every legal move, typed as a player would type it, names its own entry.
  for (int i = 0; i < legal.count; ++i) {
    const driver::Entry entry = driver::parse_entry(typed(legal.from[i], legal.to[i], legal.promote[i]));
    fuzz::check(driver::find_entry(entry, legal.from, legal.to, legal.promote, legal.count) == i,
                "a typed legal move finds its entry");
  }

  const std::string_view text = bytes.rest();
  // Each line alone: a match is exactly the move the line names.
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    const driver::Entry entry = driver::parse_entry(line);
    if (entry.kind == driver::EntryKind::move)
      fuzz::check(entry.to >= 1 && entry.to <= 81 && fuzz::in_move_encoding(entry.from, entry.to, entry.promote),
                  "a parsed entry is a Move in the encoding");
    const int index = driver::find_entry(entry, legal.from, legal.to, legal.promote, legal.count);
    if (index >= 0) {
      fuzz::check(entry.kind == driver::EntryKind::move, "only a move matches");
      fuzz::check(legal.from[index] == entry.from && legal.to[index] == entry.to, "the match is the move typed");
      fuzz::check(entry.from > DROP_BASE || legal.promote[index] == entry.promote, "the promotion typed");
    }
    start = end + 1;
  }

  // The whole text through the console: read_move returns a legal move at
  // entry 0 or a resignation, and leaves the other entries alone.
  LegalMoves lists = legal;
  std::string input(text);
  std::FILE* in = fmemopen(input.empty() ? nullptr : input.data(), input.size(), "r");
  if (in == nullptr) return 0;
  driver::Console console(in, null_output(), driver::Encoding::shift_jis);
  const int source = driver::read_move(console, lists.from, lists.to, lists.promote, lists.count);
  std::fclose(in);
  if (source != 0) {
    fuzz::check(source == lists.from[0], "read_move returns the source of entry 0");
    bool found = false;
    for (int i = 0; i < legal.count && !found; ++i)
      found = legal.from[i] == lists.from[0] && legal.to[i] == lists.to[0] &&
              (lists.from[0] > DROP_BASE ? lists.promote[0] == 0 : legal.promote[i] == lists.promote[0]);
    fuzz::check(found, "read_move's move is in the legal list");
  }
  for (int i = 1; i < legal.count; ++i)
    fuzz::check(lists.from[i] == legal.from[i] && lists.to[i] == legal.to[i] && lists.promote[i] == legal.promote[i],
                "read_move writes only entry 0");
  return 0;
}
