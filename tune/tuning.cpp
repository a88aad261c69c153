/*
 * Turns finished games into labelled positions and fits evaluation weights to them. Game lines are
 * parsed, replayed move by move and thinned to quiet positions, which can be written as text lines
 * and read back. Two fits use them: an integer coordinate descent that calls an evaluator on the
 * boards for each trial, and a gradient fit over the king tables that works on features gathered
 * beforehand by linear_set, so its epochs touch no board. Both compare sente's result with a
 * sigmoid of sente's evaluation, so the sign of a score and the scale k must agree from extraction
 * to fit. The text functions at the top read and replace the integers of a C++ initializer in
 * place.
 */
#include "tune/tuning.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "engine/attacks.h"
#include "engine/engine.h"
#include "engine/eval/eval.h"
#include "engine/game_state.h"
#include "engine/movegen.h"
#include "rules/notation.h"

namespace tune {

namespace {

// The span of the default_weights initializer: from its '{' to the matching '}'.
std::optional<std::pair<std::size_t, std::size_t>> initializer_span(std::string_view text,
                                                                    std::string_view variable) {
  // The first mention of the name counts, so no other brace may stand between it and the
  // initializer.
  const std::size_t name = text.find(variable);
  if (name == std::string_view::npos) return std::nullopt;
  const std::size_t open = text.find('{', name);
  if (open == std::string_view::npos) return std::nullopt;
  int depth = 0;
  for (std::size_t i = open; i < text.size(); ++i) {
    // Comments are stepped over whole, so that a brace inside one does not change the depth.
    if (text.compare(i, 2, "//") == 0) {
      i = text.find('\n', i);
      if (i == std::string_view::npos) return std::nullopt;
    } else if (text.compare(i, 2, "/*") == 0) {
      i = text.find("*/", i + 2);
      if (i == std::string_view::npos) return std::nullopt;
      // Leaves i on the closing slash; the loop's own increment moves past it.
      ++i;
    } else if (text[i] == '{') {
      ++depth;
    } else if (text[i] == '}' && --depth == 0) {
      // The end is exclusive: in "a{1,{2}}" the depth reaches 0 at index 7 and the span is (1, 8).
      return std::make_pair(open, i + 1);
    }
  }
  return std::nullopt;
}

// Offsets count from the start of the whole text, not of the span, which lets write_weights splice
// the header directly.
struct Literal {
  std::size_t begin, end;  // the text, minus sign included
  int value;
};

// Every integer literal of the initializer, or nothing when anything else is in it.
std::optional<std::vector<Literal>> literals(std::string_view text, std::string_view variable) {
  const auto span = initializer_span(text, variable);
  if (!span) return std::nullopt;
  std::vector<Literal> out;
  for (std::size_t i = span->first; i < span->second; ++i) {
    const char c = text[i];
    if (text.compare(i, 2, "//") == 0) {
      // No check for a missing end here or below: initializer_span has already refused a text
      // whose comments before the closing brace are not terminated.
      i = text.find('\n', i);
    } else if (text.compare(i, 2, "/*") == 0) {
      i = text.find("*/", i + 2) + 1;
    } else if (c == '{' || c == '}' || c == ',' || c == ' ' || c == '\n' || c == '\t' || c == '\r') {
      continue;
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      // For "-12," at index 5 the digits start at 6 and end before 8, giving the literal {5, 8,
      // -12}. A minus with no digit right after it is refused below.
      std::size_t j = c == '-' ? i + 1 : i;
      const std::size_t digits = j;
      long long value = 0;
      while (j < span->second && text[j] >= '0' && text[j] <= '9') {
        value = value * 10 + (text[j] - '0');
        // Tested after each digit, so the sum cannot overflow however long the number is. The
        // limit applies before the sign, so -2147483648 is refused too.
        if (value > 2147483647LL) return std::nullopt;
        ++j;
      }
      if (j == digits) return std::nullopt;
      const char next = j < span->second ? text[j] : ' ';
      if (std::isalnum(static_cast<unsigned char>(next)) || next == '_' || next == '.' || next == '\'')
        return std::nullopt;  // a suffix, a float or a digit separator: not a plain int
      out.push_back({i, j, static_cast<int>(c == '-' ? -value : value)});
      // Stays on the last digit because the loop increments i before the next character.
      i = j - 1;
    } else {
      return std::nullopt;
    }
  }
  return out;
}

// The value of a JSON string starting at text[i] == '"'; i moves past it.
std::optional<std::string> json_string(std::string_view text, std::size_t& i) {
  // On failure i may have moved already, so callers give up on that value rather than try again
  // from i.
  if (i >= text.size() || text[i] != '"') return std::nullopt;
  std::string out;
  for (++i; i < text.size(); ++i) {
    if (text[i] == '"') {
      ++i;
      return out;
    }
    if (text[i] == '\\') {
      if (++i >= text.size()) return std::nullopt;
      // Only \n is translated; after any other backslash the next character is taken as it stands,
      // which undoes what json_quote writes.
      out += text[i] == 'n' ? '\n' : text[i];
    } else {
      out += text[i];
    }
  }
  return std::nullopt;
}

// Position of the value of "key": in a JSON line.
std::optional<std::size_t> json_value(std::string_view text, std::string_view key) {
  // The quotes are part of the search, so that a key does not match inside a longer one.
  std::string quoted = "\"";
  quoted.append(key).append("\"");
  std::size_t i = text.find(quoted);
  if (i == std::string_view::npos) return std::nullopt;
  // The position returned can be the end of the text, when nothing follows the key; callers test
  // for that before reading.
  i += quoted.size();
  while (i < text.size() && (text[i] == ' ' || text[i] == ':')) ++i;
  return i;
}

void skip_spaces(std::string_view text, std::size_t& i) {
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
}

// Escapes quotes and backslashes and passes other characters through unchanged.
std::string json_quote(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

double sigmoid(double k, int eval) { return 1.0 / (1.0 + std::pow(10.0, -k * eval / 400.0)); }

}  // namespace

// Copies the bytes, so a weight's flat index is its byte offset divided by sizeof(int).
// structural_weights relies on the same rule, and reordering the struct's fields changes the
// meaning of any stored index.
FlatWeights to_flat(const engine::EvalWeights& w) {
  FlatWeights flat;
  std::memcpy(flat.data(), &w, sizeof w);
  return flat;
}

engine::EvalWeights from_flat(const FlatWeights& flat) {
  engine::EvalWeights w;
  std::memcpy(&w, flat.data(), sizeof w);
  return w;
}

// Nested braces leave no trace in the result: "{1, {2, 3}}" gives 1, 2, 3 in text order.
std::optional<std::vector<int>> read_weights(std::string_view header, std::string_view name) {
  const auto found = literals(header, name);
  if (!found) return std::nullopt;
  std::vector<int> values;
  for (const Literal& l : *found) values.push_back(l.value);
  return values;
}

std::optional<std::string> write_weights(std::string_view header, const std::vector<int>& values,
                                         std::string_view name) {
  const auto found = literals(header, name);
  if (!found || found->size() != values.size()) return std::nullopt;
  std::string out;
  // End of the last literal replaced, in the old header. Since the offsets refer to the old text,
  // new numbers may be longer or shorter: "{7, -3}" with 12 and 5 copies "{", writes 12, copies ",
  // ", writes 5 and copies "}".
  std::size_t copied = 0;
  for (std::size_t n = 0; n < values.size(); ++n) {
    out.append(header.substr(copied, (*found)[n].begin - copied));
    out += std::to_string(values[n]);
    copied = (*found)[n].end;
  }
  out.append(header.substr(copied));
  return out;
}

std::string to_json_line(const GameRecord& game) {
  std::string out = "{\"startSfen\":" + json_quote(game.start_sfen) + ",\"moves\":[";
  for (std::size_t i = 0; i < game.moves.size(); ++i) {
    if (i) out += ',';
    out += json_quote(game.moves[i]);
  }
  out += "],\"result\":" + json_quote(game.result) + ",\"reason\":" + json_quote(game.reason);
  // An empty list is left out altogether, and parse_json_line then leaves the scores empty again.
  if (!game.scores.empty()) {
    out += ",\"scores\":[";
    for (std::size_t i = 0; i < game.scores.size(); ++i) {
      if (i) out += ',';
      out += std::to_string(game.scores[i]);
    }
    out += "]";
  }
  out += "}";
  return out;
}

std::optional<GameRecord> parse_json_line(std::string_view line) {
  GameRecord game;
  auto start = json_value(line, "startSfen");
  auto moves = json_value(line, "moves");
  auto result = json_value(line, "result");
  // The reason and the scores are optional. A reason that is not a string is ignored, while scores
  // that cannot be read reject the line.
  if (!start || !moves || !result) return std::nullopt;
  auto sfen = json_string(line, *start);
  auto outcome = json_string(line, *result);
  if (!sfen || !outcome) return std::nullopt;
  game.start_sfen = *sfen;
  game.result = *outcome;
  if (auto reason = json_value(line, "reason")) {
    if (auto text = json_string(line, *reason)) game.reason = *text;
  }
  if (auto scores = json_value(line, "scores")) {
    std::size_t i = *scores;
    if (i >= line.size() || line[i] != '[') return std::nullopt;
    ++i;
    while (i < line.size() && line[i] != ']') {
      char* end = nullptr;
      // strtol needs a terminated string, which a view does not promise, so a short piece is
      // copied for each number.
      const std::string rest(line.substr(i, std::min<std::size_t>(16, line.size() - i)));
      const long value = std::strtol(rest.c_str(), &end, 10);
      if (end == rest.c_str()) return std::nullopt;
      // The clamp comes before the cast so that the value fits an int; NO_SCORE lies inside the
      // range and survives.
      game.scores.push_back(static_cast<int>(std::clamp(value, -100000L, 100000L)));
      i += static_cast<std::size_t>(end - rest.c_str());
      skip_spaces(line, i);
      if (i < line.size() && line[i] == ',') ++i;
      skip_spaces(line, i);
    }
    if (i >= line.size()) return std::nullopt;
  }
  // The moves are read last because their loop returns the finished record as soon as the array
  // closes.
  std::size_t i = *moves;
  if (i >= line.size() || line[i] != '[') return std::nullopt;
  ++i;
  skip_spaces(line, i);
  if (i < line.size() && line[i] == ']') return game;
  while (true) {
    skip_spaces(line, i);
    auto move = json_string(line, i);
    if (!move) return std::nullopt;
    game.moves.push_back(*move);
    skip_spaces(line, i);
    if (i < line.size() && line[i] == ',') {
      // After a comma the next round demands another string, so a trailing comma rejects the line.
      ++i;
    } else if (i < line.size() && line[i] == ']') {
      return game;
    } else {
      return std::nullopt;
    }
  }
}

// A negamax search: scores are from the side to move, and the board is back in its first state on
// return. The depth bounds long capture chains, at whose end the static evaluation stands.
int quiet_score(engine::Board& b, int alpha, int beta, int depth) {
  const int stand_pat = engine::evaluate(b);
  if (stand_pat >= beta || depth <= 0) return stand_pat;
  // The mover may decline all captures, so the static evaluation is a floor for the score. With a
  // stand pat of 50 in a window of -100000 to 100000, the first capture is searched for the other
  // side with -100000 to -50, and a reply score of -180 becomes 180 here.
  alpha = std::max(alpha, stand_pat);
  engine::MoveList list;
  engine::generate(b, engine::GenMode::captures, false, list);
  for (int i = 0; i < list.count; ++i) {
    const engine::MoveWord m = list.moves[i];
    if (b.sq[engine::move_to(m)] == 0) continue;  // pawn promotions: not an exchange
    engine::Undo u;
    engine::make_move(b, m, u);
    // The test comes after the move is made, so a capture that leaves the mover's own king
    // attacked is dropped without being scored.
    if (!engine::mover_in_check(b)) {
      const int score = -quiet_score(b, -beta, -alpha, depth - 1);
      if (score > alpha) alpha = score;
    }
    // Runs for dropped captures too, and before the cutoff below, so that no way out of the loop
    // leaves a move on the board.
    engine::unmake_move(b, m, u);
    if (alpha >= beta) break;
  }
  return alpha;
}

std::vector<Sample> extract_positions(const GameRecord& game, const ExtractOptions& options) {
  std::vector<Sample> out;
  // A draw counts half. Any other result string yields no positions, since there is nothing to
  // label them with.
  float result;
  if (game.result == "1-0")
    result = 1.0f;
  else if (game.result == "0-1")
    result = 0.0f;
  else if (game.result == "1/2-1/2")
    result = 0.5f;
  else
    return out;
  Position position{};
  int side = 0, move_number = 1;
  const std::string sfen = game.start_sfen == "startpos"
                               ? "lnsgkgsnl/1r5b1/ppppppppp/9/9/9/PPPPPPPPP/1B5R1/LNSGKGSNL b - 1"
                               : game.start_sfen;
  if (parse_sfen(sfen, position, side, move_number) != PARSE_OK) return out;
  engine::Board b;
  engine::set_board(b, position, side);
  // One list per thread, kept between calls, so games can be extracted on several threads at once.
  static thread_local engine::MoveList legal;
  // Runs one past the last move so that the final position is considered as well; the break
  // further down keeps it from reading a move that is not there.
  for (std::size_t ply = 0; ply <= game.moves.size(); ++ply) {
    if (static_cast<int>(ply) >= options.skip_plies && !engine::in_check(b)) {
      const int static_eval = engine::evaluate(b);
      const int quiet = quiet_score(b, -100000, 100000);
      // With the default margin of 60, a static evaluation of 40 and a capture search of 95 keep
      // the position, while 120 drops it: a capture is pending there that the static evaluation
      // does not see.
      if (std::abs(quiet - static_eval) <= options.quiet_margin) {
        Sample sample{b, result};
        if (ply < game.scores.size() && game.scores[ply] != NO_SCORE) {
          const int score = std::clamp(game.scores[ply], -options.score_limit, options.score_limit);
          // Game scores are from the side to move, samples from sente's view. With a limit of
          // 3000, a score of 5000 before gote's move is stored as -3000.
          sample.score = b.side == SENTE ? score : -score;
        }
        out.push_back(sample);
      }
    }
    if (ply == game.moves.size()) break;
    int from, to, promote;
    // A move that cannot be read or is not legal ends the replay, but the positions gathered
    // before it are kept.
    if (parse_usi_move(game.moves[ply], from, to, promote) != PARSE_OK) break;
    const engine::MoveWord m = engine::from_engine_move(b, engine::Move{from, to, promote});
    engine::generate_legal(b, legal);
    if (m == engine::NO_MOVE ||
        std::find(legal.moves, legal.moves + legal.count, m) == legal.moves + legal.count)
      break;
    engine::Undo u;
    engine::make_move(b, m, u);
  }
  return out;
}

// The move number is written as 1 for each sample. The result is chosen by thresholds, not by
// comparing floats for equality.
std::string format_sample(const Sample& sample) {
  Position position;
  engine::to_position(sample.board, position);
  char sfen[SFEN_MAX];
  format_sfen(position, sample.board.side, 1, sfen);
  const char* result = sample.result > 0.75f ? "1" : sample.result < 0.25f ? "0" : "0.5";
  std::string line = std::string(sfen) + " " + result;
  if (sample.score != NO_SCORE) line += " cp=" + std::to_string(sample.score);
  return line;
}

std::optional<Sample> parse_sample(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' '))
    line.remove_suffix(1);
  Sample sample;
  // The line is taken apart from its right end, because the SFEN itself contains spaces: first an
  // optional "cp=" field, then the result, and what remains is the position.
  const std::size_t last = line.rfind(' ');
  if (last != std::string_view::npos && line.substr(last + 1, 3) == "cp=") {
    const std::string text(line.substr(last + 4));
    char* end = nullptr;
    const long score = std::strtol(text.c_str(), &end, 10);
    // The end test refuses text after the number, such as "cp=12x". The range is the one
    // parse_json_line clamps to, but here a value outside it rejects the line.
    if (text.empty() || *end != 0 || score < -100000 || score > 100000) return std::nullopt;
    sample.score = static_cast<int>(score);
    line = line.substr(0, last);
  }
  const std::size_t space = line.rfind(' ');
  if (space == std::string_view::npos) return std::nullopt;
  const std::string_view result = line.substr(space + 1);
  if (result == "1")
    sample.result = 1.0f;
  else if (result == "0")
    sample.result = 0.0f;
  else if (result == "0.5")
    sample.result = 0.5f;
  else
    return std::nullopt;
  Position position{};
  int side = 0, move_number = 1;
  if (parse_sfen(line.substr(0, space), position, side, move_number) != PARSE_OK) return std::nullopt;
  engine::set_board(sample.board, position, side);
  return sample;
}

