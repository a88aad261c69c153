#!/usr/bin/env python3
"""scripts/spsa's rule without games: its gains, its PARAMS file, and a made-up
match whose strength peaks at known values, which the tune must move towards;
a run stopped part way goes on from its state as if it had not stopped."""
import importlib.machinery
import random
import sys
import types
import unittest

# The script has no .py suffix, so it is loaded by hand into a module of its own.
loader = importlib.machinery.SourceFileLoader("spsa", sys.argv.pop(1))
spsa = types.ModuleType("spsa")
spsa.__file__ = loader.path
loader.exec_module(spsa)

PARAMS = """# two constants
x 100 0 400 10 0.002
y 20  0 100 4  0.002   # a comment after one
"""
OPTIMUM = {"x": 180, "y": 40}
SCALE = {"x": 100, "y": 40}  # how far from the optimum a side has lost about a quarter of its edge


def match(seed):
    """Pairs whose expected result grows as the plus side is nearer OPTIMUM than the minus side."""
    rng = random.Random(seed)

    def strength(values):
        return -sum(((values[n] - OPTIMUM[n]) / SCALE[n]) ** 2 for n in OPTIMUM)

    def play(plus, minus, first_pair, pairs):
        edge = max(-0.9, min(0.9, 4 * (strength(plus) - strength(minus))))
        result = 0
        for _ in range(2 * pairs):  # a game: +1 with probability (1 + edge) / 2, else -1
            result += 1 if rng.random() < (1 + edge) / 2 else -1
        return result
    return play


class GainsTest(unittest.TestCase):
    def test_the_last_pair_has_the_end_values(self):
        param = spsa.read_params("x 0 -10 10 2.5 0.003")[0]
        gains = spsa.Gains(param, 1000, 0.1)
        self.assertAlmostEqual(gains.c_k(1000), 2.5)
        self.assertAlmostEqual(gains.a_k(1000) / gains.c_k(1000) ** 2, 0.003)
        self.assertAlmostEqual(gains.c_k(1) / gains.c_k(1000), 1000 ** 0.101)
        self.assertAlmostEqual(gains.a_k(1) / gains.a_k(1000), ((100 + 1000) / (100 + 1)) ** 0.602)

    def test_a_step_moves_each_constant_by_its_sign_and_the_result(self):
        params = spsa.read_params(PARAMS)
        gains = {p.name: spsa.Gains(p, 100, 0.1) for p in params}
        theta = {"x": 100, "y": 20}
        moved = spsa.updated(theta, params, gains, 5, {"x": 1, "y": -1}, 2)
        for p in params:
            step = gains[p.name].a_k(5) * 2 / (2 * gains[p.name].c_k(5))
            self.assertAlmostEqual(moved[p.name], theta[p.name] + (step if p.name == "x" else -step))
        # Never past MAX or MIN.
        self.assertEqual(spsa.updated({"x": 399.9, "y": 0.1}, params, gains, 1, {"x": 1, "y": -1}, 1e6),
                         {"x": 400, "y": 0})

    def test_the_two_sides_differ_by_twice_c_k_rounded(self):
        params = spsa.read_params(PARAMS)
        gains = {p.name: spsa.Gains(p, 100, 0.1) for p in params}
        delta, plus, minus = spsa.perturbed({"x": 100, "y": 20}, params, gains, 100, random.Random(1))
        self.assertEqual(plus["x"] - minus["x"], 20 * delta["x"])
        self.assertEqual(plus["y"] - minus["y"], 8 * delta["y"])
        self.assertTrue(all(isinstance(v, int) for v in list(plus.values()) + list(minus.values())))


class ParamsFileTest(unittest.TestCase):
    def test_good_lines_are_read(self):
        params = spsa.read_params(PARAMS)
        self.assertEqual([(p.name, p.start, p.low, p.high, p.c_end, p.r_end) for p in params],
                         [("x", 100, 0, 400, 10, 0.002), ("y", 20, 0, 100, 4, 0.002)])

    def test_bad_lines_are_named(self):
        for text, error in [("x 1 0 10 1", "line 1: expected NAME"), ("x 11 0 10 1 0.002", "outside MIN..MAX"),
                            ("\nx 1 0 10 0 0.002", "line 2: C_END and R_END"), ("x a 0 10 1 0.002", "line 1"),
                            ("x 1 0 10 1 0.002\nx 2 0 10 1 0.002", "x given twice"), ("# none\n", "no constants")]:
            with self.assertRaises(ValueError, msg=text) as raised:
                spsa.read_params(text)
            self.assertIn(error, str(raised.exception))


class TuneTest(unittest.TestCase):
    def test_theta_moves_towards_the_optimum(self):
        params = spsa.read_params(PARAMS)
        state = []
        theta = spsa.tune(params, 3000, match(7), state, pairs=3, seed=11)
        for name in OPTIMUM:
            start = next(p.start for p in params if p.name == name)
            self.assertLess(abs(theta[name] - OPTIMUM[name]), abs(start - OPTIMUM[name]) / 2, (name, theta))
        self.assertEqual(state[-1]["k"] + state[-1]["pairs"] - 1, 3000)

    def test_a_stopped_run_goes_on_from_its_state(self):
        params = spsa.read_params(PARAMS)
        whole = []
        spsa.tune(params, 60, match(3), whole, pairs=4, seed=5)
        # The same run cut after 5 steps and begun again with the same random draws from there.
        part = whole[:6]
        calls = []

        def replay(plus, minus, first_pair, pairs):
            calls.append(first_pair)
            step = next(r for r in whole if r.get("k") == first_pair + 1)
            self.assertEqual((plus, minus, pairs), (step["plus"], step["minus"], step["pairs"]))
            return step["result"]
        rng_state = random.Random(5)
        for _ in range(5):  # the draws the first five steps used
            [rng_state.choice((-1, 1)) for _ in params]
        original = spsa.random.Random
        spsa.random.Random = lambda seed: rng_state
        try:
            theta = spsa.tune(params, 60, replay, part, pairs=4, seed=0)
        finally:
            spsa.random.Random = original
        self.assertEqual(calls[0], 20)
        self.assertEqual(part, whole)
        self.assertEqual(theta, whole[-1]["theta"])
        # The last step of 60 pairs was played; another call plays none.
        self.assertEqual(spsa.tune(params, 60, replay, part, pairs=4), theta)

    def test_a_state_of_other_constants_is_refused(self):
        state = []
        spsa.tune(spsa.read_params(PARAMS), 8, match(1), state, pairs=4, seed=1)
        with self.assertRaises(ValueError):
            spsa.tune(spsa.read_params("x 100 0 400 20 0.002"), 8, match(1), state)
        with self.assertRaises(ValueError):
            spsa.tune(spsa.read_params(PARAMS), 9, match(1), state)


if __name__ == "__main__":
    unittest.main()
