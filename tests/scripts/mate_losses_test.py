#!/usr/bin/env python3
"""scripts/mate-losses on a made-up match: which games are losses by mate, which
of the engine's logged scores belong to which ply, and the share it prints."""
import json
import subprocess
import sys
import tempfile
from pathlib import Path

script = Path(sys.argv[1])
moves = ["7g7f", "3c3d", "2g2f", "4c4d", "2f2e", "2b3c", "6i7h"]
games = [
    # A plays gote from ply 2 on (plies 3 and 5) and resigns at ply 7.
    {"game": 1, "senteIs": "B", "result": "1-0", "winner": "B", "reason": "resignation",
     "openingPlies": 2, "plies": 7, "moves": moves, "startSfen": "startpos"},
    # A loss on time is a loss, not one by mate.
    {"game": 2, "senteIs": "A", "result": "0-1", "winner": "B", "reason": "time forfeit",
     "detail": "2100 ms of 2000 allowed", "openingPlies": 2, "plies": 7, "moves": moves, "startSfen": "startpos"},
    # A win.
    {"game": 3, "senteIs": "A", "result": "1-0", "winner": "A", "reason": "checkmate",
     "openingPlies": 2, "plies": 7, "moves": moves, "startSfen": "startpos"},
]
# The same loss with the scores kept in the results, one a move from ply 2 on
# (both engines'): A's are those of plies 3 and 5.
with_scores = dict(games[0], moveScores=["cp 10", "cp 650 lowerbound", "cp -20", "cp -200", "mate 3"])
log = """      5 > go btime 0 wtime 0 byoyomi 1000
    900 < info depth 9 score cp 350 nodes 1000 pv 4c4d
    901 < info depth 10 score cp 650 nodes 2000 pv 4c4d
    902 < bestmove 4c4d ponder 2f2e
   1900 < info depth 10 score cp -200 nodes 2000 pv 2b3c
   1902 < bestmove 2b3c
   2900 < info depth 6 score mate -2 nodes 500 pv 3c2b
   2901 < bestmove resign
"""


def run(folder, *extra):
    out = subprocess.run([sys.executable, str(script), str(folder / "games.jsonl"), "--log-dir", str(folder), *extra],
                         capture_output=True, text=True, check=True).stdout
    return out.strip().splitlines()


with tempfile.TemporaryDirectory() as tmp:
    folder = Path(tmp)
    (folder / "games.jsonl").write_text("\n".join(json.dumps(g) for g in games) + '\n{"summary": 1}\n')
    (folder / "game001-A.log").write_text(log)
    failures = []
    lines = run(folder)
    if len(lines) != 3 or "game 1:" not in lines[0] or not lines[0].endswith("plies 650"):
        failures.append(f"the lost game's best score over 10 plies is the 650 of ply 3: {lines}")
    if "losses 2, by mate 1" not in lines[-2] or ": 1 (100% of the losses by mate)" not in lines[-2]:
        failures.append(f"two losses, one by mate, scored at +500: {lines[-2]}")
    # Over the whole game: the loss by mate reached 650 and fell by 850 (650 to -200) on one
    # reply; the loss on time kept no scores.
    if lines[-1] != ("of the 2 losses, scored at +500 or more after the opening: 1 (50%), "
                     "fell by 600 or more on one reply: 1 (50%)"):
        failures.append(f"one loss of two passed +500 and fell by 600: {lines[-1]}")
    lines = run(folder, "--drop", "851")
    if not lines[-1].endswith("fell by 851 or more on one reply: 0 (0%)"):
        failures.append(f"a fall of 850 is less than 851: {lines[-1]}")
    # Over the last 2 plies (5 and 6, sente's) only A's move at ply 5 counts, at -200.
    lines = run(folder, "--plies", "2")
    if not lines[0].endswith("plies -200") or ": 0 (0% of the losses by mate)" not in lines[-2]:
        failures.append(f"over 2 plies only ply 5 counts: {lines}")
    lines = run(folder, "--threshold", "700")
    if ": 0 (0%" not in lines[-2] or "after the opening: 0 (0%)" not in lines[-1]:
        failures.append(f"650 is below a threshold of 700: {lines[-2:]}")
    (folder / "games.jsonl").write_text(json.dumps(with_scores) + "\n")
    (folder / "game001-A.log").unlink()
    lines = run(folder)
    if len(lines) != 3 or not lines[0].endswith("plies 650") or "losses 1, by mate 1" not in lines[-2]:
        failures.append(f"the scores in the results serve as the log did: {lines}")
    lines = run(folder, "--plies", "2")
    if not lines[0].endswith("plies -200"):
        failures.append(f"over 2 plies only ply 5's recorded score counts: {lines}")
    for f in failures:
        print("FAIL:", f)
    sys.exit(1 if failures else 0)
