"""A protocol monkey: random commands for a fixed seed (touches at random points, taps, drags,
drops, steps, rotations, presses of real and unknown handlers, background and foreground,
native calls with random arguments, custom events, host answers, state and trace reads,
malformed lines) sent to one game, with the process restarted on the same data directory
half way. No crash, no hang (an answer within ANSWER_TIMEOUT), every answer one valid UTF-8
JSON object with a boolean "ok", and resident memory flat: after the first fifth of a
process's events its resident set may grow by at most RSS_GROWTH_MIB.

Run: python3 test_protocol_monkey.py PATH_TO_PIPFUSE [--events N] [--seed S]
(scripts/check: 100,000 events; by hand a million, --events 1000000).
"""
import json
import os
import queue
import random
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pipfuse_session import ANSWER_TIMEOUT, Session, decode_answer, main_args, make_store  # noqa: E402

EXE = None
EVENTS = 100_000
SEED = 11
RSS_GROWTH_MIB = 16
WINDOW = 64  # lines sent ahead of their answers

KEYS = ["%d%d" % (i, j) for i in range(5) for j in range(5)] + ["55", "", "5", "-1", "0a"]
SELECTORS = ["1", "2", "Restart1", "closeitemchoose", "itemchoose", "jili", "jumpToGG", "xjili",
             "xuan1", "xuan2", "xuan3", "onCloseClick", "onDownloadClick", "nothing"]
EVENTS_NAMED = ["saveToFile", "randomChoice1", "randomChoice2", "randomChoice3", "randomChoice4",
                "randomChoice5", "randomChoice6", "startRota", "resue", "shockNodes",
                "DuckComplete", "getReward", "unknownEvent"]
NATIVES = ["nativebackToc", "placeInfoCallBack", "GgIdCallBack", "udidCallBack",
           "nativeInterLoaded", "nativeVideoLoaded", "nativeGiveReward", "nativeshowInterSuccess",
           "nativeUnknown"]
HOST_METHODS = [("qvinter/InitDataUtil", "getNetStatus"), ("org/pipfuse/AppActivity", "isVideoReady"),
                ("qvinter/InitDataUtil", "getZipIsComplete"), ("x/Y", "z")]


class Monkey:
    """Random protocol lines from one seeded generator."""

    def __init__(self, rng):
        self.r = rng

    def point(self):
        return self.r.uniform(-60, 700), self.r.uniform(-60, 1450)

    def text(self):
        return self.r.choice(["", "a", "bubbles", "../x", "\u00e9t\u00e9", "x" * 300, "http://127.0.0.1:9/0.zip"])

    def arg(self):
        kind = self.r.randrange(4)
        if kind == 0:
            return self.r.randint(-3, 1000)
        if kind == 1:
            return self.text()
        if kind == 2:
            return [self.text() for _ in range(self.r.randint(0, 4))]
        return None

    def line(self):
        r = self.r
        x, y = self.point()
        p = r.random()
        if p < 0.25:
            cmd = {"cmd": "touch", "phase": r.choice(["began", "moved", "moved", "ended", "cancelled"]),
                   "x": x, "y": y}
        elif p < 0.33:
            cmd = {"cmd": "tap", "x": x, "y": y}
        elif p < 0.37:
            cmd = {"cmd": "drag", "from": [x, y], "to": list(self.point()), "steps": r.randint(0, 12)}
        elif p < 0.47:
            cmd = {"cmd": "drop", "key": r.choice(KEYS)}
        elif p < 0.62:
            cmd = {"cmd": "step", "seconds": r.choice([0, 1 / 60, 0.1, 0.3, 0.5])}
        elif p < 0.65:
            cmd = {"cmd": "rotate"}
        elif p < 0.70:
            cmd = {"cmd": "press", "selector": r.choice(SELECTORS)}
        elif p < 0.73:
            cmd = {"cmd": "background"}
        elif p < 0.76:
            cmd = {"cmd": "foreground"}
        elif p < 0.80:
            name = r.choice(NATIVES)
            if name == "nativebackToc":
                n = r.randint(0, 3)
                args = [[self.text() for _ in range(n)] for _ in range(4)] + \
                       [r.randint(-5, 400), 0, r.randint(-1, 3)]
            else:
                args = [self.arg() for _ in range(r.randint(0, 3))]
            cmd = {"cmd": "native", "name": name, "args": args}
        elif p < 0.83:
            cmd = {"cmd": "event", "name": r.choice(EVENTS_NAMED)}
        elif p < 0.85:
            cls, method = r.choice(HOST_METHODS)
            cmd = {"cmd": "answer", "class": cls, "method": method,
                   "returns": r.choice([True, False, 0, 1, 7, "x", ""])}
        elif p < 0.90:
            cmd = {"cmd": "state"}
        elif p < 0.95:
            cmd = {"cmd": "trace"}
        else:
            return self.bad()
        return json.dumps(cmd).encode()

    def bad(self):
        r = self.r
        choices = [
            b"not json", b"", b"[]", b"{}", b'{"cmd":5}', b'{"cmd":"nope"}',
            b'{"cmd":"step","seconds":"x"}', b'{"cmd":"step","seconds":-1}',
            b'{"cmd":"touch","phase":"began"}', b'{"cmd":"drag","from":[1],"to":[2,3]}',
            b'{"cmd":"native","name":"nativeGiveReward","args":{}}',
            b'{"cmd":"press","selector":"\xff\xfe"}', b'{"cmd":"event","name":"\xc3"}',
            b"[" * r.randint(1, 2000), b'{"a":' * r.randint(1, 500),
            bytes(r.randrange(32, 256) for _ in range(r.randint(1, 40))),
        ]
        return r.choice(choices)


