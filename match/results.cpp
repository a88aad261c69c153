/*
 * Writes a finished game as one line of JSON and reads such lines back to learn which game numbers
 * already have a result. to_json builds the line from escaped strings and small arrays.
 * read_finished parses each line with a reader that understands little more than to_json writes,
 * and turns result and winner into points. Lines it cannot use are skipped, so one broken line
 * does not spoil the rest.
 */
#include "match/results.h"

#include <cstdio>
#include <fstream>
#include <optional>

namespace match {

// Counts in half points so that a draw stays a whole number: 2 for a win of A, 1 for a draw, 0 for
// a loss and -1 when no result can be told.
int GameResult::a_half_points() const {
  if (result == "1/2-1/2") return 1;
  if (winner == "A") return 2;
  if (winner == "B") return 0;
  return -1;
}

std::string json_string(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    // Without the cast, bytes from 0x80 up could be negative and be taken for control characters;
    // as it is, UTF-8 text passes through unchanged.
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", u);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

namespace {

// `write` must return finished JSON for one item; no items give "[]".
template <typename T, typename F>
std::string json_array(const std::vector<T>& items, F write) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += ',';
    out += write(items[i]);
  }
  return out + "]";
}

// Just enough of a JSON reader for our own lines: the top-level members of
// one object, strings and numbers kept as text, anything nested skipped.
class FlatObject {
 public:
  // Keeps a reference, so the text must outlive the reader.
  explicit FlatObject(const std::string& text) : s_(text) {}

  // Returns true only if the object is closed and nothing but space follows, which rejects a line
  // cut off in the middle. Members read before a failure stay in the map, and a repeated key keeps
  // its last value.
  bool parse(std::map<std::string, std::optional<std::string>>& members) {
    skip_space();
    if (!eat('{')) return false;
    skip_space();
    if (eat('}')) return at_end();
    for (;;) {
      std::string key;
      skip_space();
      if (!string(key)) return false;
      skip_space();
      if (!eat(':')) return false;
      skip_space();
      std::optional<std::string> value;
      if (!this->value(value)) return false;
      members[key] = value;
      skip_space();
      if (eat(',')) continue;
      if (eat('}')) return at_end();
      return false;
    }
  }

 private:
  bool at_end() {
    skip_space();
    return i_ == s_.size();
  }
  void skip_space() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\r' || s_[i_] == '\n')) ++i_;
  }
  // Moves on only when the character matches, so a caller can try one character after another.
  bool eat(char c) {
    if (i_ < s_.size() && s_[i_] == c) {
      ++i_;
      return true;
    }
    return false;
  }
  bool string(std::string& out) {
    if (!eat('"')) return false;
    while (i_ < s_.size()) {
      const char c = s_[i_++];
      if (c == '"') return true;
      if (c == '\\') {
        if (i_ >= s_.size()) return false;
        const char e = s_[i_++];
        if (e == 'u') {
          if (i_ + 4 > s_.size()) return false;
          // Seven bits are enough for what json_string writes, which uses this form only below
          // 0x20. stoi throws when the text does not start with a hex digit; read_finished catches
          // that.
          out += static_cast<char>(std::stoi(s_.substr(i_, 4), nullptr, 16) & 0x7f);
          i_ += 4;
        } else {
          out += e == 'n' ? '\n' : e == 't' ? '\t' : e;
        }
      } else {
        out += c;
      }
    }
    return false;
  }
  // Strings and scalars as text (null as nothing); arrays and objects skipped.
  bool value(std::optional<std::string>& out) {
    if (i_ >= s_.size()) return false;
    const char c = s_[i_];
    if (c == '"') {
      std::string text;
      if (!string(text)) return false;
      out = text;
      return true;
    }
    if (c == '[' || c == '{') {
      // One counter serves both kinds of bracket. Strings inside are read as strings, so a bracket
      // within quotes does not change the depth. `out` is left empty, as for null.
      int depth = 0;
      while (i_ < s_.size()) {
        const char d = s_[i_];
        if (d == '"') {
          std::string ignored;
          if (!string(ignored)) return false;
          continue;
        }
        ++i_;
        if (d == '[' || d == '{') ++depth;
        if (d == ']' || d == '}') {
          if (--depth == 0) return true;
        }
      }
      return false;
    }
    const std::size_t start = i_;
    while (i_ < s_.size() && s_[i_] != ',' && s_[i_] != '}' && s_[i_] != ' ') ++i_;
    const std::string word = s_.substr(start, i_ - start);
    // Nothing between the colon and the next separator is an error, not an empty value.
    if (word.empty()) return false;
    if (word != "null") out = word;
    return true;
  }

  const std::string& s_;
  std::size_t i_ = 0;
};

}  // namespace

std::string to_json(const GameResult& g) {
  const auto quote = [](const std::string& s) { return json_string(s); };
  const auto number = [](long long n) { return std::to_string(n); };
  // A move without a score is written as null, so it still takes up its place in the array.
  const auto score = [](const std::string& s) { return s.empty() ? std::string("null") : json_string(s); };
  std::string out = "{\"game\":" + std::to_string(g.game);
  out += ",\"opening\":" + std::to_string(g.opening);
  out += ",\"openingMoves\":" + quote(g.opening_text);
  out += ",\"sente\":" + quote(g.sente) + ",\"gote\":" + quote(g.gote);
  out += std::string(",\"senteIs\":\"") + (g.a_is_sente ? "A" : "B") + "\"";
  out += ",\"result\":" + quote(g.result);
  out += ",\"winner\":" + (g.winner.empty() ? std::string("null") : quote(g.winner));
  out += ",\"reason\":" + quote(g.reason) + ",\"detail\":" + quote(g.detail);
  out += ",\"plies\":" + std::to_string(g.moves.size());
  out += ",\"openingPlies\":" + std::to_string(g.opening_plies);
  out += ",\"startSfen\":" + quote(g.start_sfen);
  out += ",\"moves\":" + json_array(g.moves, quote);
  out += ",\"times\":" + json_array(g.times, number);
  out += ",\"moveScores\":" + json_array(g.scores, score);
  return out + "}";
}

std::map<int, int> read_finished(const std::string& path) {
  std::map<int, int> finished;
  // A file that cannot be opened yields no lines, so the result is an empty map.
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    std::map<std::string, std::optional<std::string>> members;
    try {
      if (!FlatObject(line).parse(members)) continue;
    } catch (...) {
      continue;  // a bad escape
    }
    const auto game = members.find("game");
    const auto result = members.find("result");
    // Both members must be present with a value; null and nested values count as missing.
    if (game == members.end() || !game->second || result == members.end() || !result->second) continue;
    GameResult g;
    g.result = *result->second;
    const auto winner = members.find("winner");
    if (winner != members.end() && winner->second) g.winner = *winner->second;
    const int points = g.a_half_points();
    int number = 0;
    try {
      number = std::stoi(*game->second);
    } catch (...) {
      continue;
    }
    // {"game":7,"result":"1/2-1/2","winner":null} stores 1 under 7. Games without a result are
    // left out, and a later line for the same number replaces the earlier one.
    if (points >= 0 && number > 0) finished[number] = points;
  }
  return finished;
}

}  // namespace match
