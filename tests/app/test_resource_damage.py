"""Damaged resources: each kind of shipped file (layout, property list, font, font page (the play
screen's atlas), picture index, sprite sheet picture, particle definition) is in turn replaced by junk in a copy of the resources; the
game must log the file by name and play on: the restored board comes back, a piece is dropped
and the piece that each file serves is played (a merge, a column rocket, a UFO), the next
piece arrives, the game saves on going to the background and ends with status 0.

Run: python3 test_resource_damage.py PATH_TO_PIPFUSE
"""
import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pipfuse_session import Session, make_store, read_store, saved_game  # noqa: E402

EXE = None
JUNK = b"\x00\xffdamaged \x89PNG<?xml {[" * 4
BOARD = {"00": 1, "01": 1, "12": 3, "13": 3, "33": 5}
COLUMN_ROCKET, UFO = 100, 101

# kind, file below the resources, the tray piece that makes the game use it.
CASES = [
    ("layout", "ccb/efxCrush_S_H.ccbi", COLUMN_ROCKET),
    ("property list", "res/huang.plist", 1),
    ("font", "fonts/Font0.fnt", 1),
    ("font page, the play screen's atlas", "atlas/play.png", 1),
    ("picture index", "pictures.plist", 1),
    ("sheet picture", "res/suikuai.png", COLUMN_ROCKET),
    ("particle definition", "particle/particle4.plist", UFO),
]


def resource_copy(dest, damaged=None):
    """The build's resources as links, with `damaged` (a relative path) replaced by junk."""
    src = os.path.join(os.path.dirname(EXE), "resources")
    shutil.copytree(src, dest, copy_function=os.symlink)
    if damaged:
        path = os.path.join(dest, damaged)
        os.remove(path)
        with open(path, "wb") as f:
            f.write(JUNK)


def ready(s):
    """Steps until a tray piece waits (an item piece never reports itself landed)."""
    return s.step_until(lambda st: st["scene"] == "GameScene" and st["tray"] is not None
                        and (st["tray"]["landed"] or st["tray"]["kind"] >= COLUMN_ROCKET))


class ResourceDamage(unittest.TestCase):
    def play(self, tmp, damaged, top):
        """Plays the scenario on resources with `damaged` spoiled; returns the log."""
        resources = os.path.join(tmp, "resources")
        data = os.path.join(tmp, "data")
        resource_copy(resources, damaged)
        make_store(data, {"wanguo": True, "DiceInfo": saved_game(9, top, 0, BOARD)})
        with Session(EXE, data, "--resources", resources) as s:
            state = ready(s)
            self.assertEqual({d["name"]: d["tag"] for d in state["dice"]}, BOARD)
            self.assertEqual(state["tray"]["top"], top)
            self.assertTrue(s.ok("drop", key="02")["placed"])
            s.ok("step", seconds=3)
            state = ready(s)
            self.assertNotEqual({d["name"]: d["tag"] for d in state["dice"]}, BOARD,
                                "the piece changed nothing on the board")
            free = [st["key"] for st in state["stations"] if not st["occupied"]]
            s.ok("drop", key=free[0])
            s.ok("step", seconds=2)
            ready(s)
            s.ok("background")
            log = s.error_text()
            self.assertEqual(s.close(), 0, log)
        self.assertNotEqual(read_store(data)["DiceInfo"], "")
        return log

    def test_each_damaged_kind_is_logged_by_name_and_the_game_plays_on(self):
        with tempfile.TemporaryDirectory() as tmp:
            clean = {top: self.play(os.path.join(tmp, "clean%d" % top), None, top)
                     for top in sorted({c[2] for c in CASES})}
        for kind, rel, top in CASES:
            name = os.path.basename(rel)
            with self.subTest(kind=kind, file=rel):
                self.assertNotIn(name, clean[top], "undamaged, the log names it already")
                with tempfile.TemporaryDirectory() as tmp:
                    log = self.play(tmp, rel, top)
                self.assertIn(name, log, "the damaged %s is not named in the log" % kind)


if __name__ == "__main__":
    EXE = os.path.abspath(sys.argv.pop(1))
    unittest.main()
