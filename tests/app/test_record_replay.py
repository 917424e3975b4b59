"""Record and replay: a scripted window session under Xvfb (keyboard play through the key
script, the settings panel, the rewarded-video placeholder watched and closed early) is
recorded with --record and replayed with `pipfuse --headless --control`; the replay must give
the same side-effect trace, frame for frame, and the same saved game and store.

Skipped where there is no Xvfb or the build has no game window.
Run: python3 test_record_replay.py PATH_TO_PIPFUSE
"""
import json
import os
import shutil
import sqlite3
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pipfuse_session import EPOCH, make_store, read_store, saved_game  # noqa: E402
from xvfb import WindowTestCase  # noqa: E402

EXE = None
# Store keys the desktop host writes for itself; under --control the caller plays the host.
HOST_KEYS = {"desktopUserId"}
PROTOCOL = {"step", "touch", "background", "foreground", "native"}
# Frames after which the restored play scene has its tray piece landed.
READY = 240


def dead_end_board():
    """Every station but "44" holds a die and no two neighbours are equal; the tray's 3 fits
    only on "44" and merges with nothing, so dropping it there is a dead end."""
    return {"%d%d" % (r, c): (r + 2 * c) % 5 + 1 for r in range(5) for c in range(5) if (r, c) != (4, 4)}


