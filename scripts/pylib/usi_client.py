"""A USI engine driven from Python: the scripts' one client.

    with UsiEngine(["build/release/tavikorun-usi"], options={"EvalFile": "classical"}) as engine:
        engine.position(moves=["7g7f"])
        result = engine.go("depth 6")   # result.move, result.score, result.infos
        engine.legal_moves()            # by "go perft 1"
        engine.sfen()                   # by "d" (engines that print an "sfen ..." line)

Debian's /usr/games is put on PATH, where the peer engines are installed.
"""
import os
import subprocess

MATE = 32000  # a mate in n plies scores MATE - n in centipawn figures


def _environment():
    env = dict(os.environ)
    if "/usr/games" not in env.get("PATH", "").split(":"):
        env["PATH"] = env.get("PATH", "/usr/bin:/bin") + ":/usr/games"
    return env


class Score:
    """A score from an info line: cp or mate, from the side to move, with its bound if any."""

    def __init__(self, kind, value, bound=None):
        self.kind = kind      # "cp" or "mate"
        self.value = value    # centipawns, or plies to mate (negative: being mated)
        self.bound = bound    # None, "lowerbound" or "upperbound"

    @property
    def exact(self):
        return self.bound is None

    def centipawns(self):
        """The score in centipawns, a mate as +-(MATE - plies)."""
        if self.kind == "cp":
            return self.value
        return MATE - abs(self.value) if self.value > 0 else -(MATE - abs(self.value))

    def __repr__(self):
        return f"Score({self.kind} {self.value}{' ' + self.bound if self.bound else ''})"


def parse_score(words):
    """The Score in an info line's words, or None."""
    if "score" not in words:
        return None
    at = words.index("score")
    if at + 2 >= len(words) or words[at + 1] not in ("cp", "mate"):
        return None
    text = words[at + 2]
    if words[at + 1] == "mate" and text in ("+", "-"):  # "mate +": mates, plies unknown
        value = 1 if text == "+" else -1
    else:
        try:
            value = int(text)
        except ValueError:
            return None
    bound = words[at + 3] if at + 3 < len(words) and words[at + 3] in ("lowerbound", "upperbound") else None
    return Score(words[at + 1], value, bound)


class Info:
    """The parts of one info line the scripts use."""

    def __init__(self, line):
        self.line = line
        words = line.split()
        self.score = parse_score(words)
        self.multipv = 1
        self.depth = None
        self.nodes = None
        self.pv = []
        for key in ("multipv", "depth", "nodes"):
            if key in words[:-1]:
                try:
                    setattr(self, key, int(words[words.index(key) + 1]))
                except ValueError:
                    pass
        if "pv" in words:
            self.pv = words[words.index("pv") + 1:]


class GoResult:
    def __init__(self, move, ponder, infos):
        self.move = move        # the bestmove word: a move, "resign" or "win"
        self.ponder = ponder
        self.infos = infos      # every info line, as Info

    @property
    def score(self):
        """The last score reported for the first line (exact or bound), or None."""
        for info in reversed(self.infos):
            if info.score is not None and info.multipv == 1:
                return info.score
        return None

    def exact_score(self):
        """The last exact score of the first line, or None."""
        for info in reversed(self.infos):
            if info.score is not None and info.score.exact and info.multipv == 1:
                return info.score
        return None

    def multipv(self):
        """multipv number -> the last Info with a score for it."""
        lines = {}
        for info in self.infos:
            if info.score is not None and info.pv:
                lines[info.multipv] = info
        return lines


class UsiEngine:
    def __init__(self, command, options=None, cwd=None):
        """command: a list of words or a string run by the shell."""
        self.process = subprocess.Popen(command, shell=isinstance(command, str), stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                                        env=_environment(), cwd=cwd, bufsize=1)
        self.send("usi")
        self.read_until("usiok")
        for name, value in (options or {}).items():
            self.send(f"setoption name {name} value {value}")
        self.ready()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def send(self, text):
        self.process.stdin.write(text + "\n")
        self.process.stdin.flush()

    def read_line(self):
        line = self.process.stdout.readline()
        if not line:
            raise EOFError("the engine exited")
        return line.rstrip("\n")

    def read_until(self, first_word):
        """The lines up to and including the one starting with first_word."""
        lines = []
        while True:
            line = self.read_line()
            lines.append(line)
            if line.split()[:1] == [first_word]:
                return lines

    def ready(self):
        self.send("isready")
        self.read_until("readyok")

    def new_game(self):
        self.ready()
        self.send("usinewgame")

    def position(self, moves=(), sfen=None):
        head = f"position sfen {sfen}" if sfen else "position startpos"
        self.send(head + (" moves " + " ".join(moves) if moves else ""))

    def go(self, limits):
        """Searches with the go arguments given ("depth 8", "nodes 1000", ...)."""
        self.send(f"go {limits}")
        infos = []
        while True:
            line = self.read_line()
            words = line.split()
            if not words:
                continue
            if words[0] == "info":
                infos.append(Info(line))
            elif words[0] == "bestmove":
                ponder = words[3] if len(words) > 3 and words[2] == "ponder" else None
                return GoResult(words[1] if len(words) > 1 else None, ponder, infos)

    def legal_moves(self):
        """The legal moves of the position set, by "go perft 1" ("MOVE: N" lines)."""
        self.send("go perft 1")
        found = []
        while True:
            line = self.read_line()
            if line.startswith("Nodes searched") or line.startswith("nodes "):
                return found
            head, sep, _ = line.partition(":")
            if sep and head.strip() and " " not in head.strip():
                found.append(head.strip())

    def sfen(self):
        """The SFEN of the position set, from the "sfen ..." (or "Sfen: ...") line of "d"."""
        self.send("d")
        while True:
            line = self.read_line()
            if line.startswith("sfen ") or line.startswith("Sfen: "):  # ours; fairy-stockfish's
                sfen = line.split(" ", 1)[1].strip()
                self.ready()  # whatever else d prints is passed over
                return sfen

    def close(self):
        if self.process.poll() is None:
            try:
                self.send("quit")
                self.process.wait(timeout=5)
            except (BrokenPipeError, subprocess.TimeoutExpired):
                self.process.kill()
                self.process.wait()
