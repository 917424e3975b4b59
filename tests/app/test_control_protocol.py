"""The control protocol itself: malformed lines get ok:false naming the fault and the session
goes on; end of input and quit end with status 0; the view follows --frame; the trace hands
out the side effects of launch and of the commands.

Run: python3 test_control_protocol.py PATH_TO_PIPFUSE
"""
import json
import os
import sqlite3
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pipfuse_session import Session, make_store  # noqa: E402

EXE = None


class ControlProtocol(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.dir.cleanup()

    def test_malformed_lines_are_answered_and_the_session_goes_on(self):
        cases = [
            ("not json", "not JSON"),
            ("", "not JSON"),
            ("[1, 2]", "not a JSON object"),
            ('"step"', "not a JSON object"),
            ("{}", 'missing "cmd"'),
            ('{"cmd": 5}', '"cmd" must be a string'),
            ('{"cmd": "nope"}', 'unknown command "nope"'),
            ('{"cmd": "step"}', 'missing argument "seconds"'),
            ('{"cmd": "step", "seconds": "1"}', '"seconds" must be a number'),
            ('{"cmd": "step", "seconds": -1}', "must not be negative"),
            ('{"cmd": "touch", "phase": "pressed", "x": 1, "y": 2}', '"phase" must be'),
            ('{"cmd": "touch", "phase": "began", "y": 2}', 'missing argument "x"'),
            ('{"cmd": "tap", "x": 1, "y": null}', '"y" must be a number'),
            ('{"cmd": "drag", "from": [1], "to": [2, 3]}', '"from" must be an array of two numbers'),
            ('{"cmd": "drag", "from": [1, 2], "to": [2, 3], "steps": 2.5}', '"steps" must be an integer'),
            ('{"cmd": "drop"}', 'missing argument "key"'),
            ('{"cmd": "drop", "key": 22}', '"key" must be a string'),
            ('{"cmd": "press"}', 'missing argument "selector"'),
            ('{"cmd": "press", "selector": "noSuchHandler"}', 'no visible, enabled button bound to "noSuchHandler"'),
            ('{"cmd": "event", "name": []}', '"name" must be a string'),
            ('{"cmd": "native", "name": "noSuchNative"}', 'unknown native method "noSuchNative"'),
            ('{"cmd": "native", "name": "nativeGiveReward", "args": {}}', '"args" must be an array'),
            ('{"cmd": "native", "name": "GgIdCallBack", "args": [5]}', "must be a string"),
            ('{"cmd": "native", "name": "GgIdCallBack", "args": []}', "takes 1 arguments, not 0"),
            ('{"cmd": "answer", "class": "a/B", "method": "m"}', 'missing argument "returns"'),
            ('{"cmd": "answer", "class": "a/B", "method": "m", "returns": [1]}', '"returns" must be a bool'),
            # Once a stack overflow that ended the session.
            ("[" * 150000, "nested deeper than 256 levels"),
            ('{"cmd": "native", "name": "x", "args": ' + "[" * 300 + "]" * 300 + "}",
             "nested deeper than 256 levels"),
        ]
        with Session(EXE, self.dir.name) as s:
            for line, fault in cases:
                with self.subTest(line=line):
                    answer = s.raw(line)
                    self.assertEqual(answer["ok"], False)
                    self.assertIn(fault, answer["error"])
                    self.assertEqual(set(answer), {"ok", "error"})
            # Still serving, and nothing above ran a frame.
            self.assertEqual(s.state()["t"], 0.0)
            self.assertEqual(s.close(), 0)

    def test_every_answer_is_valid_utf8_json(self):
        # A line with ill-formed UTF-8 is refused, so its bytes never reach a later answer.
        refused = [b'{"cmd": "event", "name": "go\xff"}',
                   b'{"cmd": "native", "name": "GgIdCallBack", "args": ["\xc3\x28"]}',
                   b'{"cmd": "answer", "class": "a/B", "method": "m", "returns": "\xed\xa0\x80"}']
        # Text that a caller prepared in the store with ill-formed bytes is repaired in answers.
        make_store(self.dir.name, {})
        db = sqlite3.connect(os.path.join(self.dir.name, "settings.db"))
        db.execute("INSERT INTO settings (key, value) VALUES (CAST(X'6BFF' AS TEXT), "
                   "CAST(X'61C328' AS TEXT))")
        db.commit()
        db.close()
        with Session(EXE, self.dir.name) as s:
            for line in refused:
                with self.subTest(line=line):
                    answer = s.raw(line)
                    self.assertEqual(answer["ok"], False)
                    self.assertIn("Invalid encoding", answer["error"])
            for cmd in ("trace", "state"):
                answer = s.send(cmd)  # decoded strictly
                self.assertTrue(answer["ok"])
            self.assertEqual(answer["store"]["k\ufffd"], "a\ufffd(")
            self.assertEqual(s.close(), 0)

    def test_the_trace_is_a_bounded_ring_that_counts_what_it_dropped(self):
        capacity, extra = 10000, 25
        with Session(EXE, self.dir.name) as s:
            s.ok("trace")  # the launch's entries
            # Sent in one go: the answers are read after.
            s.write(*(json.dumps({"cmd": "event", "name": "e%d" % i})
                      for i in range(capacity + extra)))
            for _ in range(capacity + extra):
                self.assertTrue(s.answer()["ok"])
            answer = s.ok("trace")
            events = [e["name"] for e in answer["entries"] if e["kind"] == "event"]
            self.assertEqual(len(answer["entries"]), capacity)
            self.assertEqual(answer["dropped"], extra)
            self.assertEqual(events[-1], "e%d" % (capacity + extra - 1))
            self.assertEqual(events[0], "e%d" % extra)
            self.assertEqual(set(s.ok("trace")), {"ok", "entries"})  # nothing dropped since
            self.assertEqual(s.close(), 0)

    def test_a_relative_resources_path_is_taken_from_the_working_directory(self):
        # Once resolved twice against itself: "board file stationPoints.plist is missing".
        exe = os.path.abspath(EXE)
        resources = os.path.join(os.path.dirname(exe), "resources")
        self.assertTrue(os.path.isdir(resources), resources)
        cwd = os.path.dirname(resources)
        for relative in ("resources", "./resources/", os.path.join("..", os.path.basename(cwd),
                                                                   "resources")):
            with self.subTest(relative=relative):
                data = tempfile.mkdtemp(dir=self.dir.name)
                proc = subprocess.run(
                    [exe, "--headless", "--control", "--data-dir", data, "--clock", "1766400000",
                     "--resources", relative],
                    input=b'{"cmd":"step","seconds":3}\n{"cmd":"state"}\n', capture_output=True,
                    cwd=cwd, timeout=60)
                self.assertEqual(proc.returncode, 0)
                state = json.loads(proc.stdout.splitlines()[-1])
                self.assertEqual(len(state["stations"]), 25)
                self.assertNotIn(b"missing", proc.stderr)

    def test_end_of_input_and_quit_end_with_status_zero(self):
        with Session(EXE, self.dir.name) as s:
            self.assertEqual(s.ok("step", seconds=0.5)["t"], 0.5)
            self.assertEqual(s.close(), 0)
        out = subprocess.run([EXE, "--headless", "--control", "--data-dir", self.dir.name],
                             input=b'{"cmd":"quit"}\n{"cmd":"state"}\n', capture_output=True, timeout=60)
        self.assertEqual(out.returncode, 0)
        self.assertEqual([json.loads(l) for l in out.stdout.splitlines()], [{"ok": True}])

    def test_step_runs_whole_frames(self):
        with Session(EXE, self.dir.name) as s:
            self.assertEqual(s.ok("step", seconds=0)["t"], 0.0)
            self.assertAlmostEqual(s.ok("step", seconds=1 / 120 + 1e-9)["t"], 1 / 60)  # rounds to one frame
            self.assertAlmostEqual(s.ok("step", seconds=1)["t"], 61 / 60)
            state = s.state()
            self.assertEqual(state["clock"], 1766400001)

    def test_launch_is_done_before_the_first_command_and_traced(self):
        with Session(EXE, self.dir.name) as s:
            entries = s.ok("trace")["entries"]
            reports = [e["args"][0] for e in entries
                       if e["kind"] == "host" and e["method"] == "loggerStringEvent"]
            self.assertEqual(reports[:3], ["start_loading", "start_imageloading", "start_audioloading"])
            self.assertIn({"t": 0.0, "kind": "scene", "name": "Scene"}, entries)
            self.assertEqual(s.ok("trace")["entries"], [])  # taken
            s.ok("event", name="someEvent")
            self.assertEqual(s.ok("trace")["entries"], [{"t": 0.0, "kind": "event", "name": "someEvent"}])

    def test_the_loading_scene_gives_way_to_the_play_scene_two_seconds_after_loading(self):
        with Session(EXE, self.dir.name) as s:
            s.ok("step", seconds=2.0)
            self.assertEqual(s.state()["scene"], "Scene")
            s.ok("step", seconds=1 / 60)
            self.assertEqual(s.state()["scene"], "GameScene")
            entries = s.ok("trace")["entries"]
            ends = [e["t"] for e in entries if e["kind"] == "host" and e["args"][:1] == ["end_loading"]]
            self.assertEqual(len(ends), 1)
            self.assertAlmostEqual(ends[0], 1 / 60)
            scenes = [e for e in entries if e["kind"] == "scene"]
            self.assertEqual([e["name"] for e in scenes], ["Scene", "GameScene"])  # launch, then play
            self.assertAlmostEqual(scenes[1]["t"], 2 + 1 / 60)

    def test_view_follows_the_frame_size(self):
        cases = [("1080x1920", "FixedWidth", [640, 1920 * 640 / 1080]),
                 ("1080x2400", "FixedHeight", [1080 * 1388 / 2400, 1388]),
                 ("640x1388", "FixedHeight", [640, 1388])]
        for frame, policy, design in cases:
            with self.subTest(frame=frame), Session(EXE, self.dir.name, "--frame", frame) as s:
                view = s.ok("view")
                self.assertEqual(view["policy"], policy)
                self.assertEqual(view["frame"], [float(x) for x in frame.split("x")])
                self.assertAlmostEqual(view["design"][0], design[0], places=3)
                self.assertAlmostEqual(view["design"][1], design[1], places=3)

    def test_a_bad_frame_size_is_refused_with_a_clear_message(self):
        for frame in ("0x1920", "1080x0", "1080", "axb", "-5x10"):
            with self.subTest(frame=frame):
                out = subprocess.run([EXE, "--headless", "--control", "--data-dir", self.dir.name,
                                      "--frame", frame], input=b"", capture_output=True, timeout=60)
                self.assertNotEqual(out.returncode, 0)
                self.assertEqual(out.stdout, b"")
                self.assertIn(b"--frame", out.stderr)

    def test_help_and_version(self):
        out = subprocess.run([EXE, "--help"], capture_output=True, timeout=60)
        self.assertEqual(out.returncode, 0)
        for option in (b"--data-dir", b"--headless", b"--control", b"--autoplay", b"--clock", b"--entropy",
                       b"--frame", b"--resources"):
            self.assertIn(option, out.stdout)
        out = subprocess.run([EXE, "--version"], capture_output=True, timeout=60)
        self.assertEqual(out.returncode, 0)
        self.assertTrue(out.stdout.startswith(b"pipfuse "))


if __name__ == "__main__":
    EXE = os.path.abspath(sys.argv.pop(1))
    unittest.main()