// With a share of 0.75, a won game and a search score of 0, the target is 0.75 * 1 + 0.25 * 0.5 =
// 0.875.
double target(const Sample& sample, double result_share, double k) {
  if (sample.score == NO_SCORE) return sample.result;
  return result_share * sample.result + (1 - result_share) * sigmoid(k, sample.score);
}

// evaluate_with scores for the side to move, so the sign flips when gote is to move; results are
// kept for sente, and the two must match.
int sente_eval(const engine::EvalWeights& w, const engine::Board& b) {
  const int e = engine::evaluate_with(w, b);
  return b.side == SENTE ? e : -e;
}

double loss(const std::vector<Sample>& samples, const FlatWeights& weights, double k, int threads,
            const Evaluator& eval) {
  if (samples.empty()) return 0.0;
  const engine::EvalWeights w = from_flat(weights);
  // At least one thread and no more than there are samples, so that no thread starts without work.
  threads = std::max(1, std::min<int>(threads, static_cast<int>(samples.size())));
  std::vector<double> partial(threads, 0.0);
  // Samples are dealt out in strides: with 3 threads and 7 samples, thread 0 takes 0, 3 and 6.
  // Each thread sums locally and writes only its own slot, so no lock is needed, but the evaluator
  // must allow concurrent calls.
  auto work = [&](int t) {
    double sum = 0;
    for (std::size_t i = t; i < samples.size(); i += threads) {
      const double d = samples[i].result - sigmoid(k, eval(w, samples[i].board));
      sum += d * d;
    }
    partial[t] = sum;
  };
  std::vector<std::thread> pool;
  for (int t = 1; t < threads; ++t) pool.emplace_back(work, t);
  // The calling thread does the first share itself, so one thread less is started.
  work(0);
  for (auto& th : pool) th.join();
  double total = 0;
  for (double p : partial) total += p;
  return total / static_cast<double>(samples.size());
}

