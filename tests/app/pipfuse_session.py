"""Drives `pipfuse --headless --control` line by line for the end-to-end tests and benches.

Standard library only. A Session prepares nothing by itself: make the data directory first
(make_store writes settings.db with exactly the protocol's table), then start the session.
"""
import json
import os
import queue
import sqlite3
import subprocess
import tempfile
import threading

EPOCH = 1766400000
# Generous: a shared machine can be slow; the limit only turns a hang into a failure.
ANSWER_TIMEOUT = 60


def make_store(data_dir, values):
    """Writes DIR/settings.db with the given keys (bool as 0/1, int, str as TEXT)."""
    os.makedirs(data_dir, exist_ok=True)
    db = sqlite3.connect(os.path.join(data_dir, "settings.db"))
    db.execute("CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY NOT NULL, value NOT NULL)")
    for k, v in values.items():
        if isinstance(v, bool):
            v = int(v)
        db.execute("INSERT OR REPLACE INTO settings (key, value) VALUES (?, ?)", (k, v))
    db.commit()
    db.close()


def read_store(data_dir):
    db = sqlite3.connect(os.path.join(data_dir, "settings.db"))
    rows = dict(db.execute("SELECT key, value FROM settings"))
    db.close()
    return rows


def saved_game(score, top, down, dice, duck=0.0):
    """The "DiceInfo" text: dice maps "%02d" keys to values."""
    return json.dumps({"Score": score, "Top": top, "Down": down, "DuckPercent": duck,
                       "DiceArray": [{"pos": k, "color": str(v)} for k, v in sorted(dice.items())]})


class Session:
    def __init__(self, exe, data_dir, *extra, clock=EPOCH, entropy=7):
        args = [exe, "--headless", "--control", "--data-dir", data_dir]
        if clock is not None:
            args += ["--clock", str(clock)]
        if entropy is not None:
            args += ["--entropy", str(entropy)]
        args += list(extra)
        self.stderr = tempfile.TemporaryFile()
        self.proc = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=self.stderr)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            self.lines.put(line)
        self.lines.put(None)

    def raw(self, line):
        """Sends one raw line; returns the decoded answer."""
        self.proc.stdin.write(line.encode() + b"\n")
        self.proc.stdin.flush()
        answer = self.lines.get(timeout=ANSWER_TIMEOUT)
        if answer is None:
            raise RuntimeError("pipfuse ended; stderr:\n" + self.error_text())
        return json.loads(answer)

    def send(self, cmd, **args):
        return self.raw(json.dumps(dict(cmd=cmd, **args)))

    def ok(self, cmd, **args):
        answer = self.send(cmd, **args)
        if not answer.get("ok"):
            raise AssertionError("%s %s failed: %s" % (cmd, args, answer))
        return answer

    def state(self):
        return self.ok("state")

    def step_until(self, predicate, limit=30.0, step=0.1):
        """Steps game time until predicate(state) holds; returns that state."""
        t = 0.0
        while t <= limit:
            s = self.state()
            if predicate(s):
                return s
            self.ok("step", seconds=step)
            t += step
        raise AssertionError("not reached within %.1f game seconds; last state: %s" % (limit, s))

    def play_scene(self, limit=10.0):
        """Steps until the play layer has its board and a landed tray piece."""
        return self.step_until(lambda s: s["scene"] == "GameScene" and s["tray"] is not None
                               and s["tray"]["landed"], limit)

    def close(self):
        """Ends the input; returns the exit status."""
        self.proc.stdin.close()
        rc = self.proc.wait(timeout=ANSWER_TIMEOUT)
        return rc

    def error_text(self):
        """What the program wrote to standard error so far (while the session is open)."""
        if self.stderr.closed:
            return ""
        self.stderr.seek(0)
        return self.stderr.read().decode(errors="replace")

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        for f in (self.proc.stdin, self.proc.stdout, self.stderr):
            try:
                f.close()
            except (OSError, ValueError):
                pass
