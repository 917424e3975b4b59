"""The autoplay bot: it plays whole games through real touches, prints a line per game and a
summary, and a fixed clock and entropy make a run repeat exactly.

Run: python3 test_autoplay.py PATH_TO_PIPFUSE
"""
import os
import re
import sqlite3
import subprocess
import sys
import tempfile
import unittest

EXE = None
GAME = re.compile(r"^game (\d+): score (\d+), pieces (\d+), ([0-9.]+) s, best (\d+)$")
SUMMARY = re.compile(r"^summary: (\d+) games, mean score ([0-9.]+), ([0-9.]+) games/s$")


def autoplay(data_dir, games=2, clock=1766400000, entropy=11):
    out = subprocess.run([EXE, "--headless", "--autoplay", str(games), "--data-dir", data_dir,
                          "--clock", str(clock), "--entropy", str(entropy), "--log-level", "error"],
                         capture_output=True, timeout=280, stdin=subprocess.DEVNULL)
    return out.returncode, out.stdout.decode().splitlines(), out.stderr.decode()


class Autoplay(unittest.TestCase):
    def test_the_bot_plays_whole_games_and_the_same_options_repeat_exactly(self):
        runs = []
        for _ in range(2):
            with tempfile.TemporaryDirectory() as d:
                rc, lines, err = autoplay(d)
                self.assertEqual(rc, 0, err)
                db = sqlite3.connect(os.path.join(d, "settings.db"))
                store = dict(db.execute("SELECT key, value FROM settings"))
                db.close()
                runs.append((lines, store))
        (lines, store), (lines2, store2) = runs
        self.assertEqual(len(lines), 3, lines)
        games = [GAME.match(l) for l in lines[:2]]
        self.assertTrue(all(games), lines)
        self.assertEqual([int(g.group(1)) for g in games], [1, 2])
        for g in games:
            self.assertGreater(int(g.group(3)), 5)  # pieces placed
            self.assertGreater(float(g.group(4)), 0)
        summary = SUMMARY.match(lines[2])
        self.assertTrue(summary, lines[2])
        self.assertEqual(int(summary.group(1)), 2)
        mean = sum(int(g.group(2)) for g in games) / 2
        self.assertAlmostEqual(float(summary.group(2)), mean, places=1)
        # Everything but the wall-time rate repeats.
        self.assertEqual(lines[:2], lines2[:2])
        self.assertEqual(lines[2].rsplit(",", 1)[0], lines2[2].rsplit(",", 1)[0])
        # The bot leaves the app at the end, so the store holds the saved game; the whole store
        # (saved game, best score, time stamps) repeats.
        self.assertTrue(store.get("DiceInfo"))
        self.assertEqual(store, store2)

    def test_without_a_display_the_program_says_so_and_the_bot_plays(self):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        with tempfile.TemporaryDirectory() as d:
            env["XDG_DATA_HOME"] = d
            out = subprocess.run([EXE, "--clock", "1766400000", "--entropy", "3", "--game-limit", "120",
                                  "--log-level", "error"], capture_output=True, timeout=280, env=env,
                                 stdin=subprocess.DEVNULL)
            self.assertEqual(out.returncode, 0, out.stderr)
            self.assertIn(b"no display", out.stderr)
            lines = out.stdout.decode().splitlines()
            self.assertEqual(len(lines), 4, lines)
            self.assertTrue(SUMMARY.match(lines[-1]), lines)
            # The bot played in a scratch directory, not in the player's data directory.
            self.assertFalse(os.path.exists(os.path.join(d, "pipfuse", "settings.db")))


if __name__ == "__main__":
    EXE = os.path.abspath(sys.argv.pop(1))
    unittest.main()