double fit_k(const std::vector<Sample>& samples, const FlatWeights& weights, int threads,
             const Evaluator& eval) {
  double lo = 0.01, hi = 5.0;
  // The golden ratio's inverse, about 0.618. Its square equals 1 minus itself, so after the
  // interval shrinks one of the two inner points is already in place and each round costs one new
  // loss. The method assumes that the loss has a single minimum between 0.01 and 5, here first
  // probed near 1.92 and 3.09.
  const double ratio = (std::sqrt(5.0) - 1) / 2;
  double a = hi - ratio * (hi - lo), c = lo + ratio * (hi - lo);
  double fa = loss(samples, weights, a, threads, eval), fc = loss(samples, weights, c, threads, eval);
  for (int i = 0; i < 40; ++i) {
    if (fa < fc) {
      // The order matters: hi takes c before c is overwritten by a, and the known loss moves along
      // with its point.
      hi = c, c = a, fc = fa;
      a = hi - ratio * (hi - lo);
      fa = loss(samples, weights, a, threads, eval);
    } else {
      lo = a, a = c, fa = fc;
      c = lo + ratio * (hi - lo);
      fc = loss(samples, weights, c, threads, eval);
    }
  }
  // Forty rounds shrink the interval by 0.618^40, to about 0.00000002 wide.
  return (lo + hi) / 2;
}

