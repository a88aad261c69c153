#!/usr/bin/env python3
"""The rooms of src/ and their arrows: every #include "..." of a source under
src/ names a file of its own room or of a room it may use, so that arrows run
downwards only (the search board knows no evaluation, the evaluations know no
search, the console game knows the engine only through sikou.h).

Usage: rooms_test.py SRC_DIR
"""
import os
import re
import sys

# The rooms, each with the rooms it may include from (besides itself).
USES = {
    "rules": set(),
    "settings": set(),  # reading the TAVIKORUN_ variables: the game's and its library's
    "weights": set(),  # engine/eval/eval_weights.h: a table, no code
    "board": {"rules", "weights"},
    "eval": {"board", "weights", "rules"},
    "nnue": {"board", "rules"},
    "mate": {"board", "rules"},
    "search": {"board", "eval", "weights", "nnue", "mate", "rules"},
    "sikou": {"sikou.h", "settings", "search", "board", "eval", "weights", "nnue", "mate", "rules"},
    "sikou.h": set(),  # the library's C face
    "usi": {"search", "board", "eval", "weights", "nnue", "mate", "rules"},
    "driver": {"rules", "sikou.h", "settings"},
}

# The search board's files in src/engine/; the rest of that folder is the search's.
BOARD = {"attacks", "board", "declaration", "game_state", "movegen", "rays", "types"}


def room(path):
    """The room of a path relative to src/, or None for a file outside the rooms."""
    parts = path.split("/")
    stem = os.path.splitext(parts[-1])[0]
    if parts[0] in ("rules", "usi", "driver", "settings"):
        return parts[0]
    if parts[0] == "sikou":
        return "sikou.h" if parts[-1] == "sikou.h" else "sikou"
    if parts[0] == "engine":
        if len(parts) == 3:
            return "weights" if parts[2] == "eval_weights.h" else parts[1]
        return "board" if stem in BOARD else "search"
    return None


def arrows_against_the_rooms(src):
    include = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
    faults = []
    for folder, _, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp", ".cpp.in")):
                continue
            path = os.path.relpath(os.path.join(folder, name), src).replace(os.sep, "/")
            own = room(path)
            if own is None:
                faults.append(f"{path}: in no room")
                continue
            with open(os.path.join(folder, name), encoding="utf-8") as f:
                for number, line in enumerate(f, 1):
                    m = include.match(line)
                    if not m:
                        continue
                    target = m.group(1)
                    if "/" not in target:  # beside the file: its own room
                        target = os.path.dirname(path) + "/" + target
                    other = room(target)
                    if other is None or not os.path.exists(os.path.join(src, target)):
                        faults.append(f"{path}:{number}: includes {m.group(1)}, no file of src/")
                    elif other != own and other not in USES[own]:
                        faults.append(f"{path}:{number}: {own} includes {target} ({other})")
    return faults


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    faults = arrows_against_the_rooms(sys.argv[1])
    for fault in faults:
        print(fault)
    if not faults:
        print("every include follows the rooms' arrows")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
