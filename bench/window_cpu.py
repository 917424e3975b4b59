"""CPU of the game window while it sits on the play screen, under a private Xvfb, with each
renderer: the process's user + system time over a measuring span after the play scene is up,
as a share of one core, and the pictures the window presented meanwhile. Nothing is touched, so
only the play screen's own animations run.

    python3 bench/window_cpu.py build/pipfuse [SECONDS] [RENDERER...]

The window gets its default size (it fits a 1920 x 1080 screen: 448 x 972 points)."""
import os
import re
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "app"))
from xvfb import Xvfb  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS  # utime, stime


def measure(pipfuse, x, renderer, settle, span):
    tmp = tempfile.mkdtemp(prefix="pipfuse-cpu-")
    data = os.path.join(tmp, "data")
    os.makedirs(data)
    db = sqlite3.connect(os.path.join(data, "settings.db"))
    db.execute("CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY NOT NULL, value NOT NULL)")
    db.execute("INSERT INTO settings VALUES ('wanguo', 1)")  # the tutorial was seen
    db.commit()
    db.close()
    env = dict(x.env(), HOME=tmp, XDG_CACHE_HOME=os.path.join(tmp, "cache"))
    log = open(os.path.join(tmp, "log"), "w+")
    p = subprocess.Popen([pipfuse, "--data-dir", data, "--renderer", renderer, "--log-level", "info"],
                         env=env, stdout=subprocess.DEVNULL, stderr=log)
    try:
        time.sleep(settle)  # loading, then the play scene's entrance
        c0, t0 = cpu_seconds(p.pid), time.monotonic()
        time.sleep(span)
        c1, t1 = cpu_seconds(p.pid), time.monotonic()
    finally:
        p.send_signal(signal.SIGTERM)
        p.wait(timeout=30)
    log.seek(0)
    text = log.read()
    shutil.rmtree(tmp, ignore_errors=True)
    m = re.search(r"(\d+) steps, (\d+) loop turns, (\d+) pictures presented, (\d+) idle sleeps", text)
    size = re.search(r"window: (\d+x\d+) points", text)
    return (c1 - c0) / (t1 - t0) * 100, m.groups() if m else None, size.group(1) if size else "?"


def main():
    pipfuse = os.path.abspath(sys.argv[1])
    span = float(sys.argv[2]) if len(sys.argv) > 2 else 20
    renderers = sys.argv[3:] or ["software", "gl"]
    x = Xvfb("1920x1080x24")
    try:
        for r in renderers:
            share, counts, size = measure(pipfuse, x, r, 8, span)
            print(f"{r:9s} window {size}: {share:5.1f} % of a core over {span:.0f} s on the play screen; "
                  f"whole run: {counts[0] if counts else '?'} steps, {counts[2] if counts else '?'} pictures presented, "
                  f"{counts[3] if counts else '?'} idle sleeps")
    finally:
        x.close()


if __name__ == "__main__":
    main()