FlatWeights descend(const std::vector<Sample>& samples, FlatWeights weights, const DescentOptions& options,
                    double& out_loss, const Evaluator& eval) {
  const auto started = std::chrono::steady_clock::now();
  auto out_of_time = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() >
           options.seconds;
  };
  const std::size_t n = samples.size();
  const int threads =
      std::max(1, std::min<int>(options.threads, static_cast<int>(std::max<std::size_t>(n, 1))));
  auto error = [&](std::size_t j, int e) {
    const double d = samples[j].result - sigmoid(options.k, e);
    return d * d;
  };
  // Runs body(thread, position) over positions 0..count-1 split among the threads.
  auto parallel = [&](std::size_t count, const auto& body) {
    // Bodies run at the same time, so they may write only to their thread's slot or to the element
    // of their own position.
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t)
      pool.emplace_back([&, t] {
        for (std::size_t x = t; x < count; x += threads) body(t, x);
      });
    for (std::size_t x = 0; x < count; x += threads) body(0, x);
    for (auto& th : pool) th.join();
  };

  // Each sample's evaluation under the current weights, and their total error.
  std::vector<int> current(n);
  {
    const engine::EvalWeights w = from_flat(weights);
    parallel(n, [&](int, std::size_t j) { current[j] = eval(w, samples[j].board); });
  }
  auto total_error = [&] {
    double sum = 0;
    for (std::size_t j = 0; j < n; ++j) sum += error(j, current[j]);
    return sum;
  };
  // A sum over the samples, not a mean, and without the pull. Trials add their differences to it;
  // it is divided by n only for reporting.
  double best = total_error();

  // The samples a weight changed when last tried: a trial evaluates only
  // those (most weights touch few positions). Relearnt at every step size,
  // since a weight can start to matter once others have moved.
  std::vector<std::vector<std::uint32_t>> affected(WEIGHT_COUNT);
  // known tells whether a weight's list has been learnt at this step size; everywhere marks a
  // weight that changed more than half the samples, for which no list is kept and all samples are
  // evaluated.
  std::vector<char> known(WEIGHT_COUNT, 0), everywhere(WEIGHT_COUNT, 0);
  struct Change {
    std::uint32_t index;
    int eval;
  };
  // The total error with weight i set to value, and the evaluations that change.
  auto trial = [&](int i, int value, std::vector<Change>& changes) {
    // Works on a copy: weights, current and best stay as they are until the caller accepts the
    // trial.
    FlatWeights flat = weights;
    flat[i] = value;
    const engine::EvalWeights w = from_flat(flat);
    const bool all = !known[i] || everywhere[i];
    const std::size_t count = all ? n : affected[i].size();
    std::vector<double> delta(threads, 0.0);
    std::vector<std::vector<Change>> found(threads);
    parallel(count, [&](int t, std::size_t x) {
      const std::uint32_t j = all ? static_cast<std::uint32_t>(x) : affected[i][x];
      const int e = eval(w, samples[j].board);
      if (e == current[j]) return;
      // Only the difference is summed, since samples whose evaluation did not change add nothing
      // to it.
      delta[t] += error(j, e) - error(j, current[j]);
      found[t].push_back({j, e});
    });
    changes.clear();
    double sum = 0;
    for (int t = 0; t < threads; ++t) {
      sum += delta[t];
      changes.insert(changes.end(), found[t].begin(), found[t].end());
    }
    if (!known[i]) {
      known[i] = 1;
      everywhere[i] = changes.size() > n / 2;
      affected[i].clear();
      if (!everywhere[i])
        for (const Change& c : changes) affected[i].push_back(c.index);
      // The threads' finds are joined one thread after another, so the indexes arrive out of
      // order.
      std::sort(affected[i].begin(), affected[i].end());
    }
    return best + sum;
  };

  FlatWeights best_weights = weights;
  double best_validation = options.validate ? options.validate(weights) : 0.0;
  double best_weights_error = best;
  bool validation_improved = false;
  auto check = [&] {
    if (!options.validate) return;
    const double v = options.validate(weights);
    // Must be strictly better, so on a tie the earlier weights stay.
    if (v < best_validation) {
      best_validation = v;
      best_weights = weights;
      best_weights_error = best;
      validation_improved = true;
    }
  };
  constexpr int CHECK_EVERY = 20;  // weights tried between validation checks

  const FlatWeights start = weights;
  // The pull is defined on the mean loss, while best is a total, so it is scaled by the number of
  // samples.
  const double l2 = options.l2 * static_cast<double>(n);
  auto square = [](int x) { return static_cast<double>(x) * x; };
  std::vector<Change> changes;
  int step = std::max(1, options.first_step);
  for (int sweep = 0; sweep < options.max_sweeps && !out_of_time(); ++sweep) {
    int improved = 0;
    validation_improved = false;
    for (int i = 0; i < WEIGHT_COUNT && !out_of_time(); ++i) {
      // Placed before the skips below, so that frozen and idle weights count toward the interval
      // too: the check comes at i = 19, 39 and so on.
      if (i % CHECK_EVERY == CHECK_EVERY - 1) check();
      if (!options.frozen.empty() && options.frozen[i]) continue;
      if (known[i] && !everywhere[i] && affected[i].empty()) continue;  // changes nothing
      // One step a sweep, so that no weight runs far on a few positions
      // before the others have had their turn.
      bool moved = false;
      for (int direction : {+1, -1}) {
        const int value = weights[i] + direction * step;
        const double l = trial(i, value, changes);
        // The change in the pull, not its size. With a start of 100, a weight at 108 and a step of
        // 8, going up adds l2 * (256 - 64) and going back adds l2 * (0 - 64), which favours the
        // return.
        const double pull = l2 * (square(value - start[i]) - square(weights[i] - start[i]));
        // The small margin keeps rounding noise from counting as a gain, and the negated test also
        // turns down a loss that is not a number.
        if (!(l + pull < best - 1e-12)) continue;
        // The pull is left out of best, so that it stays the plain error that trial adds to. The
        // evaluations must be updated together with it, or later differences would be taken from
        // stale values.
        best = l;
        weights[i] = value;
        for (const Change& c : changes) current[c.index] = c.eval;
        moved = true;
        break;
      }
      if (moved) ++improved;
    }
    best = total_error();  // no drift from the summed differences
    check();
    if (options.log)
      options.log("sweep " + std::to_string(sweep + 1) + " step " + std::to_string(step) + ": " +
                  std::to_string(improved) + " weights moved, loss " + std::to_string(best / n) +
                  (options.validate ? ", best held out " + std::to_string(best_validation) : ""));
    // A sweep that moved nothing tries a finer step; one that moved weights
    // without a gain on the held-out positions ends the descent.
    if (improved == 0) {
      // Nothing moves even by single units, so finer steps are not possible. Otherwise the step
      // goes 8, 4, 2, 1.
      if (step == 1) break;
      step /= 2;
      std::fill(known.begin(), known.end(), 0);
    } else if (options.validate && !validation_improved) {
      break;
    }
  }
  // With no held-out loss the last weights are the result, since each accepted move lowered the
  // error plus the pull.
  if (!options.validate) {
    best_weights = weights;
    best_weights_error = best;
  }
  out_loss = n ? best_weights_error / static_cast<double>(n) : 0.0;
  return best_weights;
}

