"""The desktop program's house-ad and store options: --house-ads, --house-ad-server and
--store-page are checked before anything starts (a bad value ends the program with status 2
and says which option is wrong), stored as settings keys once the store is open, and in the
window the configuration file reaches the game through the desktop host: the archives it
names are requested from a real HTTP server on the loopback address.

Run: python3 test_desktop_options.py PATH_TO_PIPFUSE
"""
import hashlib
import http.server
import json
import os
import subprocess
import sys
import tempfile
import threading
import unittest
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pipfuse_session import EPOCH, Session, make_store, read_store  # noqa: E402
from xvfb import WindowTestCase  # noqa: E402

EXE = None


class Options(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.root = self.dir.name
        self.config = os.path.join(self.root, "ads.json")
        with open(self.config, "w") as f:
            json.dump({"urls": [], "checks": [], "names": [], "ids": []}, f)

    def tearDown(self):
        self.dir.cleanup()

    def test_the_options_are_stored_as_settings_keys(self):
        data = os.path.join(self.root, "data")
        make_store(data, {"wanguo": True})
        relative = os.path.relpath(self.config)
        with Session(EXE, data, "--house-ads", relative, "--house-ad-server", "127.0.0.1:8000",
                     "--store-page", "market://details?id=org.pipfuse") as s:
            store = s.state()["store"]
            self.assertEqual(s.close(), 0)
        self.assertEqual(store["houseAdConfig"], os.path.abspath(relative))
        self.assertEqual(store["houseAdServer"], "https://127.0.0.1:8000")  # no scheme: https
        self.assertEqual(store["storePage"], "market://details?id=org.pipfuse")
        # Kept for later launches without the options.
        with Session(EXE, data) as s:
            self.assertEqual(s.state()["store"]["houseAdConfig"], os.path.abspath(relative))

    def test_a_bad_value_ends_the_program_before_it_starts(self):
        cases = [
            (["--house-ads", os.path.join(self.root, "missing.json")], "--house-ads"),
            (["--house-ads", "ftp://example.org/ads.json"], "--house-ads"),
            (["--house-ad-server", "ftp://example.org"], "--house-ad-server"),
            (["--store-page", "javascript:alert(1)"], "--store-page"),
        ]
        for args, option in cases:
            data = os.path.join(self.root, "data-" + option.strip("-"))
            out = subprocess.run([EXE, "--headless", "--control", "--data-dir", data] + args,
                                 capture_output=True, timeout=60, stdin=subprocess.DEVNULL)
            self.assertEqual(out.returncode, 2, args)
            self.assertIn(option.encode(), out.stderr, args)
            self.assertEqual(out.stdout, b"", args)
            self.assertFalse(os.path.exists(os.path.join(data, "settings.db")), "nothing started")


def loading_to_play(entries):
    """Game seconds from the end of loading to the play scene, from a window's trace."""
    ended = [e["t"] for e in entries if e["kind"] == "host" and e["args"][:1] == ["end_loading"]]
    play = [e["t"] for e in entries if e["kind"] == "scene" and e["name"] == "GameScene"]
    assert ended and play, "loading did not end in the play scene"
    return play[0] - ended[0]


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class WindowHouseAds(WindowTestCase):
    def setUp(self):
        super().setUp()
        self.site = os.path.join(self.root, "site")
        os.makedirs(self.site)
        handler = lambda *a, **k: Quiet(*a, directory=self.site, **k)  # noqa: E731
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def tearDown(self):
        self.server.shutdown()
        self.server.server_close()
        super().tearDown()

    def test_the_configuration_file_reaches_the_game_in_the_window(self):
        base = "http://127.0.0.1:%d" % self.server.server_address[1]
        urls, checks, names = [], [], []
        for k in range(4):
            path = os.path.join(self.site, "%d.zip" % k)
            with zipfile.ZipFile(path, "w") as z:
                z.writestr("QvIconAd_ad%d.ccbi" % k, json.dumps({"root": {"class": "QvIcon"}}))
            with open(path, "rb") as f:
                checks.append(hashlib.sha256(f.read()).hexdigest())
            urls.append("%s/%d.zip" % (base, k))
            names.append("ad%d" % k)
        config = os.path.join(self.root, "ads.json")
        with open(config, "w") as f:
            json.dump({"urls": urls, "checks": checks, "names": names, "ids": ["1", "2", "3", "4"]}, f)
        data = os.path.join(self.root, "data")
        make_store(data, {"wanguo": True})
        trace = os.path.join(self.root, "trace.jsonl")
        # Loading ends by 5 s of game time at the latest; the configuration is asked for 1 s
        # later and the archives right after it arrives.
        out = subprocess.run([EXE, "--data-dir", data, "--window", "320x694", "--clock", str(EPOCH), "--entropy", "7",
                              "--free-run", "--frames", "480", "--trace", trace, "--house-ads", config,
                              "--house-ad-server", base, "--log-level", "info"],
                             capture_output=True, timeout=240, env=self.x.env(), stdin=subprocess.DEVNULL)
        err = out.stderr.decode(errors="replace")
        if "has no game window" in err or "cannot open the game window" in err:
            self.skipTest("no game window here")
        self.assertEqual(out.returncode, 0, err)
        with open(trace) as f:
            entries = [json.loads(l) for l in f]
        asked = [e for e in entries if e["kind"] == "host" and e["method"] == "getFromhttp"]
        self.assertEqual(len(asked), 1)
        fetched = [e["url"] for e in entries if e["kind"] == "http" and e["method"] == "GET"]
        self.assertEqual(fetched, urls)
        store = read_store(data)
        self.assertEqual(store["houseAdConfig"], config)
        self.assertEqual(store["houseAdServer"], base)
        self.assertAlmostEqual(loading_to_play(entries), 2.0, delta=0.02, msg="the interstitial's preload wait")

    def test_the_loading_screen_waits_for_house_ads_only_with_a_configuration(self):
        config = os.path.join(self.root, "ads.json")
        with open(config, "w") as f:
            json.dump({"urls": [], "checks": [], "names": [], "ids": []}, f)
        cases = [("nothing configured", {}, 0.0), ("a stored configuration", {"houseAdConfig": config}, 2.0)]
        for what, store, wait in cases:
            with self.subTest(what):
                data = os.path.join(self.root, what.replace(" ", "-"))
                make_store(data, dict(store, wanguo=True))
                trace = os.path.join(data, "trace.jsonl")
                # A screenshot run waits for the loads, so loading ends within a few frames.
                out = subprocess.run([EXE, "--data-dir", data, "--window", "320x694", "--clock", str(EPOCH),
                                      "--entropy", "7", "--screenshot", os.path.join(data, "shot.png"), "--after",
                                      "3", "--trace", trace, "--log-level", "error"],
                                     capture_output=True, timeout=240, env=self.x.env(), stdin=subprocess.DEVNULL)
                err = out.stderr.decode(errors="replace")
                if "has no game window" in err or "cannot open the game window" in err:
                    self.skipTest("no game window here")
                self.assertEqual(out.returncode, 0, err)
                with open(trace) as f:
                    entries = [json.loads(l) for l in f]
                self.assertAlmostEqual(loading_to_play(entries), wait, delta=0.02)
                asked = [e for e in entries if e["kind"] == "host" and e["method"] == "getFromhttp"]
                self.assertEqual(len(asked), 1 if wait else 0, "the configuration is asked for")


if __name__ == "__main__":
    EXE = os.path.abspath(sys.argv.pop(1))
    unittest.main()