class RecordReplay(WindowTestCase):

    def window(self, store, keys, frames, *extra):
        """Plays a window session from `store` with the key script; returns (data dir, record)."""
        data = os.path.join(self.root, "window")
        make_store(data, store)
        script = os.path.join(self.root, "keys.txt")
        with open(script, "w") as f:
            f.writelines("%d %s\n" % k for k in keys)
        record = os.path.join(self.root, "session.jsonl")
        env = self.x.env()
        out = subprocess.run([EXE, "--data-dir", data, "--window", "320x694", "--clock", str(EPOCH),
                              "--entropy", "7", "--free-run", "--frames", str(frames), "--keys", script,
                              "--record", record, "--trace", record + ".trace", "--log-level", "info"]
                             + list(extra), capture_output=True, timeout=240, env=env, stdin=subprocess.DEVNULL)
        err = out.stderr.decode(errors="replace")
        if "has no game window" in err or "cannot open the game window" in err:
            self.skipTest("no game window here: " + err[-300:])
        self.assertEqual(out.returncode, 0, err)
        self.assertTrue(os.path.exists(record), err)
        self.log = err
        return data, record

    def replay(self, record):
        """Replays the record headless from the store it kept; returns (answers, trace, state)."""
        data = os.path.join(self.root, "replay")
        os.makedirs(data)
        if os.path.exists(record + ".db"):
            shutil.copy(record + ".db", os.path.join(data, "settings.db"))
        with open(record + ".options") as f:
            options = f.read().split()
        with open(record) as f:
            lines = f.read()
        out = subprocess.run([EXE, "--headless", "--control", "--data-dir", data, "--log-level", "error"] + options,
                             input=(lines + '{"cmd":"trace"}\n{"cmd":"state"}\n').encode(), capture_output=True,
                             timeout=240)
        self.assertEqual(out.returncode, 0, out.stderr)
        answers = [json.loads(l) for l in out.stdout.decode().splitlines()]
        self.assertEqual(len(answers), len(lines.splitlines()) + 2)
        return answers[:-2], answers[-2]["entries"], answers[-1]

    def assert_replays(self, data, record):
        """The replay's trace and store equal the window's; returns the replay's trace and state."""
        with open(record) as f:
            commands = [json.loads(l)["cmd"] for l in f]
        self.assertLessEqual(set(commands), PROTOCOL)
        with open(record + ".options") as f:
            self.assertEqual(f.read().split(), ["--clock", str(EPOCH), "--entropy", "7", "--frame", "320x694",
                                                "--no-house-ads"])
        answers, trace, state = self.replay(record)
        self.assertEqual([a for a in answers if not a["ok"]], [])
        with open(record + ".trace") as f:
            window_trace = [json.loads(l) for l in f]
        self.assertGreater(len(window_trace), 20)
        self.assertEqual(trace, window_trace)
        window_store = {k: v for k, v in read_store(data).items() if k not in HOST_KEYS}
        self.assertEqual(state["store"], window_store)
        return trace, state

    def test_keyboard_play_and_the_settings_panel_replay_exactly(self):
        store = {"wanguo": True, "BestScore": 50, "DiceInfo": saved_game(10, 2, 0, {"21": 2, "20": 2, "00": 5})}
        keys = [(READY, "Return"),                          # drops the 2 on "22": three 2s merge
                (READY + 100, "Up"), (READY + 101, "Space"), (READY + 110, "Return"),
                (READY + 180, "Escape"), (READY + 181, "Return"),  # the sound button: sound off
                (READY + 190, "Right"), (READY + 191, "Return"),  # restart
                (READY + 320, "Escape"), (READY + 321, "Left"), (READY + 322, "Left"), (READY + 330, "Return")]
        data, record = self.window(store, keys, READY + 420)
        trace, state = self.assert_replays(data, record)

        with open(record) as f:
            touches = [json.loads(l) for l in f if '"touch"' in l]
        phases = [t["phase"] for t in touches]
        # Three drops (began, ten moves, ended), a rotation tap and two button presses.
        self.assertEqual(phases.count("began"), 6)
        self.assertEqual(phases.count("moved"), 30)
        self.assertEqual(phases.count("ended"), 6)
        sounds = [e["file"] for e in trace if e["kind"] == "sound"]
        self.assertIn("shaizifangxia.mp3", sounds)  # a die set down
        self.assertEqual(state["store"]["effect"], 1)
        self.assertEqual([e["name"] for e in trace if e["kind"] == "scene"], ["Scene", "GameScene", "GameScene"])
        # After the restart the board holds only the last drop, on "30": the cursor kept its
        # station ("32") across the restart and went left twice.
        self.assertEqual(state["score"], 0)
        saved = json.loads(state["store"]["DiceInfo"])
        self.assertIn("30", [d["pos"] for d in saved["DiceArray"]])

    def test_a_rewarded_video_watched_to_the_end_rescues_and_replays(self):
        store = {"wanguo": True, "BestScore": 50, "DiceInfo": saved_game(20, 3, 0, dead_end_board())}
        # Up, Up, Right, Right: from "22" to "44"; then Escape to the rescue's buttons, the
        # first being "continue with a video".
        keys = [(READY - 40, "Up"), (READY - 39, "Up"), (READY - 38, "Right"), (READY - 37, "Right"),
                (READY - 30, "Return"), (READY + 90, "Escape"), (READY + 95, "Return")]
        data, record = self.window(store, keys, READY + 460, "--video-seconds", "0.5")
        trace, state = self.assert_replays(data, record)
        self.assertIn("watched to the end", self.log)
        with open(record) as f:
            natives = [json.loads(l)["name"] for l in f if '"native"' in l]
        self.assertEqual(natives.count("nativeGiveReward"), 1)
        events = [e["name"] for e in trace if e["kind"] == "event"]
        self.assertIn("getReward", events)
        self.assertIn("resue", events)
        self.assertNotIn("startRota", events)
        self.assertEqual(state["store"]["Qv_RWDNum"], 1)
        # The game's frames stood still during the video: the reward came in the frame of the
        # press, and the rescue 0.5 s of game time after it.
        t_reward = [e["t"] for e in trace if e.get("name") == "getReward"][0]
        t_rescue = [e["t"] for e in trace if e.get("name") == "resue"][0]
        self.assertAlmostEqual(t_reward, (READY + 96) / 60.0, places=6)
        self.assertAlmostEqual(t_rescue - t_reward, 0.5, places=6)

    def test_a_rewarded_video_closed_early_gives_no_reward_and_replays(self):
        store = {"wanguo": True, "BestScore": 50, "DiceInfo": saved_game(20, 3, 0, dead_end_board())}
        # Escape in the frame the video starts (the press is delivered in frame READY + 96).
        keys = [(READY - 40, "Up"), (READY - 39, "Up"), (READY - 38, "Right"), (READY - 37, "Right"),
                (READY - 30, "Return"), (READY + 90, "Escape"), (READY + 95, "Return"), (READY + 96, "Escape")]
        data, record = self.window(store, keys, READY + 460, "--video-seconds", "30")
        trace, state = self.assert_replays(data, record)
        self.assertIn("closed early", self.log)
        with open(record) as f:
            self.assertNotIn("nativeGiveReward", f.read())
        events = [e["name"] for e in trace if e["kind"] == "event"]
        self.assertNotIn("getReward", events)
        self.assertIn("startRota", events)  # the countdown's end: the game is over
        self.assertIn("overLayer2.ccbi", [e["file"] for e in trace if e["kind"] == "layout"])
        self.assertNotIn("Qv_RWDNum", state["store"])


if __name__ == "__main__":
    EXE = os.path.abspath(sys.argv.pop(1))
    unittest.main()
