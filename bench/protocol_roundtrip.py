#!/usr/bin/env python3
"""Round trip of control-protocol commands on a full board: `state` (the largest answer) and a
one-frame `step`, measured from writing the line to reading the answer.

  python3 bench/protocol_roundtrip.py build/pipfuse [COUNT] [--direct build/bench/protocol_client]

Prints the median, 90th and 99th percentile in microseconds and the size of the state answer.
A figure to track, never asserted (machines are shared and noisy). This script's own reader
thread and queue add 150-230 us to every round trip; with --direct the same board is timed by
the small C++ client instead, which adds next to nothing and also times `view` as the floor
of the pipes themselves.
"""
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "app"))
from pipfuse_session import Session, make_store, saved_game  # noqa: E402


def full_board():
    # Every station but "22" holds a die, no three equal ones touching.
    board = {}
    for r in range(5):
        for c in range(5):
            if (r, c) != (2, 2):
                board["%d%d" % (r, c)] = 1 + (r * 2 + c * 3) % 6 if (r + c) % 2 else 1 + (r + c * 2) % 6
    return board


def measure(session, line, count):
    times = []
    for _ in range(count):
        start = time.perf_counter()
        session.raw(line)
        times.append((time.perf_counter() - start) * 1e6)
    times.sort()
    return times


def main():
    args = sys.argv[1:]
    direct = None
    if "--direct" in args:
        i = args.index("--direct")
        direct = args[i + 1]
        del args[i:i + 2]
    exe = args[0]
    count = int(args[1]) if len(args) > 1 else 2000
    with tempfile.TemporaryDirectory() as d:
        make_store(d, {"wanguo": True, "DiceInfo": saved_game(100, 3, 0, full_board())})
        if direct:
            subprocess.run([direct, str(count), "--", exe, "--headless", "--control", "--data-dir", d,
                            "--clock", "1766400000", "--entropy", "7", "--log-level", "error"],
                           check=True)
            return
        with Session(exe, d, "--log-level", "error") as s:
            state = s.step_until(lambda st: st["scene"] == "GameScene" and st["tray"] is not None, limit=10)
            size = len(json.dumps(s.raw('{"cmd":"state"}'), separators=(",", ":")))
            print("board: %d dice, %d stations; state answer about %d bytes" %
                  (len(state["dice"]), len(state["stations"]), size))
            for name, line in (("state", '{"cmd":"state"}'), ("step 1 frame", '{"cmd":"step","seconds":0.0167}')):
                measure(s, line, 50)  # warm up
                t = measure(s, line, count)
                print("%-13s median %7.1f us  p90 %7.1f us  p99 %7.1f us  (%d round trips)" %
                      (name, statistics.median(t), t[int(0.9 * len(t))], t[int(0.99 * len(t))], count))
            s.close()


if __name__ == "__main__":
    main()
