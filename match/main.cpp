// tavikorun-match: plays two engines against each other (scripts/match runs it).
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <unistd.h>

#include "match/match.h"

#ifndef TAVIKORUN_OPENINGS
// The build may define another path; this fallback is relative to the folder the program is
// started in.
#define TAVIKORUN_OPENINGS "openings.txt"
#endif

namespace {

const char* const usage =
    "usage: tavikorun-match A B [--games N] [--byoyomi MS | --movetime MS | --nodes N |\n"
    "                           --time MS [--inc MS] [--byoyomi MS]] [--margin MS] [--a-margin MS] [--b-margin MS]\n"
    "                           [--openings FILE|builtin|startpos] [--concurrency N] [--out FILE]\n"
    "                           [--sprt ELO0,ELO1 [--alpha A] [--beta B]] [--max-plies N] [--kif DIR] [--log-dir DIR]\n"
    "                           [--option NAME=VALUE] [--a-option NAME=VALUE] [--b-option NAME=VALUE]\n"
    "                           [--a-name NAME] [--b-name NAME] [--no-answer MS] [--quiet]\n"
    "A and B: tavikorun (this build's tavikorun-usi), fairy-stockfish, gpsusi, gnushogi, or a USI engine's command\n";

// Exits with status 2, which sets a wrong command line apart from the 1 that run_match returns
// when no game has a result.
[[noreturn]] void fail(const std::string& message) {
  std::cerr << "tavikorun-match: " << message << "\n" << usage;
  std::exit(2);
}

// The folder of the running executable, read from Linux's /proc, so that the engine built beside
// it is found from any working folder. Where the link cannot be read, the current folder stands
// in.
std::filesystem::path own_folder() {
  std::error_code error;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path(".") : self.parent_path();
}

// Replaces the value of a name already there and appends a new one, so a name occurs once and the
// last setting wins. That is how --option Threads=4 overrides the preset Threads=1.
void set_option(match::EngineSetup& setup, const std::string& name, const std::string& value) {
  for (auto& [n, v] : setup.options) {
    if (n == name) {
      v = value;
      return;
    }
  }
  setup.options.emplace_back(name, value);
}

// Looks the text up among the known engines and otherwise takes it as a command line. The presets
// that set a thread option ask for one thread, and main may override them afterwards with
// set_option.
match::EngineSetup engine_setup(const std::string& text) {
  match::EngineSetup setup;
  setup.name = text;
  if (text == "tavikorun") {
    setup.command = (own_folder() / "tavikorun-usi").string();
  } else if (text == "fairy-stockfish") {
    setup.command = "fairy-stockfish";
    setup.options = {{"UCI_Variant", "shogi"}, {"Threads", "1"}};
  } else if (text == "gpsusi") {
    setup.command = "gpsusi -N 1";
    setup.options = {{"Thread", "1"}};
  } else if (text == "gnushogi") {
    // Debian's binary looks for its book in the wrong folder.
    const char* book = "/usr/lib/games/gnushogi/gnushogi.bbk";
    setup.command = std::filesystem::exists(book) ? std::string("gnushogi -B ") + book : "gnushogi";
    setup.gnushogi = true;
  } else {
    setup.command = text;
    // The name is the file name of the command's first word: "/opt/x/engine --fast" is shown as
    // "engine", while the command keeps its arguments.
    const std::string first = text.substr(0, text.find(' '));
    setup.name = std::filesystem::path(first).filename().string();
  }
  return setup;
}

// Splits at the first '=', so a value may hold more of them or be empty: "Book=a=b" gives "Book"
// and "a=b". An empty name is refused.
std::pair<std::string, std::string> name_value(const std::string& text) {
  const std::size_t eq = text.find('=');
  if (eq == std::string::npos || eq == 0) fail("an option is NAME=VALUE, not " + text);
  return {text.substr(0, eq), text.substr(eq + 1)};
}

long long number(const std::string& flag, const std::string& text, long long least) {
  char* end = nullptr;
  const long long n = std::strtoll(text.c_str(), &end, 10);
  // The whole text must be a number: "10s" stops at the 's' and is refused. Empty text needs its
  // own test, because strtoll then leaves end at the closing zero, as it does after a good number.
  if (text.empty() || *end != 0 || n < least) fail(flag + " wants a number of at least " + std::to_string(least) + ", not " + text);
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  // Debian installs the peer engines in /usr/games.
  const char* path = std::getenv("PATH");
  // /usr/games goes last, so an engine found earlier on the user's PATH is preferred. The change
  // is made in this process's environment, which the engines inherit.
  setenv("PATH", (std::string(path ? path : "/usr/bin:/bin") + ":/usr/games").c_str(), 1);

  match::MatchSettings s;
  std::vector<std::string> engines;
  std::vector<std::pair<std::string, std::string>> both, only[2];
  std::string names[2];
  std::string openings = "builtin";
  bool byoyomi_given = false, time_given = false, limit_given = false;
  int games = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes the next argument whatever it looks like and moves i past it, so the loop does not see
    // it again as an option or an engine.
    const auto value = [&]() -> std::string {
      if (i + 1 >= argc) fail(arg + " wants a value");
      return argv[++i];
    };
    // Picks the kind of time control and refuses a second choice. --byoyomi does not come through
    // here, since it is the default kind and may also go with --time; its conflicts are looked at
    // after the loop.
    const auto limit = [&](match::TimeControl::Kind kind) {
      if (limit_given) fail("give one of --byoyomi, --movetime, --nodes and --time (--time may take --byoyomi)");
      limit_given = true;
      s.time.kind = kind;
    };
    if (arg == "--games") {
      games = static_cast<int>(number(arg, value(), 1));
    } else if (arg == "--byoyomi") {
      s.time.byoyomi_ms = number(arg, value(), 1);
      byoyomi_given = true;
    } else if (arg == "--movetime") {
      limit(match::TimeControl::Kind::movetime);
      s.time.movetime_ms = number(arg, value(), 1);
    } else if (arg == "--nodes") {
      limit(match::TimeControl::Kind::nodes);
      s.time.nodes = number(arg, value(), 1);
    } else if (arg == "--time") {
      limit(match::TimeControl::Kind::clock);
      s.time.time_ms = number(arg, value(), 1);
      time_given = true;
    } else if (arg == "--inc") {
      s.time.inc_ms = number(arg, value(), 0);
    } else if (arg == "--margin") {
      // Sets both sides, so --a-margin and --b-margin take effect only when they come after it.
      s.margin_ms[0] = s.margin_ms[1] = number(arg, value(), 0);
    } else if (arg == "--a-margin") {
      s.margin_ms[0] = number(arg, value(), 0);
    } else if (arg == "--b-margin") {
      s.margin_ms[1] = number(arg, value(), 0);
    } else if (arg == "--no-answer") {
      s.time.no_answer_ms = number(arg, value(), 1);
    } else if (arg == "--openings") {
      openings = value();
    } else if (arg == "--concurrency") {
      s.concurrency = static_cast<int>(number(arg, value(), 1));
    } else if (arg == "--out") {
      s.out = value();
    } else if (arg == "--kif") {
      s.kif_dir = value();
    } else if (arg == "--log-dir") {
      s.log_dir = value();
    } else if (arg == "--max-plies") {
      s.max_plies = static_cast<int>(number(arg, value(), 1));
    } else if (arg == "--sprt") {
      const std::string v = value();
      const std::size_t comma = v.find(',');
      char* end0 = nullptr;
      char* end1 = nullptr;
      const double e0 = std::strtod(v.c_str(), &end0);
      const double e1 = comma == std::string::npos ? 0 : std::strtod(v.c_str() + comma + 1, &end1);
      // The first number must end exactly at the comma and the second at the end of the text, so
      // "0,5" passes and "0 ,5" does not. Written as !(e1 > e0), the test also refuses a NaN.
      if (comma == std::string::npos || end0 != v.c_str() + comma || end1 == nullptr || *end1 != 0 || !(e1 > e0))
        fail("--sprt wants ELO0,ELO1 with ELO0 < ELO1, not " + v);
      s.sprt = std::make_pair(e0, e1);
    } else if (arg == "--alpha" || arg == "--beta") {
      const double p = std::atof(value().c_str());
      // atof gives 0 for text that is no number, which this range refuses as well.
      if (!(p > 0 && p < 0.5)) fail(arg + " wants a probability between 0 and 0.5");
      (arg == "--alpha" ? s.alpha : s.beta) = p;
    } else if (arg == "--option") {
      both.push_back(name_value(value()));
    } else if (arg == "--a-option") {
      only[0].push_back(name_value(value()));
    } else if (arg == "--b-option") {
      only[1].push_back(name_value(value()));
    } else if (arg == "--a-name") {
      names[0] = value();
    } else if (arg == "--b-name") {
      names[1] = value();
    } else if (arg == "--quiet") {
      s.quiet = true;
    } else if (arg == "--help" || arg == "-h") {
      std::cout << usage;
      return 0;
    } else if (arg.rfind("--", 0) == 0) {
      fail("unknown option " + arg);
    } else {
      engines.push_back(arg);
    }
  }
  if (engines.size() != 2) fail("give two engines");
  if (s.time.kind == match::TimeControl::Kind::clock) {
    // TimeControl starts with a byoyomi of 1000 ms for its default kind. A clock must not inherit
    // it unless the user asked for one.
    if (!byoyomi_given) s.time.byoyomi_ms = 0;
    if (s.time.inc_ms > 0 && s.time.byoyomi_ms > 0) fail("a clock takes --inc or --byoyomi, not both");
  } else if (s.time.inc_ms > 0) {
    fail("--inc goes with --time");
  } else if (byoyomi_given && limit_given) {
    fail("give one of --byoyomi, --movetime, --nodes and --time (--time may take --byoyomi)");
  }
  (void)time_given;
  s.a = engine_setup(engines[0]);
  s.b = engine_setup(engines[1]);
  for (match::EngineSetup* setup : {&s.a, &s.b}) {
    const int k = setup == &s.a ? 0 : 1;
    // The shared options go in first, so an option given for one engine overrides the shared one
    // of the same name.
    for (const auto& [n, v] : both) set_option(*setup, n, v);
    for (const auto& [n, v] : only[k]) set_option(*setup, n, v);
    if (!names[k].empty()) setup->name = names[k];
  }
  // Done after --a-name and --b-name are applied, so equal names given by hand are told apart too.
  if (s.a.name == s.b.name) s.b.name += "-2";

