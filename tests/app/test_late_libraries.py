"""The window program maps at start only what its first picture needs: libcurl and SDL_mixer
(with the decoders and the synthesizer it brings) are loaded when first used. Under Xvfb, a
window whose audio device does not open plays on silent with one log line and has unloaded
SDL_mixer again; one whose device opens has it mapped and says so.
Run as: python3 test_late_libraries.py PATH_TO_PIPFUSE"""
import os
import queue
import re
import subprocess
import sys
import threading
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xvfb import WindowTestCase  # noqa: E402

EXE = None


def mapped(pid):
    with open("/proc/%d/maps" % pid) as f:
        return f.read()


class LateLibraries(WindowTestCase):
    def test_the_program_does_not_link_the_late_libraries(self):
        out = subprocess.run(["readelf", "-d", EXE], capture_output=True, text=True, check=True)
        needed = re.findall(r"\(NEEDED\).*\[(.*)\]", out.stdout)
        self.assertIn("libSDL2-2.0.so.0", needed)
        for late in ("libSDL2_mixer", "libcurl"):
            self.assertEqual([n for n in needed if n.startswith(late)], [], needed)

    def window(self, env):
        """Starts the window and returns it with the first log line about the audio device."""
        proc = subprocess.Popen([EXE, "--renderer", "software", "--no-house-ads", "--data-dir",
                                 os.path.join(self.root, "data")],
                                env=dict(self.x.env(), **env), stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE, text=True)
        self.addCleanup(proc.wait, 30)
        self.addCleanup(proc.kill)
        lines = queue.Queue()
        threading.Thread(target=lambda: [lines.put(l) for l in proc.stderr], daemon=True).start()
        while True:
            line = lines.get(timeout=60)
            if "audio:" in line:
                return proc, line

    def test_without_a_device_the_mixer_is_unloaded_and_the_game_goes_on(self):
        # SDL's disk driver starts, but its device cannot open a file in a missing directory.
        proc, line = self.window({"SDL_AUDIODRIVER": "disk",
                                  "SDL_DISKAUDIOFILE": os.path.join(self.root, "none", "out")})
        self.assertIn("[warn] audio: no audio device", line)
        self.assertIn("the game plays without sound", line)
        self.assertNotIn("libSDL2_mixer", mapped(proc.pid))
        self.assertIsNone(proc.poll())

    def test_with_a_device_the_mixer_is_loaded(self):
        proc, line = self.window({"SDL_AUDIODRIVER": "dummy"})
        self.assertRegex(line, r"\[info\] audio: dummy, 44100 Hz stereo, 32 channels, SDL_mixer 2\.")
        self.assertIn("libSDL2_mixer", mapped(proc.pid))


if __name__ == "__main__":
    EXE = os.path.abspath(sys.argv.pop(1))
    unittest.main()
