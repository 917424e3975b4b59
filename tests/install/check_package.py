"""The Debian package made by scripts/package: exactly the install tree (every file, the same
bytes but for the stripped program), runtime dependencies computed from the binaries, nothing of
the build, and no lintian error or warning.

Run: python3 check_package.py PACKAGE.deb CMAKE BUILD_DIR
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

DEB = CMAKE = BUILD = None

BUILD_ONLY = re.compile(r"(^|/)(include|pkgconfig|cmake|tests?|bench)(/|$)|"
                        r"\.(h|hpp|a|o|la|cmake|pc|stamp)$|CMakeFiles|MANIFEST\.txt$")


def tool(name):
    path = shutil.which(name)
    if not path:
        raise AssertionError(name + " is missing: scripts/setup-deps installs it")
    return path


def tree(root):
    """Relative path -> 'dir', 'link:TARGET' or 'file'."""
    found = {}
    for d, dirs, names in os.walk(root):
        for n in dirs + names:
            p = os.path.join(d, n)
            rel = os.path.relpath(p, root)
            if os.path.islink(p):
                found[rel] = "link:" + os.readlink(p)
            else:
                found[rel] = "dir" if os.path.isdir(p) else "file"
    return found


def is_elf(path):
    with open(path, "rb") as f:
        return f.read(4) == b"\x7fELF"


class Package(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="pipfuse-package-")
        cls.unpacked = os.path.join(cls.tmp.name, "deb")
        subprocess.run([tool("dpkg-deb"), "-x", DEB, cls.unpacked], check=True)
        staged = os.path.join(cls.tmp.name, "stage")
        subprocess.run([CMAKE, "--install", BUILD], env=dict(os.environ, DESTDIR=staged),
                       check=True, capture_output=True)
        cls.staged = staged

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_the_package_is_the_install_tree(self):
        packed, installed = tree(self.unpacked), tree(self.staged)
        self.assertEqual(sorted(set(packed) ^ set(installed)), [])
        self.assertEqual(packed, installed)
        self.assertTrue(any(p.startswith("usr/share/pipfuse/") for p in packed))
        for rel, kind in packed.items():
            if kind != "file":
                continue
            a, b = os.path.join(self.unpacked, rel), os.path.join(self.staged, rel)
            if is_elf(a):
                continue  # stripped in the package
            with open(a, "rb") as fa, open(b, "rb") as fb:
                self.assertEqual(fa.read(), fb.read(), rel)

    def test_nothing_of_the_build_is_packed(self):
        files = tree(self.unpacked)
        self.assertEqual([p for p in files if BUILD_ONLY.search(p)], [])
        self.assertTrue(all(p == "usr" or p.startswith("usr/") for p in files), files)
        elves = [p for p, k in files.items() if k == "file"
                 and is_elf(os.path.join(self.unpacked, p))]
        self.assertIn("usr/games/pipfuse", elves)
        for p in elves:
            out = subprocess.run(["readelf", "-S", os.path.join(self.unpacked, p)],
                                 capture_output=True, text=True, check=True).stdout
            self.assertNotIn(".debug_info", out, p + " is not stripped")

    def test_the_runtime_dependencies_come_from_the_binaries(self):
        fields = subprocess.run([tool("dpkg-deb"), "-f", DEB, "Depends", "Section", "Package"],
                                capture_output=True, text=True, check=True).stdout
        depends = re.search(r"^Depends: (.*)$", fields, re.M).group(1)
        names = {d.strip().split()[0] for d in depends.split(",")}
        # What the program links against, found by dpkg-shlibdeps, never a -dev package.
        for lib in ("libc6", "libstdc++6", "libsqlite3-0", "libsdl2-2.0-0", "libpng16-16"):
            self.assertIn(lib, names, depends)
        self.assertEqual([n for n in names if n.endswith("-dev")], [])
        self.assertIn("Section: games", fields)

    def test_lintian_finds_no_error_or_warning(self):
        out = subprocess.run([tool("lintian"), "--fail-on", "error,warning", "--no-tag-display-limit",
                              DEB], capture_output=True, text=True, timeout=600)
        self.assertEqual(out.returncode, 0, out.stdout + out.stderr)
        self.assertNotRegex(out.stdout, r"(?m)^[EW]: ", out.stdout)


if __name__ == "__main__":
    DEB, CMAKE, BUILD = os.path.abspath(sys.argv[1]), sys.argv[2], os.path.abspath(sys.argv[3])
    del sys.argv[1:4]
    unittest.main()
