/*
 * Runs the engine over a built-in list of SFEN positions and adds up nodes and elapsed time. One
 * engine serves the whole run: its options are set first, then each position that parses is
 * searched from a cleared state. The caller's Control is read between positions and also handed to
 * the search.
 */
#include "engine/bench.h"

#include <chrono>

#include "engine/engine.h"
#include "rules/notation.h"

namespace engine {

namespace {

constexpr const char* bench_positions[] = {
    "lnsgkgsnl/1r5b1/ppppppppp/9/9/9/PPPPPPPPP/1B5R1/LNSGKGSNL b - 1",
    "lnsg3nl/3k2s2/ppppprbpp/4gpp2/2P4P1/4SPP2/PP1PP1N1P/1B4GR1/LNSG1K2L b - 25",
    "lnkgb2G1/2s6/ppp2r1pl/3pppp1p/2P1s1PP1/3B1P3/PPNPP1N1P/6GR1/L1SG1K2L b SN 41",
    "ln1g5/1ks4G1/ppp4pl/3p2P1p/2P1p2P1/2b2P3/PPNPP1N1P/2G3GR1/L1S2K2L b R2SN2Pb 57",
    "1n1g3nl/1ks2rs2/lppgp1bpp/p2p1pp2/1PP4P1/P2P1PP2/2N1P1N1P/2GS1SR2/LKB2G2L b - 41",
    "1n5nl/1ksg1rs2/1p2p4/L1gp1ppbp/1Pp4N1/1G1P2P2/2NSP1S1P/1B2G1R2/1K6L b L5Pp 71",
    "lnsg1gsnl/3k5/pppp1pb1p/4Brp2/9/2P6/PP1PPPP1P/1SG4S1/LN2KG1NL b R3P 25",
    "l1sg5/3k1n+R2/ppnp1p2p/2p2rpG1/9/1bP6/PP1P1PP1P/1SG1G2S1/LN2K2NL b BL4Ps 57",
    "l6nl/5+P1gk/2np1S3/p1p4Pp/3P2Sp1/1PPb2P1P/P5GS1/R8/LN4bKL w RGgsn5p 1",
    "8l/1l+R2P3/p2pBG1pp/kps1p4/Nn1P2G2/P1P1P2PP/1PS6/1KSG3+r1/LN2+p3L w Sbgn3p 124",
};

}  // namespace

BenchResult run_bench(const BenchSettings& settings, std::ostream& out, Control& control) {
  Engine engine;
  Options options;
  options.threads = settings.threads;
  options.eval_file = settings.eval_file;
  BenchResult total;
  // set_options also fails when threads or hash memory cannot be had; with no net error the bench
  // goes on with what the engine kept.
  if (!engine.set_options(options) && !engine.eval_file_error().empty()) {
    total.error = engine.eval_file_error();
    out << "bench: " << total.error << "\n";
    return total;
  }
  const auto started = std::chrono::steady_clock::now();
  int index = 0;
  for (const char* sfen : bench_positions) {
    if (control.stop.load()) {
      out << "bench stopped after " << index << " positions\n";
      break;
    }
    // Counted before parsing, so a skipped position still uses up its number.
    ++index;
    Game game;
    int side = 0, move_number = 1;
    if (parse_sfen(sfen, game.start, side, move_number) != PARSE_OK) {
      out << "position " << index << ": bad SFEN, skipped\n";
      continue;
    }
    game.start_ply = side;
    // Clears the hash table and the workers' histories; otherwise a node count would depend on the
    // positions searched before it.
    engine.new_game();
    Limits limits;
    if (settings.movetime_ms > 0)
      limits.movetime_ms = settings.movetime_ms;
    else
      limits.depth = settings.depth;
    const Result result = engine.search(game, limits, control, nullptr);
    out << "position " << index << ": " << result.nodes << " nodes\n";
    total.nodes += result.nodes;
  }
  total.ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
                 .count();
  out << "Nodes searched : " << total.nodes << "\n";
  out << "Time (ms)      : " << total.ms << "\n";
  // 3,000,000 nodes in 1,500 ms give 2,000,000; a run under one millisecond prints 0 instead of
  // dividing by zero.
  out << "Nodes/second   : " << (total.ms > 0 ? total.nodes * 1000 / total.ms : 0) << "\n";
  return total;
}

}  // namespace engine
