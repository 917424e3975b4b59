"""A private X server for the window tests: started with -displayfd (the server picks a free
display and writes its number), ended by its own pid. Standard library only."""
import os
import shutil
import signal
import subprocess
import tempfile
import unittest


class Xvfb:
    def __init__(self, geometry="800x1500x24"):
        if not shutil.which("Xvfb"):
            raise unittest.SkipTest("no Xvfb")
        read, write = os.pipe()
        self.proc = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", geometry, "-nolisten", "tcp"],
                                     pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            number = f.readline().strip()
        if not number:
            self.close()
            raise unittest.SkipTest("Xvfb did not start")
        self.display = ":" + number

    def env(self):
        """The environment of a program that must open its window on this server."""
        env = dict(os.environ, DISPLAY=self.display)
        env.pop("WAYLAND_DISPLAY", None)
        return env

    def close(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


class WindowTestCase(unittest.TestCase):
    """One X server for the class (self.x) and a fresh directory for each test (self.root).
    A subclass that overrides setUp or tearDown calls this one's."""

    @classmethod
    def setUpClass(cls):
        cls.x = Xvfb()

    @classmethod
    def tearDownClass(cls):
        cls.x.close()

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.root = self.dir.name

    def tearDown(self):
        self.dir.cleanup()
