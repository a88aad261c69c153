#!/usr/bin/env python3
"""The scripts' shared modules: scores read from info lines with their bounds,
results files with cut and summary lines, and the Elo text the runner prints."""
import json
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, sys.argv[1])
import matches  # noqa: E402
from usi_client import GoResult, Info, parse_score  # noqa: E402

failures = []


def check(what, got, want):
    if got != want:
        failures.append(f"{what}: got {got!r}, want {want!r}")


def score_of(line):
    s = parse_score(line.split())
    return None if s is None else (s.kind, s.value, s.bound, s.centipawns())


for line, want in [
    ("info depth 5 score cp 35 nodes 100 pv 7g7f", ("cp", 35, None, 35)),
    ("info depth 5 score cp -20 lowerbound nodes 9", ("cp", -20, "lowerbound", -20)),
    ("info depth 5 score cp 80 upperbound", ("cp", 80, "upperbound", 80)),
    ("info score mate 3 pv 2b3c", ("mate", 3, None, 31997)),
    ("info score mate -4", ("mate", -4, None, -31996)),
    ("info score mate +", ("mate", 1, None, 31999)),
    ("info depth 3 nodes 10", None),
    ("info string score of nothing", None),
    ("info score cp", None),
]:
    check(line, score_of(line), want)

# The result's score is the last one of the first line; exact_score passes over bounds.
infos = [Info("info depth 1 score cp 10 pv a"), Info("info depth 2 multipv 2 score cp -50 pv b"),
         Info("info depth 2 score cp 30 lowerbound pv a")]
result = GoResult("7g7f", None, infos)
check("score", (result.score.value, result.score.bound), (30, "lowerbound"))
check("exact score", result.exact_score().value, 10)
check("multipv", sorted(result.multipv()), [1, 2])

with tempfile.TemporaryDirectory() as tmp:
    path = Path(tmp) / "r.jsonl"
    games = [{"game": 1, "result": "1-0", "winner": "A"}, {"game": 2, "result": "1-0", "winner": "B"},
             {"game": 3, "result": "1/2-1/2", "winner": None}, {"game": 4, "result": "*", "winner": None}]
    path.write_text("\n".join(json.dumps(g) for g in games) + '\n{"summary": "x"}\n{"game": 5, "res')
    read = matches.read_games(path)
    check("games read", [g["game"] for g in read], [1, 2, 3, 4])
    check("finished", sorted(matches.finished(read)), [1, 2, 3])
    check("points", [matches.a_points(g) for g in read], [1.0, 0.0, 0.5, None])
    check("missing file", matches.read_games(Path(tmp) / "none.jsonl"), [])

# The same figures as the runner's (tests/match/stats_test.cpp works them by hand).
check("elo text", matches.elo_text([1.0] * 6 + [0.0] * 2 + [0.5] * 2),
      "+6 -2 =2 score 70.0% elo +147.2 ± 268.7 (10 games)")
check("sweep", matches.elo_text([1.0] * 3), "+3 -0 =0 score 100.0% elo +inf ± inf (3 games)")
check("even", matches.elo_text([1.0, 0.0]), "+1 -1 =0 score 50.0% elo +0.0 ± inf (2 games)")

for f in failures:
    print("FAIL:", f)
sys.exit(1 if failures else 0)
