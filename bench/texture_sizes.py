"""Decoded sizes of the generated textures, read from their PNG headers: each sprite sheet and
atlas in megapixels and in MiB as the RGBA8 textures a window uploads, with the totals.

Run: python3 bench/texture_sizes.py build/resources
"""
import glob
import os
import struct
import sys


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("%s is not a PNG" % path)
    return struct.unpack(">II", head[16:24])


def main(root):
    groups = [("sheets", sorted(glob.glob(os.path.join(root, "res", "*.png")))),
              ("atlases", sorted(glob.glob(os.path.join(root, "atlas", "*.png"))))]
    print("| texture | size | Mpx | MiB (RGBA8) |")
    print("| --- | --- | --- | --- |")
    for name, files in groups:
        total = 0
        for path in files:
            w, h = png_size(path)
            total += w * h
            print("| %s | %d x %d | %.3f | %.1f |" % (os.path.relpath(path, root), w, h, w * h / 1e6,
                                                     w * h * 4 / 2 ** 20))
        print("| all %s | | %.3f | %.1f |" % (name, total / 1e6, total * 4 / 2 ** 20))


if __name__ == "__main__":
    main(sys.argv[1])
