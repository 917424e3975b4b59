"""The install tree as a Debian user gets it: `cmake --install` into a DESTDIR gives the program,
its resources, a valid desktop entry with its icons, valid AppStream metadata and a manual page
made from --help; the installed program plays from any working directory.

Run: python3 test_install.py CMAKE BUILD_DIR BINDIR   (BINDIR: the program's folder, e.g. bin)
"""
import gzip
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app"))
from test_screenshots import read_png  # noqa: E402
from xvfb import Xvfb  # noqa: E402

CMAKE = BUILD = BINDIR = None
APP_ID = "org.pipfuse.Pipfuse"
ICON_SIZES = [16, 22, 24, 32, 48, 64, 96, 128, 256, 512]
GAME = re.compile(r"^game 1: score (\d+), pieces (\d+), ")


def install_tree(destdir, prefix="/usr"):
    """Installs the build into destdir under prefix; returns the staged prefix."""
    env = dict(os.environ, DESTDIR=destdir)
    out = subprocess.run([CMAKE, "--install", BUILD, "--prefix", prefix], env=env,
                         capture_output=True, text=True, timeout=120)
    if out.returncode != 0:
        raise AssertionError("cmake --install failed:\n" + out.stdout + out.stderr)
    return destdir + prefix


def files_under(root):
    found = set()
    for d, _, names in os.walk(root):
        for n in names:
            found.add(os.path.relpath(os.path.join(d, n), root))
    return found


def tool(name):
    path = shutil.which(name)
    if not path:
        raise AssertionError(name + " is missing: scripts/setup-deps installs it")
    return path


def run_bot(exe, cwd, *extra):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env["HOME"] = cwd  # nothing of a real user's is touched
    env.pop("XDG_DATA_HOME", None)
    return subprocess.run([exe, "--headless", "--autoplay", "1", "--clock", "1766400000",
                           "--entropy", "5", *extra], cwd=cwd, env=env, capture_output=True,
                          text=True, timeout=240, stdin=subprocess.DEVNULL)