  std::string error;
  if (openings == "startpos") {
    // A default Opening is the start position with no moves.
    s.openings.push_back(match::Opening{});
  } else {
    const std::string file = openings == "builtin" ? TAVIKORUN_OPENINGS : openings;
    if (!match::read_openings(file, s.openings, error)) fail(error);
  }
  if (s.a.gnushogi || s.b.gnushogi) {
    for (const match::Opening& o : s.openings)
      if (o.position != "startpos") fail("gnushogi plays only openings from the start position");
  }
  // Without --games, an SPRT gets a high ceiling, as its verdict can end the match early, and a
  // plain match plays each opening twice with the sides swapped: 50 openings make 100 games.
  s.games = games > 0 ? games : s.sprt ? 20000 : static_cast<int>(2 * s.openings.size());
  if (s.sprt && s.games % 2) ++s.games;  // whole pairs
  // At a fixed node count an engine of one thread plays an opening the same
  // way each time: games past two an opening would repeat earlier ones and
  // count them again as evidence.
  const int distinct = static_cast<int>(2 * s.openings.size());
  if (s.time.kind == match::TimeControl::Kind::nodes && s.games > distinct) {
    std::fprintf(stderr,
                 "tavikorun-match: %d games, not %d: at a fixed node count an opening played again repeats its "
                 "games (give more openings for more games)\n",
                 distinct, s.games);
    // An even number, so the cut still leaves whole pairs.
    s.games = distinct;
  }
  // run_match resumes from this file, so a second match in the same folder needs another --out to
  // start afresh.
  if (s.out.empty()) s.out = "match-results.jsonl";
  return match::run_match(s);
}
