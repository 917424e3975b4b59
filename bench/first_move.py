#!/usr/bin/env python3
"""Exec to the first frame in which the tray piece takes a touch, in the game window under a
private Xvfb (Mesa's software GL), for a later launch (a saved tutorial flag, no house-ad
configuration), a first launch (the tutorial) and a later launch with a stored house-ad
configuration (empty: no ad, but the 2 s wait for the interstitial's preload). The window logs the monotonic clock at that
frame; the figure is that stamp minus the clock just before the exec.

  python3 bench/first_move.py build/pipfuse [RUNS]

A figure to track, never asserted.
"""
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "app"))
from pipfuse_session import make_store  # noqa: E402
from xvfb import Xvfb  # noqa: E402

STAMP = re.compile(r"the tray piece takes a touch from frame (\d+) \(monotonic clock ([0-9.]+) s\)")


def one_run(exe, env, store):
    with tempfile.TemporaryDirectory() as d:
        make_store(d, store)
        start = time.monotonic()
        out = subprocess.run([exe, "--data-dir", d, "--frames", "150", "--log-level", "info"], env=env,
                             capture_output=True, timeout=120, stdin=subprocess.DEVNULL)
        m = STAMP.search(out.stderr.decode(errors="replace"))
        if not m:
            raise SystemExit("no playable frame: %r" % out.stderr[-400:])
        return float(m.group(2)) - start, int(m.group(1))


def main():
    exe = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    x = Xvfb("1280x1024x24")
    try:
        env = dict(x.env(), SDL_AUDIODRIVER="dummy")
        config = os.path.join(tempfile.mkdtemp(prefix="pipfuse-bench-"), "ads.json")
        with open(config, "w") as f:
            f.write('{"urls": [], "checks": [], "names": [], "ids": []}')
        cases = (("later launch", {"wanguo": True}), ("first launch (tutorial)", {}),
                 ("later launch, house-ad configuration", {"wanguo": True, "houseAdConfig": config}))
        for label, store in cases:
            one_run(exe, env, store)  # warm-up: the page cache
            results = [one_run(exe, env, store) for _ in range(runs)]
            secs = [r[0] for r in results]
            print("%s, %d runs: exec to the first frame the tray piece takes a touch: min %.0f ms, "
                  "median %.0f ms, max %.0f ms (frame %d)" %
                  (label, runs, min(secs) * 1e3, statistics.median(secs) * 1e3, max(secs) * 1e3,
                   statistics.median(r[1] for r in results)))
    finally:
        x.close()


if __name__ == "__main__":
    main()
