"""Saved games survive SIGKILL: the program plays on one data directory, goes to the background
(which writes the saved game) and is killed at a random moment, either while that write is in
flight or some time after it was acknowledged; again and again on the same directory. After
each kill the store must pass PRAGMA integrity_check, the game must start, and the board it
restores must be the last acknowledged save or the one in flight, never an older one, never a
torn one.

Run: python3 test_kill_durability.py PATH_TO_PIPFUSE [--rounds N] [--seed S]
(scripts/check: 30 rounds; by hand a few hundred, e.g. --rounds 300). A failure prints the
command that repeats its choices; where the kill lands still depends on the machine's timing.
"""
import json
import os
import queue
import random
import sqlite3
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pipfuse_session import Session, main_args, make_store  # noqa: E402

EXE = None
ROUNDS = 30
SEED = 20261225
# A board this full is cleared with the restart button first, so that no game reaches its
# dead end (which clears the saved game) within a round.
MAX_DICE_BEFORE_PLAY = 10
DROPS_PER_SAVE = 3


def board_of_state(state):
    return {d["name"]: d["tag"] for d in state["dice"]}


def board_of_text(text):
    """The dice of a saved-game text; None when it is not a whole saved game."""
    if text == "":
        return {}
    try:
        doc = json.loads(text)
    except ValueError:
        return None
    if not isinstance(doc, dict) or not isinstance(doc.get("DiceArray"), list):
        return None
    return {d["pos"]: int(d["color"]) for d in doc["DiceArray"]}


def check_store(path):
    """integrity_check's verdict and the stored saved game ("" when there is none)."""
    db = sqlite3.connect(path)
    try:
        verdict = db.execute("PRAGMA integrity_check").fetchone()[0]
        row = db.execute("SELECT value FROM settings WHERE key = 'DiceInfo'").fetchone()
    finally:
        db.close()
    return verdict, (row[0] if row else "")


class KillDurability(unittest.TestCase):
    save_seconds = 0.002  # the longest answered save seen so far
    def test_saved_games_survive_sigkill(self):
        rng = random.Random(SEED)
        repro = "python3 %s %s --rounds %d --seed %d" % (os.path.abspath(__file__), EXE, ROUNDS, SEED)
        with tempfile.TemporaryDirectory() as data:
            make_store(data, {"wanguo": True})
            acked = {}      # the board of the last acknowledged save
            in_flight = None  # the board of a save sent but not answered when the kill came
            kills_in_write = 0
            outcomes = {"new": 0, "old": 0}  # kills in a write that left the new or old save
            for rnd in range(ROUNDS):
                where = "round %d of %d (rerun: %s)" % (rnd, ROUNDS, repro)
                if rnd > 0:
                    verdict, text = check_store(os.path.join(data, "settings.db"))
                    self.assertEqual(verdict, "ok", "store damaged after the kill, " + where)
                    stored = board_of_text(text)
                    self.assertIsNotNone(stored, "torn saved game %r, %s" % (text[:200], where))
                    allowed = [acked] + ([in_flight] if in_flight is not None else [])
                    self.assertIn(stored, allowed,
                                  "the store holds an older save, " + where)
                    if in_flight is not None and in_flight != acked:
                        outcomes["new" if stored == in_flight else "old"] += 1
                    acked, in_flight = stored, None
                acked, in_flight, in_write = self.play_round(data, rng, acked, where)
                kills_in_write += in_write
            print("%d rounds, %d kills during a save (%d left the new board, %d the old one)"
                  % (ROUNDS, kills_in_write, outcomes["new"], outcomes["old"]), file=sys.stderr)
            # Both kinds of moment must have been tried, or the test proves little.
            if ROUNDS >= 10:
                self.assertGreater(kills_in_write, 0)
                self.assertLess(kills_in_write, ROUNDS)

    def play_round(self, data, rng, expected, where):
        """Starts the game, checks the restored board, plays, saves and is killed.
        Returns (last acknowledged board, board in flight or None, whether the kill aimed at a
        write)."""
        with Session(EXE, data) as s:
            state = s.play_scene()
            self.assertEqual(board_of_state(state), expected, "restored board, " + where)
            acked = expected
            saves = rng.randint(1, 3)
            kill_in_write = rng.random() < 0.5
            for n in range(saves):
                if len(state["dice"]) > MAX_DICE_BEFORE_PLAY:
                    s.ok("press", selector="1")  # restart: an empty board
                    state = s.play_scene()
                for _ in range(rng.randint(0, DROPS_PER_SAVE)):
                    free = [st["key"] for st in state["stations"] if not st["occupied"]]
                    s.ok("drop", key=rng.choice(free))
                    s.ok("step", seconds=rng.choice([0.1, 0.5, 1.0]))
                    state = s.play_scene()
                board = board_of_state(state)
                last = n == saves - 1
                if last and kill_in_write:
                    # Killed while the save runs: anywhere in the time an answered save took.
                    delay = rng.uniform(0, 1.5 * self.save_seconds)
                    timer = threading.Timer(delay, s.kill)
                    s.write('{"cmd":"background"}')
                    timer.start()
                    timer.join()
                    answered = self.drain_answer(s)
                    return (board if answered else acked), (None if answered else board), True
                started = time.perf_counter()
                s.ok("background")
                self.save_seconds = max(self.save_seconds, time.perf_counter() - started)
                acked = board
                s.ok("foreground")
                state = s.state()
            # Killed some time after the last acknowledged write, while it plays on (game time
            # writes the store too: the play-seconds counter, every second).
            s.write(*['{"cmd":"step","seconds":1.5}'] * rng.randint(1, 20))
            time.sleep(rng.uniform(0, 0.03))
            s.kill()
            return acked, None, False

    @staticmethod
    def drain_answer(s):
        """Whether the background line was answered before the kill (an acknowledged save)."""
        try:
            while True:
                line = s.next_line(timeout=5)
                if line is None:
                    return False
                if json.loads(line).get("ok"):
                    return True
        except (queue.Empty, ValueError):  # no answer, or one cut short by the kill
            return False


if __name__ == "__main__":
    EXE, options = main_args(rounds=ROUNDS, seed=SEED)
    ROUNDS, SEED = options["rounds"], options["seed"]
    unittest.main()