// Meant for DescentOptions::frozen. The byte offset over sizeof(int) gives the index that to_flat
// uses; the material knee and slope are held along with the divisor.
std::vector<bool> structural_weights() {
  std::vector<bool> frozen(WEIGHT_COUNT, false);
  frozen[offsetof(engine::EvalWeights, king_danger_divisor) / sizeof(int)] = true;
  frozen[offsetof(engine::EvalWeights, material_knee) / sizeof(int)] = true;
  frozen[offsetof(engine::EvalWeights, material_slope) / sizeof(int)] = true;
  return frozen;
}

// king_table_index fixes the layout, with file running fastest: table 1, kind 2, rank 3, file 4
// lands at ((16 + 2) * 17 + 3) * 9 + 4 = 2785.
std::vector<double> king_tables_vector(const engine::KingTables& t) {
  std::vector<double> v(KING_TABLE_SIZE);
  for (int table = 0; table < 2; ++table)
    for (int kind = 0; kind < 16; ++kind)
      for (int rank = 0; rank < 17; ++rank)
        for (int file = 0; file < 9; ++file)
          v[king_table_index(table, kind, rank, file)] = (table == 0 ? t.own : t.enemy)[kind][rank][file];
  return v;
}

engine::KingTables king_tables_from(const std::vector<double>& v) {
  engine::KingTables t{};
  for (int table = 0; table < 2; ++table)
    for (int kind = 0; kind < 16; ++kind)
      for (int rank = 0; rank < 17; ++rank)
        for (int file = 0; file < 9; ++file)
          (table == 0 ? t.own : t.enemy)[kind][rank][file] =
              static_cast<int>(std::lround(v[king_table_index(table, kind, rank, file)]));
  return t;
}

