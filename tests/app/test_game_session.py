"""End-to-end games through the control protocol on a prepared data directory: the first and a
later launch, a saved game restored and visible, a drop that merges, and going to the
background writing the saved game and its time stamp.

Run: python3 test_game_session.py PATH_TO_PIPFUSE
"""
import json
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pipfuse_session import EPOCH, Session, make_store, read_store, saved_game  # noqa: E402

EXE = None


def dice(state):
    return {d["name"]: d["tag"] for d in state["dice"]}


class GameSession(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.data = self.dir.name

    def tearDown(self):
        self.dir.cleanup()

    def test_first_launch_starts_the_tutorial_and_a_later_one_does_not(self):
        with Session(EXE, self.data) as s:
            state = s.state()
            self.assertEqual(state["store"]["wanguo"], 1)
            self.assertEqual(state["game"]["tutorialStep"], 4)
            self.assertEqual(s.close(), 0)
        self.assertEqual(read_store(self.data)["wanguo"], 1)
        with Session(EXE, self.data) as s:
            state = s.state()
            self.assertEqual(state["game"]["tutorialStep"], -1)
            # The rating check ran: more than a day since an absent "firstUp" (read as 0).
            self.assertTrue(state["game"]["ratingDue"])

    def test_a_prepared_saved_game_is_restored_and_visible(self):
        board = {"00": 3, "01": 5, "12": 7, "44": 1}
        make_store(self.data, {"wanguo": True, "BestScore": 40,
                               "DiceInfo": saved_game(27, 4, 0, board, duck=42.5)})
        with Session(EXE, self.data) as s:
            state = s.play_scene()
            self.assertEqual(dice(state), board)
            self.assertEqual(state["score"], 27)
            self.assertEqual(state["scoreLabel"], "27")
            self.assertEqual(state["bestScoreLabel"], "40")
            self.assertEqual(state["tray"]["kind"], 1)
            self.assertEqual(state["tray"]["top"], 4)
            occupied = {st["key"] for st in state["stations"] if st["occupied"]}
            self.assertEqual(occupied, set(board))
            self.assertEqual(len(state["stations"]), 25)
            # Restored, then shown on the meter, which holds whole percents.
            self.assertEqual(state["game"]["duckPercent"], 42.0)
            for d in state["dice"]:
                self.assertEqual(d["z"], 55 - int(d["name"]))
            self.assertIn("choiceNodeExit", state["children"])

    def test_a_drop_that_merges(self):
        make_store(self.data, {"wanguo": True, "DiceInfo": saved_game(0, 2, 0, {"00": 2, "01": 2})})
        with Session(EXE, self.data) as s:
            state = s.play_scene()
            self.assertEqual((state["tray"]["kind"], state["tray"]["top"]), (1, 2))
            answer = s.ok("drop", key="02")
            self.assertTrue(answer["placed"])
            after = s.state()
            self.assertIsNone(after["tray"])  # empty for 0.4 s after a placement
            self.assertEqual(dice(after), {"00": 2, "01": 2, "02": 2})
            s.ok("step", seconds=1.5)
            merged = s.state()
            self.assertEqual(dice(merged), {"02": 3})
            self.assertEqual(merged["score"], 6)
            self.assertEqual(merged["scoreLabel"], "6")
            self.assertEqual({st["key"] for st in merged["stations"] if st["occupied"]}, {"02"})
            self.assertIsNotNone(merged["tray"])  # the next piece came

    def test_a_drop_beside_the_board_returns_the_piece(self):
        make_store(self.data, {"wanguo": True, "DiceInfo": saved_game(0, 2, 0, {"00": 2})})
        with Session(EXE, self.data) as s:
            s.play_scene()
            self.assertFalse(s.ok("drop", key="00")["placed"])  # occupied
            state = s.state()
            self.assertEqual(dice(state), {"00": 2})
            self.assertIsNotNone(state["tray"])
            answer = s.send("drop", key="55")
            self.assertFalse(answer["ok"])

    def test_background_writes_the_saved_game_and_the_time(self):
        make_store(self.data, {"wanguo": True, "DiceInfo": saved_game(5, 3, 0, {"10": 6, "11": 1})})
        with Session(EXE, self.data) as s:
            s.play_scene()
            s.ok("step", seconds=1)
            before = s.state()
            s.ok("background")
            entries = s.ok("trace")["entries"]
            self.assertIn("saveToFile", [e.get("name") for e in entries if e["kind"] == "event"])
            store = s.state()["store"]
            self.assertEqual(store["enterBackTime"], str(before["clock"]))
            saved = json.loads(store["DiceInfo"])
            self.assertEqual(saved["Score"], 5)
            self.assertEqual(saved["Top"], 3)
            self.assertEqual(saved["DiceArray"], [{"pos": "10", "color": "6"}, {"pos": "11", "color": "1"}])
            # In the background no frame runs; the clock goes on.
            t = s.state()["t"]
            s.ok("step", seconds=10)
            self.assertEqual(s.state()["t"], t)
            s.ok("foreground")
            state = s.state()
            self.assertEqual(state["store"]["Qv_OpenTime"], before["clock"] + 10)
            self.assertEqual(s.close(), 0)
        self.assertEqual(json.loads(read_store(self.data)["DiceInfo"])["Score"], 5)

    def test_taps_turns_drags_and_buttons_go_through_the_touch_dispatch(self):
        make_store(self.data, {"wanguo": True, "DiceInfo": saved_game(12, 2, 3, {"00": 1})})
        with Session(EXE, self.data) as s:
            tray = s.play_scene()["tray"]
            self.assertEqual((tray["kind"], tray["top"], tray["down"], tray["orientation"]), (2, 2, 3, "Left"))
            self.assertTrue(s.ok("rotate")["claimed"])
            self.assertEqual(s.state()["tray"]["orientation"], "Top")  # a quarter turn clockwise
            self.assertFalse(s.ok("tap", x=5, y=5)["claimed"])  # nothing there
            # Dragged up and let go above the board: back to the tray.
            answer = s.ok("drag", **{"from": [tray["x"], tray["y"]], "to": [tray["x"], tray["y"] + 1000], "steps": 4})
            self.assertTrue(answer["claimed"])
            after = s.state()
            self.assertEqual((after["tray"]["x"], after["tray"]["y"]), (tray["x"], tray["y"]))
            self.assertEqual(dice(after), {"00": 1})
            # The settings panel: the sound switch, then the restart.
            s.ok("trace")
            s.ok("press", selector="2")
            self.assertEqual(s.state()["store"]["effect"], 1)
            s.ok("press", selector="1")
            self.assertEqual(s.state()["score"], 0)  # at once
            s.ok("step", seconds=0.6)
            state = s.state()
            self.assertEqual(state["scene"], "GameScene")
            self.assertEqual(dice(state), {})  # a restart restores nothing
            scenes = [e for e in s.ok("trace")["entries"] if e["kind"] == "scene"]
            self.assertEqual([e["name"] for e in scenes], ["GameScene"])

    def test_native_methods_and_host_answers(self):
        make_store(self.data, {"wanguo": True})
        with Session(EXE, self.data) as s:
            s.play_scene()
            s.ok("trace")
            s.ok("native", name="nativeGiveReward", args=[])
            s.ok("native", name="nativeGiveReward")
            entries = s.ok("trace")["entries"]
            self.assertEqual([e["name"] for e in entries if e["kind"] == "event"], ["getReward", "getReward"])
            self.assertEqual(s.state()["store"]["Qv_RWDNum"], 2)
            self.assertTrue(s.ok("native", name="placeInfoCallBack", args=["de", "AT", "u1", "pipfuse"])["ok"])
            s.ok("answer", **{"class": "qvinter/InitDataUtil", "method": "getZipIsComplete", "returns": True})


if __name__ == "__main__":
    EXE = os.path.abspath(sys.argv.pop(1))
    unittest.main()
