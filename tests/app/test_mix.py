"""The game's own audio mix, recorded (--mix) from a window session under Xvfb on SDL's dummy
audio device: a six-die merge of sixes whose seven chains into a blast. The recording follows
game time, so the file holds the steps' sound, each at its step's place, on any machine. The
file must hold exactly the session's game time, the mix must never reach full scale, and the
music must go on in every second after the blast.
Run as: python3 test_mix.py PATH_TO_PIPFUSE"""
import array
import json
import os
import re
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pipfuse_session import EPOCH, make_store, saved_game  # noqa: E402
from xvfb import Xvfb  # noqa: E402

EXE = None
RATE = 44100  # the mixer's rate, 16-bit stereo
BUFFER = 1024  # sample frames the device mixes at a time
# The restored play scene takes the tray piece well before this frame (the session waits for
# the loading screen's loads, as a recording does). One step a picture (--free-run), so the key
# lands in the same step in every run; the recording paces the steps.
DROP = 300
AFTER = 480  # frames played after the drop


def windows(samples, seconds):
    """Peak |sample| of each stretch of `seconds` of interleaved stereo samples."""
    n = int(RATE * seconds) * 2
    return [max(map(abs, samples[i:i + n])) for i in range(0, len(samples) - n + 1, n)]


class Mix(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.x = Xvfb()
        cls.root = tempfile.TemporaryDirectory()
        data = os.path.join(cls.root.name, "data")
        # Five sixes joined to "22" and two sevens above it: the tray's 6 dropped on "22" makes
        # six sixes merge into a seven there, which merges with the two sevens and blasts.
        board = {"21": 6, "20": 6, "12": 6, "02": 6, "23": 6, "32": 7, "42": 7}
        make_store(data, {"wanguo": True, "DiceInfo": saved_game(100, 6, 0, board)})
        keys = os.path.join(cls.root.name, "keys.txt")
        with open(keys, "w") as f:
            f.write("%d Return\n" % DROP)
        cls.mix = os.path.join(cls.root.name, "mix.raw")
        trace = os.path.join(cls.root.name, "trace.jsonl")
        env = dict(cls.x.env(), SDL_AUDIODRIVER="dummy")
        out = subprocess.run([EXE, "--data-dir", data, "--window", "320x694", "--clock", str(EPOCH), "--entropy",
                              "3", "--frames", str(DROP + AFTER), "--keys", keys, "--trace", trace,
                              "--mix", cls.mix, "--free-run", "--log-level", "info"], capture_output=True, timeout=240,
                             env=env, stdin=subprocess.DEVNULL)
        cls.log = out.stderr.decode(errors="replace")
        if "has no game window" in cls.log or "cannot open the game window" in cls.log:
            raise unittest.SkipTest("no game window here")
        if "audio: dummy" not in cls.log:
            raise unittest.SkipTest("no dummy audio driver: " + cls.log[-300:])
        assert out.returncode == 0, cls.log
        with open(trace) as f:
            cls.trace = [json.loads(line) for line in f]
        cls.samples = array.array("h")
        with open(cls.mix, "rb") as f:
            cls.samples.frombytes(f.read())
        follows = re.search(r"recording the mix in .* from step (\d+)", cls.log)
        assert follows, "the mix is not recorded:\n" + cls.log[-2000:]
        cls.first_step = int(follows.group(1))  # steps run before the mix began

    @classmethod
    def tearDownClass(cls):
        cls.root.cleanup()
        cls.x.close()

    def sounds(self, name):
        return [e["t"] for e in self.trace if e["kind"] == "sound" and e["file"] == name]

    def at(self, t):
        """The index in the samples of game time t: the recording begins with the step after
        first_step, and a sound started in step n sounds from the end of step n - 1."""
        return max(0, round((t - (self.first_step + 1) / 60) * RATE)) * 2

    def test_the_file_holds_the_game_time_of_the_session(self):
        frames = len(self.samples) // 2
        owed = (DROP + AFTER - self.first_step) * RATE / 60
        # The whole buffers that end within the session's game time.
        self.assertEqual(frames, int(owed) // BUFFER * BUFFER)

    def test_the_first_sound_sounds_at_its_step(self):
        first = min(e["t"] for e in self.trace if e["kind"] in ("sound", "music"))
        onset = next(i for i, v in enumerate(self.samples) if abs(v) > 100)
        self.assertLessEqual(abs(onset - self.at(first)) // 2, BUFFER,
                             "the first sound is %.3f s from its step's place"
                             % ((onset - self.at(first)) / 2 / RATE))

    def test_the_scripted_merge_blasts(self):
        self.assertEqual(len(self.sounds("vorpel.mp3")), 6, "a pop for each of the six sixes")
        self.assertEqual(len(self.sounds("music/jindong.mp3")), 2, "the merge and its chain")
        self.assertEqual(len(self.sounds("music/mofangbaozha.mp3")), 1)
        self.assertGreater(len(self.samples), RATE * 2 * 8)

    def test_no_sample_reaches_full_scale(self):
        peak = max(map(abs, self.samples))
        self.assertLess(peak, 32767, "the mix clips")
        self.assertGreater(peak, 3000, "the mix is nearly silent")

    def test_the_music_goes_on_after_the_blast(self):
        self.assertTrue([e for e in self.trace if e["kind"] == "music"], "no music was started")
        blast = self.sounds("music/mofangbaozha.mp3")[0]
        end = (DROP + AFTER) / 60
        self.assertGreater(end - blast, 5, "too little of the session after the blast")
        after = self.samples[self.at(blast):self.at(end)]
        quiet = [i for i, p in enumerate(windows(after, 1.0)) if p < 300]
        self.assertEqual(quiet, [], "seconds after the blast without music (peak < -40 dBFS)")

if __name__ == "__main__":
    EXE = sys.argv.pop(1)
    unittest.main()