LinearSet linear_set(const std::vector<Sample>& samples, double result_share, double k) {
  LinearSet set;
  for (const Sample& s : samples) {
    // The built-in tables' share is taken out of the evaluation, so that linear_eval can add the
    // share of other tables without counting it twice.
    const int tables = engine::king_table_score(engine::default_king_tables, s.board);
    set.base.push_back(static_cast<float>(sente_eval(engine::default_weights, s.board) - tables));
    set.result.push_back(static_cast<float>(target(s, result_share, k)));
    engine::for_each_king_entry(s.board, [&](int table, int kind, int rank, int file, int sign) {
      set.feature.push_back(static_cast<std::uint16_t>(king_table_index(table, kind, rank, file)));
      set.sign.push_back(static_cast<std::int8_t>(sign));
    });
    // Pushed after the sample's features, as its end and the next one's begin. Samples with 70 and
    // 68 features give 0, 70, 138, always one entry more than there are samples.
    set.begin.push_back(static_cast<std::uint32_t>(set.feature.size()));
  }
  return set;
}

// A base of 30 with entries of 12 for and 5 against sente gives 30 + 12 - 5 = 37. The weights must
// be laid out by king_table_index.
double linear_eval(const LinearSet& set, const std::vector<double>& weights, std::size_t i) {
  double e = set.base[i];
  for (std::uint32_t f = set.begin[i]; f < set.begin[i + 1]; ++f) e += set.sign[f] * weights[set.feature[f]];
  return e;
}