class InstallTree(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="pipfuse-install-")
        cls.usr = install_tree(os.path.join(cls.tmp.name, "stage"))
        cls.files = files_under(cls.usr)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_the_tree_holds_the_program_its_resources_and_the_desktop_files(self):
        expected = {BINDIR + "/pipfuse", "share/applications/%s.desktop" % APP_ID,
                    "share/metainfo/%s.metainfo.xml" % APP_ID, "share/man/man6/pipfuse.6.gz",
                    "share/doc/pipfuse/copyright", "share/doc/pipfuse/changelog.gz",
                    "share/icons/hicolor/scalable/apps/%s.svg" % APP_ID}
        expected |= {"share/icons/hicolor/%dx%d/apps/%s.png" % (s, s, APP_ID) for s in ICON_SIZES}
        # Every resource of the build and nothing else: no build listing, test or header.
        res = files_under(os.path.join(BUILD, "resources")) - {"MANIFEST.txt"}
        self.assertGreater(len(res), 100)
        expected |= {"share/pipfuse/" + f for f in res}
        self.assertEqual(self.files, expected)
        self.assertTrue(os.access(os.path.join(self.usr, BINDIR, "pipfuse"), os.X_OK))

    def test_each_icon_has_the_size_of_its_folder(self):
        for s in ICON_SIZES:
            path = os.path.join(self.usr, "share/icons/hicolor/%dx%d/apps/%s.png" % (s, s, APP_ID))
            with open(path, "rb") as f:
                head = f.read(26)
            self.assertEqual(head[:8], b"\x89PNG\r\n\x1a\n", path)
            self.assertEqual(struct.unpack(">II", head[16:24]), (s, s), path)
            self.assertEqual(head[25], 6, path + ": not RGBA")  # colour type: with alpha
        svg = ET.parse(os.path.join(self.usr, "share/icons/hicolor/scalable/apps/%s.svg" % APP_ID))
        root = svg.getroot()
        self.assertEqual(root.tag, "{http://www.w3.org/2000/svg}svg")
        _, _, w, h = (float(v) for v in root.get("viewBox").split())
        self.assertEqual(w, h)
        self.assertTrue(any(e.tag.endswith("path") for e in root.iter()))

    def test_the_desktop_entry_validates_and_names_what_is_installed(self):
        entry = os.path.join(self.usr, "share/applications/%s.desktop" % APP_ID)
        out = subprocess.run([tool("desktop-file-validate"), entry], capture_output=True, text=True)
        self.assertEqual(out.returncode, 0, out.stdout + out.stderr)
        self.assertEqual(out.stdout + out.stderr, "")  # not even a hint
        with open(entry) as f:
            keys = dict(l.split("=", 1) for l in f.read().splitlines() if "=" in l)
        self.assertEqual(keys["Categories"], "Game;LogicGame;")
        self.assertIn(BINDIR + "/" + keys["Exec"].split()[0], self.files)
        self.assertIn("share/icons/hicolor/48x48/apps/%s.png" % keys["Icon"], self.files)

    def test_the_metainfo_validates_and_matches_the_desktop_entry(self):
        path = os.path.join(self.usr, "share/metainfo/%s.metainfo.xml" % APP_ID)
        out = subprocess.run([tool("appstreamcli"), "validate", "--no-net", "--no-color", path],
                             capture_output=True, text=True)
        self.assertEqual(out.returncode, 0, out.stdout + out.stderr)
        self.assertNotRegex(out.stdout, r"(?m)^[EW]: ", out.stdout)
        root = ET.parse(path).getroot()
        self.assertEqual(root.findtext("id"), APP_ID)
        launchable = root.find("launchable")
        self.assertIn("share/applications/" + launchable.text, self.files)
        controls = {c.text for c in root.iter("control")}
        self.assertTrue({"keyboard", "pointing"} <= controls, controls)
        self.assertIsNotNone(root.find("content_rating"))
        shots = [i.text for i in root.iter("image")]
        with open(os.path.join(os.path.dirname(__file__), "../../README.md")) as f:
            readme = f.read()
        for url in shots:
            self.assertIn("docs/screenshots/" + url.rsplit("/", 1)[1], readme, url)
        self.assertEqual(len(shots), 3)
        version = subprocess.run([os.path.join(self.usr, BINDIR, "pipfuse"), "--version"],
                                 capture_output=True, text=True).stdout.split()[-1]
        self.assertEqual(root.find("releases/release").get("version"), version)

    def test_the_manual_page_is_made_from_the_help_and_renders_cleanly(self):
        page = os.path.join(self.usr, "share/man/man6/pipfuse.6.gz")
        with gzip.open(page, "rt") as f:
            source = f.read()
        # Dated by the release (the changelog's top entry), not by the day of the build.
        meta = ET.parse(os.path.join(self.usr, "share/metainfo/%s.metainfo.xml" % APP_ID))
        year, month, _ = meta.getroot().find("releases/release").get("date").split("-")
        months = ["January", "February", "March", "April", "May", "June", "July", "August",
                  "September", "October", "November", "December"]
        self.assertRegex(source, r'(?m)^\.TH PIPFUSE "6" "%s %s"' % (months[int(month) - 1], year))
        env = dict(os.environ, MANWIDTH="100", LC_ALL="C.UTF-8")
        out = subprocess.run([tool("man"), "--warnings", "-l", page], capture_output=True,
                             text=True, env=env)
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertEqual(out.stderr, "")  # groff warns of nothing
        text = re.sub(r".\x08", "", out.stdout)
        for section in ("SYNOPSIS", "OPTIONS", "KEYS", "FILES", "ENVIRONMENT"):
            self.assertRegex(text, r"(?m)^%s$" % section)
        help_text = subprocess.run([os.path.join(self.usr, BINDIR, "pipfuse"), "--help"],
                                   capture_output=True, text=True).stdout
        options = set(re.findall(r"(?m)^\s+(?:-\w,)?(--[a-z-]+)", help_text))
        self.assertGreater(len(options), 20)
        for option in options:
            self.assertRegex(text, r"(?m)^\s+(?:-\w, ?)?%s\b" % re.escape(option), option)
        for key in ("Space", "Enter", "Escape", "H", "F11"):
            self.assertRegex(text, r"(?m)^\s+%s\b" % key)
        self.assertIn("XDG_DATA_HOME", text)

    def test_the_installed_program_plays_from_another_directory(self):
        exe = os.path.join(self.usr, BINDIR, "pipfuse")
        with tempfile.TemporaryDirectory() as elsewhere:
            out = run_bot(exe, elsewhere)
            self.assertEqual(out.returncode, 0, out.stderr)
            game = GAME.match(out.stdout.splitlines()[0])
            self.assertTrue(game, out.stdout)
            self.assertGreater(int(game.group(2)), 5)  # pieces placed
            # Found its resources: not one picture or sound is missing.
            self.assertNotRegex(out.stderr, r"not found|does not exist|\[error\]", out.stderr)
            # --resources still overrides the installed folder.
            missing = os.path.join(elsewhere, "no-such-folder")
            out = run_bot(exe, elsewhere, "--resources", missing, "--log-level", "warn")
            self.assertIn("the resource directory %s does not exist" % missing, out.stderr)

    def test_the_installed_window_draws_what_the_build_draws(self):
        # The menu entry starts the program with no option: it must find the same pictures. Well
        # into the play screen (the loading screen's end depends on the machine's speed), the two
        # pictures differ only where the tutorial hand and the duck move.
        x = Xvfb("800x1100x24")
        try:
            shots = []
            for exe in (os.path.join(BUILD, "pipfuse"), os.path.join(self.usr, BINDIR, "pipfuse")):
                with tempfile.TemporaryDirectory() as elsewhere:
                    shot = os.path.join(elsewhere, "shot.png")
                    env = dict(x.env(), HOME=elsewhere)
                    env.pop("XDG_DATA_HOME", None)
                    out = subprocess.run([exe, "--clock", "1700000000", "--entropy", "3", "--window",
                                          "320x694", "--screenshot", shot, "--after", "12"],
                                         cwd=elsewhere, env=env, capture_output=True, text=True,
                                         timeout=120, stdin=subprocess.DEVNULL)
                    self.assertEqual(out.returncode, 0, out.stderr)
                    self.assertNotRegex(out.stderr, r"not found|does not exist", out.stderr)
                    shots.append(read_png(shot))
        finally:
            x.close()
        (w, h, built), (w2, h2, installed) = shots
        self.assertEqual((w, h), (w2, h2))
        # Without its pictures the window is one flat colour; the play screen has thousands.
        self.assertGreater(len({p for row in installed for p in row}), 1000)
        differing = sum(1 for a, b in zip(built, installed) for p, q in zip(a, b)
                        if sum((i - j) ** 2 for i, j in zip(p, q)) > 60 ** 2)
        self.assertLess(differing / (w * h), 0.05)

if __name__ == "__main__":
    CMAKE, BUILD, BINDIR = sys.argv[1], os.path.abspath(sys.argv[2]), sys.argv[3]
    del sys.argv[1:4]
    unittest.main()