class Process(Session):
    """One pipfuse under control, fed ahead of its answers through a bounded window."""

    def __init__(self, data):
        # A small quarantine, so that an ASan build's freed memory does not read as growth.
        super().__init__(EXE, data, "--log-level", "error",
                         env={"ASAN_OPTIONS": os.environ.get("ASAN_OPTIONS", "") + ":quarantine_size_mb=8"})
        self.sent = queue.Queue()

    def stderr_tail(self):
        return "\n".join(self.error_text().splitlines()[-50:])

    def send_ahead(self, test, line):
        while self.sent.qsize() >= WINDOW:
            self.check_answers(test, block=True)
        self.sent.put(line)
        self.write(line)

    def check_answers(self, test, block=False):
        while True:
            try:
                answer = self.next_line(ANSWER_TIMEOUT if block else 0)
            except queue.Empty:
                if block:
                    raise AssertionError("no answer within %d s: a hang" % ANSWER_TIMEOUT)
                return
            if answer is None:
                raise AssertionError("pipfuse ended (status %s); stderr ends:\n%s"
                                     % (self.proc.wait(timeout=ANSWER_TIMEOUT), self.stderr_tail()))
            line = self.sent.get()
            try:
                doc = decode_answer(answer)
            except ValueError as e:
                test.fail("%s (to %r)" % (e, line[:200]))
            test.assertIsInstance(doc.get("ok"), bool, "answer %r to %r" % (answer[:300], line[:200]))
            if block:
                return

    def drain(self, test):
        while not self.sent.empty():
            self.check_answers(test, block=True)

    def finish(self, test):
        self.drain(test)
        test.assertEqual(self.close(), 0, "exit status; stderr ends:\n%s" % self.stderr_tail())


class ProtocolMonkey(unittest.TestCase):
    def test_random_commands_keep_the_session_sound(self):
        repro = "python3 %s %s --events %d --seed %d" % (os.path.abspath(__file__), EXE, EVENTS, SEED)
        monkey = Monkey(random.Random(SEED))
        with tempfile.TemporaryDirectory() as data:
            make_store(data, {"wanguo": True})
            halves = [EVENTS // 2, EVENTS - EVENTS // 2]
            done = 0
            for n in halves:
                with Process(data) as p:
                    self.run_process(p, monkey, n, done, repro)
                    p.finish(self)
                done += n

    def run_process(self, p, monkey, n, done, repro):
        warm = max(1, n // 5)
        base = peak = None
        for i in range(n):
            line = monkey.line()
            try:
                p.send_ahead(self, line)
                p.check_answers(self)
            except AssertionError as e:
                raise AssertionError("event %d: %s\nrerun: %s" % (done + i, e, repro)) from None
            if i == warm or (i > warm and i % 5000 == 0):
                p.drain(self)
                rss = p.rss_kib()
                if base is None:
                    base = rss
                peak = max(peak or rss, rss)
        p.drain(self)
        growth = (peak - base) / 1024
        print("%d events: resident set %.1f MiB after warm-up, peak %.1f MiB (+%.1f MiB)"
              % (n, base / 1024, peak / 1024, growth), file=sys.stderr)
        self.assertLessEqual(growth, RSS_GROWTH_MIB,
                             "resident memory grew by %.1f MiB\nrerun: %s" % (growth, repro))


if __name__ == "__main__":
    EXE, options = main_args(events=EVENTS, seed=SEED)
    EVENTS, SEED = options["events"], options["seed"]
    unittest.main()
