// The results file: one JSON object a line for each game, read back to resume.
#pragma once
#include <map>
#include <string>
#include <vector>

namespace match {

struct GameResult {
  int game = 0;      // 1, 2, ...: games 2k-1 and 2k are pair k, on one opening
  int opening = 0;   // line of the openings, from 1
  std::string opening_text;
  std::string sente, gote;  // engine names
  bool a_is_sente = true;
  std::string result;  // "1-0", "0-1", "1/2-1/2", or "*" (not played to an end)
  std::string winner;  // "A", "B" or "" (a draw or no result)
  std::string reason, detail;
  std::string start_sfen;
  std::vector<std::string> moves;      // from start_sfen, the opening's included
  int opening_plies = 0;               // how many of `moves` the opening gave
  std::vector<long long> times;        // ms for each engine move
  // The mover's last reported score, each engine move ("moveScores": not the
  // tuner's "scores", which are our own engine's, one a ply).
  std::vector<std::string> scores;
  // A's points, doubled: 2 win, 1 draw, 0 loss; -1 when the game has no result.
  int a_half_points() const;
};

std::string to_json(const GameResult& game);

// The finished games of a results file, by game number: A's doubled points.
// Lines that are not whole game records (one cut short, the summary) are passed over.
std::map<int, int> read_finished(const std::string& path);

// JSON string quoting.
std::string json_string(const std::string& text);

}  // namespace match
