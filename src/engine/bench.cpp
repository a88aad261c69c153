#include "engine/bench.h"

#include <chrono>

#include "engine/engine.h"
#include "engine/search_internal.h"
#include "rules/notation.h"

namespace engine {

namespace {

constexpr const char* bench_positions[] = {
    "lnsgkgsnl/1r5b1/ppppppppp/9/9/9/PPPPPPPPP/1B5R1/LNSGKGSNL b - 1",
    "lnsgkgsnl/1r5b1/pppppp1pp/6p2/9/2P6/PP1PPPPPP/1B5R1/LNSGKGSNL b - 3",
    "ln1g1gsnl/1r1s2k2/p1pppp1pp/1p4p2/9/2P4P1/PPSPPPP1P/2G4R1/LN2KGSNL b Bb 17",
    "l6nl/5+P1gk/2np1S3/p1p4Pp/3P2Sp1/1PPb2P1P/P5GS1/R8/LN4bKL w RGgsn5p 1",
    "8l/1l+R2P3/p2pBG1pp/kps1p4/Nn1P2G2/P1P1P2PP/1PS6/1KSG3+r1/LN2+p3L w Sbgn3p 124",
    "ln3g1nl/1r1sg1k2/p1ppppspp/1p4p2/9/2P1P2P1/PPSP1PP1P/2G1G2R1/LN1K2SNL b Bb 21",
    "lr6l/3gk1g2/p1nsppsp1/2pp2p1p/1p5P1/2PPP1P1P/PPS2PS2/2GK1G3/LN5RL w BNbnp 40",
    "l2g3nl/2s2k3/p1npppspp/2p3p2/1p7/2PP1PPP1/PPS1P3P/2G2S3/LN1K1G1NL b RBrbgp 45",
    "4k4/9/4P4/9/9/9/9/9/4K4 b G2r2b3g4s4n4l17p 1",
    "ln1g3nl/1ks2r3/1pppp1bpp/p4pp2/9/P1P1PPP2/1P1PS1NPP/1BKS2R2/LNG1G3L b 2Ssgp 61",
};

}  // namespace

BenchResult run_bench(int depth, std::ostream& out) {
  init();
  BenchResult total;
  const auto started = std::chrono::steady_clock::now();
  int index = 0;
  for (const char* sfen : bench_positions) {
    ++index;
    Game game;
    int side = 0, move_number = 1;
    if (parse_sfen(sfen, game.start, side, move_number) != PARSE_OK) {
      out << "position " << index << ": bad SFEN, skipped\n";
      continue;
    }
    game.start_ply = side;
    new_game();
    Limits limits;
    limits.depth = depth;
    Control control;
    search(game, limits, control, nullptr);
    out << "position " << index << ": " << last_search_nodes() << " nodes\n";
    total.nodes += last_search_nodes();
  }
  total.ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
  out << "Nodes searched : " << total.nodes << "\n";
  out << "Time (ms)      : " << total.ms << "\n";
  out << "Nodes/second   : " << (total.ms > 0 ? total.nodes * 1000 / total.ms : 0) << "\n";
  return total;
}

}  // namespace engine
