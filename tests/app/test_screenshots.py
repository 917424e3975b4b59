"""Screenshots of the game window under Xvfb, with each renderer (the software compositor, and GL
ES on Mesa's software GL): the loading scene, the play scene with a restored board of all seven
values and a two-dice tray piece, and a wide window's letterbox. Each picture is checked for what
must be where, with a tolerance, never against a byte-exact golden file; the two renderers'
pictures of the play scene agree within a tolerance. Run as: python3 test_screenshots.py
PATH_TO_PIPFUSE"""
import json
import os
import sqlite3
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pipfuse_session import saved_game  # noqa: E402
from xvfb import Xvfb  # noqa: E402

PIPFUSE = None


def read_png(path):
    """Width, height and rows of RGB(A) tuples of an 8-bit, non-interlaced PNG."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat, width, height, ctype = 8, b"", 0, 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, ctype, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and interlace == 0 and ctype in (2, 6)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    bpp = 3 if ctype == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, prev = [], bytearray(stride)
    for y in range(height):
        filt = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if filt == 1:
                line[i] = (line[i] + a) & 255
            elif filt == 2:
                line[i] = (line[i] + b) & 255
            elif filt == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif filt == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x * bpp:x * bpp + 3]) for x in range(width)])
        prev = line
    return width, height, rows


def distance(p, q):
    return sum((a - b) ** 2 for a, b in zip(p, q)) ** 0.5


class Screenshots:
    renderer = None

    @classmethod
    def setUpClass(cls):
        cls.x = Xvfb("1280x1100x24")

    @classmethod
    def tearDownClass(cls):
        cls.x.close()

    def shoot(self, seconds, window="450x976", store=None, keys=()):
        tmp = tempfile.mkdtemp(prefix="pipfuse-shot-")
        data = os.path.join(tmp, "data")
        os.makedirs(data)
        if store:
            db = sqlite3.connect(os.path.join(data, "settings.db"))
            db.execute("CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY NOT NULL, value NOT NULL)")
            for k, v in store.items():
                db.execute("INSERT INTO settings VALUES (?, ?)", (k, v))
            db.commit()
            db.close()
        out = os.path.join(tmp, "shot.png")
        script = os.path.join(tmp, "keys.txt")
        with open(script, "w") as f:
            f.writelines("%d %s\n" % k for k in keys)
        subprocess.run([PIPFUSE, "--data-dir", data, "--clock", "1700000000", "--entropy", "1", "--window", window,
                        "--renderer", self.renderer or "auto",
                        "--screenshot", out, "--after", str(seconds), "--keys", script, "--log-level", "error"],
                       env=dict(self.x.env(), SDL_AUDIODRIVER="dummy"), check=True, timeout=120,
                       stdout=subprocess.DEVNULL)
        return read_png(out)

    def test_loading_scene_shows_its_label(self):
        # The play screen's pictures may all be back by the first frame; with a house-ad source
        # the loading screen stays 2 s after loading ends, so the first frame always shows it.
        w, h, rows = self.shoot(1 / 60, store={"wanguo": 1, "houseAdConfig": "/nonexistent/ads.json"})
        self.assertEqual((w, h), (450, 976))
        scale = w / 640.0
        # The label "LOADING" sits 100 design units below the centre: bright pixels there.
        y = int(h - (694 - 100) * scale)
        bright = [p for x in range(int(w * 0.3), int(w * 0.7)) for p in rows[y][x:x + 1] if sum(p) > 500]
        self.assertGreater(len(bright), 10)

    BOARD = {"00": 1, "01": 2, "02": 3, "03": 4, "04": 5, "10": 6, "11": 7}

    def shoot_board(self, renderer=None):
        save = {"Score": 120, "Top": 2, "Down": 5, "DuckPercent": 10.0,
                "DiceArray": [{"pos": k, "color": str(v)} for k, v in self.BOARD.items()]}
        saved, self.renderer = self.renderer, renderer or self.renderer
        try:
            return self.shoot(10, store={"wanguo": 1, "DiceInfo": json.dumps(save)})
        finally:
            self.renderer = saved

    def test_restored_board_shows_seven_distinct_dice_and_the_score(self):
        board = self.BOARD
        w, h, rows = self.shoot_board()
        scale = w / 640.0

        def at(dx, dy):
            return rows[int(h - dy * scale)][int(dx * scale)]

        faces = {}
        for key, value in board.items():
            row, col = int(key[0]), int(key[1])
            cx, cy = 130 + 95 * col, 532 + 94 * row
            faces[value] = at(cx, cy + 40)  # the die's face above the pips and the seven's star
        empty = at(130 + 95 * 4, 532 + 94 * 4)  # station 44 holds no die
        for value, colour in faces.items():
            self.assertGreater(distance(colour, empty), 40, f"die {value} does not show over the empty cell")
        values = sorted(faces)
        for i, a in enumerate(values):
            for b in values[i + 1:]:
                self.assertGreater(distance(faces[a], faces[b]), 20, f"dice {a} and {b} look alike")
        # The score digits (white on the dark header) are drawn around (320, 1285).
        digits = [at(x, 1285) for x in range(280, 360)]
        self.assertTrue(any(sum(p) > 600 for p in digits), "no score digits")
        # The two-dice tray piece: two dice at the tray, left and right of its centre.
        left, right = at(320 - 49, 255 + 40), at(320 + 49, 255 + 40)
        self.assertGreater(distance(left, empty), 40)
        self.assertGreater(distance(right, empty), 40)

    def test_the_same_options_give_the_same_picture(self):
        # Loading ends once its loads are back, which takes wall time while the frames of a
        # screenshot run as fast as they go: the picture waits for them, 3 s of game time
        # after the start shows the play scene in every run.
        shots = [self.shoot(3, store={"wanguo": 1}) for _ in range(3)]
        w, h, rows = shots[0]
        scale = w / 640.0
        digits = [rows[int(h - 1285 * scale)][int(x * scale)] for x in range(280, 360)]
        self.assertTrue(any(sum(p) > 600 for p in digits), "not the play scene: no score digits")
        for other in shots[1:]:
            self.assertEqual(other, shots[0])

    def test_the_pond_and_the_waiting_duck_stay_inside_the_frame(self):
        save = saved_game(120, 2, 0, {"00": 1}, duck=100.0)  # the duck comes at once and waits
        for window in ("450x976", "900x700"):
            with self.subTest(window):
                w, h, rows = self.shoot(2.5, window=window, store={"wanguo": 1, "newOneDuck": 1, "DiceInfo": save})
                scale = min(w / 640.0, h / 1388.0)
                left = (w - 640 * scale) / 2

                def at(dx, dy):
                    return rows[int(h - dy * scale)][int(left + dx * scale)]

                # The background is a vertical gradient: at the frame's right edge, beside the pond,
                # it looks as at its left edge.
                cut = [dy for dy in range(930, 1130, 4) if distance(at(638, dy), at(2, dy)) > 30]
                self.assertEqual(cut, [], "the pond or the duck reaches the frame's right edge")

    def test_the_empty_ring_shows_a_dim_duck_until_the_duck_comes(self):
        def ring(duck):
            save = saved_game(60, 2, 0, {"00": 1}, duck=duck)
            w, h, rows = self.shoot(2.5, window="320x694", store={"wanguo": 1, "newOneDuck": 1, "DiceInfo": save})
            scale = w / 640.0
            # The ring ("yuan") stands at (96, 1090), 110 units wide.
            return [rows[int(h - dy * scale)][int(dx * scale)] for dy in range(1060, 1120, 3) for dx in range(66, 126, 3)]

        waiting, filling = ring(100.0), ring(50.0)
        spread = lambda pixels: max(map(sum, pixels)) - min(map(sum, pixels))  # noqa: E731
        self.assertLess(spread(waiting), 40, "the ring is plain while the duck waits on its pond")
        self.assertGreater(spread(filling), 60, "a duck's outline shows in the ring while the meter fills")
        self.assertLess(max(map(sum, filling)), 500, "the outline is dim")

    def test_game_over_with_a_new_best(self):
        # Every station but "44" holds a die and no two neighbours are equal; the tray's 3 dropped
        # on "44" by the keyboard (the cursor starts on "22") ends the game; the rescue's
        # countdown runs out and the game-over screen comes.
        board = {"%d%d" % (r, c): (r + 2 * c) % 5 + 1 for r in range(5) for c in range(5) if (r, c) != (4, 4)}
        keys = [(200, "Up"), (210, "Up"), (220, "Up"), (230, "Right"), (240, "Right"), (250, "Return")]

        def over(best):
            store = {"wanguo": 1, "BestScore": best, "DiceInfo": saved_game(120, 3, 0, board)}
            return self.shoot(17, window="320x694", store=store, keys=keys)

        new, same = over(50), over(120)  # 120 beats 50; it only equals 120
        w, h, rows = new
        scale = w / 640.0

        def region(shot, x0, x1, y0, y1):
            return [shot[2][int(h - dy * scale)][int(dx * scale)] for dy in range(y0, y1, 3) for dx in range(x0, x1, 3)]

        def differing(x0, x1, y0, y1):
            a, b = region(new, x0, x1, y0, y1), region(same, x0, x1, y0, y1)
            return sum(distance(p, q) > 30 for p, q in zip(a, b))

        self.assertEqual(differing(140, 520, 1064, 1116), 0, '"NEW BEST!" covers the duck meter')
        self.assertEqual(differing(250, 430, 1180, 1222), 0, "the HUD's best label does not show the new best")
        banner = differing(150, 490, 1000, 1050)
        self.assertGreater(banner, 50, '"NEW BEST!" is not shown above the panel')

    def test_wide_window_is_letterboxed(self):
        w, h, rows = self.shoot(1, window="900x700", store={"wanguo": 1})
        self.assertEqual((w, h), (900, 700))
        bar = round((900 - 700 * 640 / 1388) / 2)
        self.assertTrue(bar > 100)
        edge, inside = rows[350][5], rows[350][w // 2]
        self.assertLess(sum(edge), 60, "the bars are dark")
        self.assertEqual(rows[350][bar - 8], edge, "the bar reaches its expected width")
        self.assertEqual(rows[10][5], edge)


class SoftwareScreenshots(Screenshots, unittest.TestCase):
    renderer = "software"

    def test_agrees_with_the_gl_picture(self):
        w, h, soft = self.shoot_board()
        w2, h2, gl = self.shoot_board("gl")
        self.assertEqual((w, h), (w2, h2))
        # Filtering and edge coverage differ a little; the picture must not.
        far = sum(1 for y in range(0, h, 2) for x in range(0, w, 2) if distance(soft[y][x], gl[y][x]) > 48)
        self.assertLess(far / ((h // 2) * (w // 2)), 0.02, f"{far} sampled pixels differ")


class GlScreenshots(Screenshots, unittest.TestCase):
    renderer = "gl"


if __name__ == "__main__":
    PIPFUSE = os.path.abspath(sys.argv.pop(1))
    unittest.main()