namespace {

// The same curve as sigmoid, for evaluations that are not whole numbers.
double probability(double k, double eval) { return 1.0 / (1.0 + std::pow(10.0, -k * eval / 400.0)); }

}  // namespace

double linear_log_loss(const LinearSet& set, const std::vector<double>& weights, double k) {
  if (set.size() == 0) return 0.0;
  double sum = 0;
  for (std::size_t i = 0; i < set.size(); ++i) {
    // Kept off 0 and 1 so that both logarithms stay finite. The target may be a fraction, in which
    // case both terms count.
    const double p = std::clamp(probability(k, linear_eval(set, weights, i)), 1e-12, 1 - 1e-12);
    sum -= set.result[i] * std::log(p) + (1 - set.result[i]) * std::log(1 - p);
  }
  return sum / static_cast<double>(set.size());
}

double linear_squared_loss(const LinearSet& set, const std::vector<double>& weights, double k) {
  if (set.size() == 0) return 0.0;
  double sum = 0;
  for (std::size_t i = 0; i < set.size(); ++i) {
    const double d = set.result[i] - probability(k, linear_eval(set, weights, i));
    sum += d * d;
  }
  return sum / static_cast<double>(set.size());
}

std::vector<double> fit_linear(const LinearSet& training, std::vector<double> weights,
                               const GradientOptions& options) {
  const std::size_t n = training.size();
  const std::size_t size = weights.size();
  if (n == 0) return weights;
  std::vector<int> uses(size, 0);
  for (std::uint16_t f : training.feature) ++uses[f];
  // The pull is measured from here, not from the weights of the last epoch.
  const std::vector<double> start = weights;
  std::vector<double> gradient(size), curvature(size);
  // d(loss)/d(eval) of the logistic loss is (p - result) times this, and
  // its second derivative p (1 - p) times its square.
  const double slope = options.k * std::log(10.0) / 400.0;
  std::vector<double> best = weights;
  double best_held_out = options.held_out ? linear_log_loss(*options.held_out, weights, options.k) : 0.0;
  int since_best = 0;
  for (int epoch = 1; epoch <= options.max_epochs; ++epoch) {
    std::fill(gradient.begin(), gradient.end(), 0.0);
    std::fill(curvature.begin(), curvature.end(), 0.0);
    for (std::size_t i = 0; i < n; ++i) {
      const double p = probability(options.k, linear_eval(training, weights, i));
      // The whole gradient is gathered before any weight moves, so the result does not depend on
      // the order of the samples beyond rounding.
      const double g = (p - training.result[i]) * slope;
      const double h = p * (1 - p) * slope * slope;
      for (std::uint32_t f = training.begin[i]; f < training.begin[i + 1]; ++f) {
        gradient[training.feature[f]] += g * training.sign[f];
        // The sign is left out because the second derivative holds its square, which is 1 for a
        // sign of +1 or -1.
        curvature[training.feature[f]] += h;
      }
    }
    // A damped Newton step on each weight alone: weights that many positions
    // use move by what their positions say, rarely used ones stay near the
    // start, held by the pull.
    for (std::size_t j = 0; j < size; ++j) {
      // An unused weight has neither gradient nor curvature, and with an l2 of 0 its step would be
      // 0 / 0.
      if (uses[j] == 0 || uses[j] < options.min_count) continue;
      // The factor 2 comes from differentiating the squared distance; the curvature below gets the
      // same term, so a strong pull also shortens the step.
      const double g = gradient[j] / static_cast<double>(n) + 2 * options.l2 * (weights[j] - start[j]);
      const double h = curvature[j] / static_cast<double>(n) + 2 * options.l2;
      // A gradient of 0.001 over a curvature of 0.00002 asks for a step of 50; at a rate of 0.02
      // the weight moves by 1.
      weights[j] -= options.rate * g / h;
    }
    // Without held-out positions all epochs run, the last weights win and nothing is logged.
    if (!options.held_out) {
      best = weights;
      continue;
    }
    // Descent goes on from the current weights even when they are worse than the best ones. With a
    // patience of 30 and the last best at epoch 40, it ends after epoch 70.
    const double held = linear_log_loss(*options.held_out, weights, options.k);
    if (held < best_held_out) {
      best_held_out = held;
      best = weights;
      since_best = 0;
    } else if (++since_best >= options.patience) {
      break;
    }
    if (options.log && epoch % 10 == 0)
      options.log("epoch " + std::to_string(epoch) + ": held out " + std::to_string(held) + ", best " +
                  std::to_string(best_held_out));
  }
  return best;
}

}  // namespace tune
