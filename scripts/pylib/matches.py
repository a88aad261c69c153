"""Match results and Elo, and the match runner: the scripts' one reader of results files.

A results file (scripts/match --out) holds one JSON object a line for each
game ("game", "result", "winner": "A", "B" or null, "reason", "moves", "times",
"moveScores", ...) and a {"summary": ...} line at the end of each run; a line cut
short by a stopped run is passed over.
"""
import json
import math
import subprocess
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent.parent


def build_folder(preset="release", quiet=True):
    """Builds a preset with scripts/build (its progress on stderr unless quiet) and returns its folder."""
    build = subprocess.run([str(ROOT / "scripts" / "build"), preset], check=True, stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL if quiet else None, text=True).stdout.strip()
    return Path(build)


def runner():
    """Builds the release variant (quietly) and returns the runner's path."""
    return str(build_folder() / "tavikorun-match")


def read_games(path):
    """The whole game records of a results file, in file order (none when it does not exist)."""
    games = []
    path = Path(path)
    if not path.exists():
        return games
    for line in path.read_text(errors="replace").splitlines():
        try:
            record = json.loads(line)
        except json.JSONDecodeError:
            continue
        if isinstance(record, dict) and "game" in record:
            games.append(record)
    return games


def finished(games):
    """Game number -> the record, for the games played to a result (the last record of each)."""
    return {g["game"]: g for g in games if g.get("result") not in (None, "*")}


def a_points(game):
    """The first engine's (A's) points in a finished game: 1, 0.5 or 0; None without a result."""
    if game.get("result") in (None, "*"):
        return None
    return {"A": 1.0, "B": 0.0}.get(game.get("winner"), 0.5)


def elo(score):
    """The Elo difference of a score; +-inf at 1 and 0."""
    if score >= 1:
        return math.inf
    if score <= 0:
        return -math.inf
    return -400 * math.log10(1 / score - 1)


def elo_interval(points):
    """(score, elo, margin) of a list of game points, the margin the half width of the
    95% interval from the per-game variance (inf where it reaches 0 or 1)."""
    n = len(points)
    if n == 0:
        return 0.5, 0.0, math.inf
    score = sum(points) / n
    variance = sum((p - score) ** 2 for p in points) / n
    half = 1.959964 * math.sqrt(variance / n)
    e = elo(score)
    if math.isinf(e) or score - half <= 0 or score + half >= 1:
        return score, e, math.inf
    return score, e, (elo(score + half) - elo(score - half)) / 2


def elo_text(points):
    """ "+W -L =D score S% elo E ± M (N games)", as the runner prints it."""
    wins, losses = points.count(1.0), points.count(0.0)
    score, e, margin = elo_interval(points)
    figure = ("+inf" if e > 0 else "-inf") if math.isinf(e) else f"{e + 0.0:+.1f}"
    spread = "inf" if math.isinf(margin) else f"{margin:.1f}"
    return (f"+{wins} -{losses} ={len(points) - wins - losses} score {100 * score:.1f}% "
            f"elo {figure} ± {spread} ({len(points)} games)")
