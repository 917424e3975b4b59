"""The game's own audio mix, recorded by SDL's disk audio driver from a window session under
Xvfb that plays in real time: a six-die merge of sixes whose seven chains into a blast. The mix
must never reach full scale, and the music must go on in every second after the blast.
Run as: python3 test_mix.py PATH_TO_PIPFUSE"""
import array
import json
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pipfuse_session import EPOCH, make_store, saved_game  # noqa: E402
from xvfb import Xvfb  # noqa: E402

EXE = None
RATE = 44100  # the mixer's rate, 16-bit stereo
# The restored play scene takes the tray piece well before this frame on any machine.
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
        env = dict(cls.x.env(), SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=cls.mix)
        out = subprocess.run([EXE, "--data-dir", data, "--window", "320x694", "--clock", str(EPOCH), "--entropy",
                              "3", "--frames", str(DROP + AFTER), "--keys", keys, "--trace", trace,
                              "--log-level", "info"], capture_output=True, timeout=240, env=env,
                             stdin=subprocess.DEVNULL)
        cls.log = out.stderr.decode(errors="replace")
        if "has no game window" in cls.log or "cannot open the game window" in cls.log:
            raise unittest.SkipTest("no game window here")
        if "audio: disk" not in cls.log:
            raise unittest.SkipTest("no disk audio driver: " + cls.log[-300:])
        assert out.returncode == 0, cls.log
        with open(trace) as f:
            cls.trace = [json.loads(line) for line in f]
        cls.samples = array.array("h")
        with open(cls.mix, "rb") as f:
            cls.samples.frombytes(f.read())

    @classmethod
    def tearDownClass(cls):
        cls.root.cleanup()
        cls.x.close()

    def sounds(self, name):
        return [e["t"] for e in self.trace if e["kind"] == "sound" and e["file"] == name]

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
        # Mix time runs with wall time, game time with frames; the blast comes about 1 s after
        # the drop and its own sounds end within 3 s, so the last seconds of the session hold
        # only the music on either clock. The last half second may hold the device's closing.
        tail = self.samples[-int(RATE * (AFTER / 60 - 1.5)) * 2:-RATE]
        quiet = [i for i, p in enumerate(windows(tail, 1.0)) if p < 300]
        self.assertEqual(quiet, [], "seconds after the blast without music (peak < -40 dBFS)")

if __name__ == "__main__":
    EXE = sys.argv.pop(1)
    unittest.main()
