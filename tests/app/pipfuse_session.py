"""Drives `pipfuse --headless --control` line by line for the end-to-end tests and benches.

Standard library only. A Session prepares nothing by itself: make the data directory first
(make_store writes settings.db with exactly the protocol's table), then start the session.
"""
import json
import os
import queue
import signal
import sqlite3
import subprocess
import sys
import tempfile
import threading

EPOCH = 1766400000
# Generous: a shared machine can be slow; the limit only turns a hang into a failure.
ANSWER_TIMEOUT = 60


def main_args(**defaults):
    """For a test's __main__: takes the program's path (the first argument) and the integer
    options named by `defaults` (--rounds N for rounds=30) out of sys.argv, leaving the rest to
    unittest. Returns (absolute path, {name: value})."""
    exe = os.path.abspath(sys.argv.pop(1))
    values = dict(defaults)
    args = sys.argv[1:]
    for name in defaults:
        flag = "--" + name
        if flag in args:
            i = args.index(flag)
            values[name] = int(args[i + 1])
            del args[i:i + 2]
    sys.argv[1:] = args
    return exe, values


def decode_answer(line):
    """One answer line as the protocol promises it: strict UTF-8 JSON (no NaN or Infinity)
    holding an object. ValueError naming the line otherwise."""
    def no_constant(name):
        raise ValueError("%s is not JSON" % name)
    try:
        doc = json.loads(line.decode("utf-8"), parse_constant=no_constant)
    except (UnicodeDecodeError, ValueError) as e:
        raise ValueError("answer %r is not UTF-8 JSON: %s" % (line[:300], e)) from None
    if not isinstance(doc, dict):
        raise ValueError("answer %r is not an object" % line[:300])
    return doc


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
    def __init__(self, exe, data_dir, *extra, clock=EPOCH, entropy=7, env=None):
        """`env`: variables added to this process's environment."""
        args = [exe, "--headless", "--control", "--data-dir", data_dir]
        if clock is not None:
            args += ["--clock", str(clock)]
        if entropy is not None:
            args += ["--entropy", str(entropy)]
        args += list(extra)
        self.stderr = tempfile.TemporaryFile()
        self.proc = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=self.stderr, env=dict(os.environ, **(env or {})))
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            self.lines.put(line)
        self.lines.put(None)

    def write(self, *lines):
        """Sends lines (str or bytes) without waiting for their answers."""
        data = b"".join((l.encode() if isinstance(l, str) else l) + b"\n" for l in lines)
        self.proc.stdin.write(data)
        self.proc.stdin.flush()

    def next_line(self, timeout=ANSWER_TIMEOUT):
        """The next answer line as it came (bytes), None once the program has ended;
        queue.Empty when none comes within `timeout` seconds (0: only one already there)."""
        return self.lines.get(block=timeout > 0, timeout=timeout if timeout > 0 else None)

    def answer(self, timeout=ANSWER_TIMEOUT):
        """The next answer, decoded by decode_answer()."""
        line = self.next_line(timeout)
        if line is None:
            raise RuntimeError("pipfuse ended (status %s); stderr:\n%s"
                               % (self.proc.wait(timeout=ANSWER_TIMEOUT), self.error_text()))
        return decode_answer(line)

    def raw(self, line):
        """Sends one raw line (str or bytes); returns the decoded answer."""
        self.write(line)
        return self.answer()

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

    def kill(self):
        """SIGKILL, as a power cut or the system's task killer would end it."""
        self.proc.send_signal(signal.SIGKILL)
        self.proc.wait(timeout=ANSWER_TIMEOUT)

    def rss_kib(self):
        """The process's resident set now, in KiB."""
        with open("/proc/%d/status" % self.proc.pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        return 0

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
