#!/usr/bin/env python3
"""Start-up figures: machine time (user + system CPU) and peak resident memory of a headless
run from exec to the first frame of the play scene (the 2 s the loading screen waits are
game time, stepped as fast as the frames run), and the wall time of the same.

  python3 bench/startup_to_play.py build/pipfuse [RUNS]

Each run is `pipfuse --headless --control` on a prepared data directory, fed the lines that
step to the play scene and end; the resource figures come from wait4 of that child alone.
A figure to track, never asserted.
"""
import resource
import statistics
import subprocess
import sys
import tempfile
import time

STEP_TO_PLAY = b'{"cmd":"step","seconds":2.0167}\n{"cmd":"state"}\n'


def one_run(exe, data_dir):
    start = time.perf_counter()
    proc = subprocess.Popen([exe, "--headless", "--control", "--data-dir", data_dir, "--clock", "1766400000",
                             "--entropy", "1", "--log-level", "error"],
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    out, _ = proc.communicate(STEP_TO_PLAY)
    wall = time.perf_counter() - start
    # communicate() reaped the child: its usage is now in the children's totals.
    if b'"scene":"GameScene"' not in out:
        raise SystemExit("the play scene did not come: %r" % out[-300:])
    return wall


def main():
    exe = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 20
    walls, cpus, rss = [], [], []
    with tempfile.TemporaryDirectory() as d:
        for i in range(runs):
            before = resource.getrusage(resource.RUSAGE_CHILDREN)
            walls.append(one_run(exe, d))
            after = resource.getrusage(resource.RUSAGE_CHILDREN)
            cpus.append((after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime))
        # The largest peak resident set of any child (kB on Linux).
        rss.append(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)
    print("exec to the first frame of the play scene, %d runs (first launch, then later launches):" % runs)
    print("  machine time (user + sys): median %.1f ms, max %.1f ms" %
          (statistics.median(cpus) * 1e3, max(cpus) * 1e3))
    print("  wall time:                 median %.1f ms, max %.1f ms" %
          (statistics.median(walls) * 1e3, max(walls) * 1e3))
    print("  peak resident memory:      %.1f MiB" % (max(rss) / 1024))


if __name__ == "__main__":
    main()
