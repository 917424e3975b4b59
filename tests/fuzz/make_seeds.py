#!/usr/bin/env python3
"""Writes the small hand-made seed files of corpus/ (run by hand after changing a seed here).

The seeds are kept in the tree; scripts/fuzz adds the project's own resources of each kind
(layouts of resources/ccb, and the build's generated plists, fonts, particles and pictures).
"""
import io
import json
import os
import plistlib
import sqlite3
import struct
import sys
import tempfile
import zipfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def put(target, name, data):
    d = os.path.join(HERE, "corpus", target)
    os.makedirs(d, exist_ok=True)
    if isinstance(data, str):
        data = data.encode()
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


def png(width, height, colour_type, depth, rows):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    ihdr = struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, 0)
    raw = b"".join(b"\0" + r for r in rows)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")


def zipped(entries):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in entries:
            z.writestr(name, data)
    return buf.getvalue()


def main():
    # Property lists, both forms.
    station = {"Points": [{"key": 0, "x": 130.0, "y": 431.0}, {"key": 1, "x": 225.0, "y": 431.0}]}
    put("plist", "dict.xml.plist", plistlib.dumps(station, fmt=plistlib.FMT_XML))
    put("plist", "dict.bin.plist", plistlib.dumps(station, fmt=plistlib.FMT_BINARY))
    mixed = {"t": True, "n": -3, "big": 2**40, "r": 0.5, "s": "d\u00e9", "d": b"\x00\x01",
             "a": ["x", 1, {"k": "v"}]}
    put("plist", "mixed.bin.plist", plistlib.dumps(mixed, fmt=plistlib.FMT_BINARY))
    put("plist", "mixed.xml.plist", plistlib.dumps(mixed, fmt=plistlib.FMT_XML))
    # Nested past the reader's bound, with a closing in a comment at each level.
    put("plist", "deep.xml.plist",
        "<plist>" + "<array><!-- </array> -->" * 260 + "</array>" * 260 + "</plist>")

    # Particles.
    put("particle", "glow.plist", plistlib.dumps({
        "texture": "glow.png", "maxParticles": 40, "duration": 0.5, "rate": 80, "life": 0.6,
        "lifeVar": 0.2, "angle": 90, "angleVar": 180, "speed": 120, "speedVar": 40,
        "gravity": [0, -200], "positionVar": [10, 10], "startSize": 18, "endSize": 2,
        "startColor": [1, 0.8, 0.2, 1], "endColor": [1, 0.2, 0, 0], "additive": True},
        fmt=plistlib.FMT_XML))
    put("particle", "squares.bin.plist", plistlib.dumps({"maxParticles": 3, "rate": 1000},
                                                        fmt=plistlib.FMT_BINARY))

    # Pictures.
    put("png", "rgba1x1.png", png(1, 1, 6, 8, [b"\xff\x00\x00\x80"]))
    put("png", "grey3x2.png", png(3, 2, 0, 8, [b"\x00\x80\xff", b"\xff\x80\x00"]))
    put("png", "grey16.png", png(2, 1, 0, 16, [b"\x00\x00\xff\xff"]))

    # A font of two glyphs on the generated page Font0.png.
    put("font", "two.fnt", "info face=\"t\" size=16\n"
        "common lineHeight=20 base=16 scaleW=512 scaleH=672 pages=1\n"
        "page id=0 file=\"Font0.png\"\nchars count=2\n"
        "char id=32 x=0 y=0 width=0 height=0 xoffset=0 yoffset=0 xadvance=8 page=0\n"
        "char id=66 x=10 y=10 width=12 height=16 xoffset=1 yoffset=2 xadvance=14 page=0\n"
        "kernings count=1\nkerning first=66 second=32 amount=-1\n")

    # Saved games.
    def save(score, top, down, duck, dice):
        return json.dumps({"Score": score, "Top": top, "Down": down, "DuckPercent": duck,
                           "DiceArray": [{"pos": "%02d" % k, "color": "%d" % v} for k, v in dice]},
                          indent=4)
    put("savegame", "board.json", save(42, 3, 5, 42.5, [(0, 1), (4, 7), (22, 3), (44, 6)]))
    put("savegame", "item.json", save(7, 101, 0, 0.0, [(10, 2)]))
    put("savegame", "empty.json", save(0, 0, 0, 0.0, []))

    # Layouts.
    put("layout", "small.ccbi", json.dumps({"root": {"class": "Layer", "children": [
        {"class": "Sprite", "picture": "0.png", "position": [10, 20], "id": "s"},
        {"class": "Label", "font": "Font1.fnt", "text": "12"},
        {"class": "ParticleEmitter", "definition": "particle4.plist"}]},
        "sequences": [{"name": "autoPlay", "duration": 0.1, "tracks": [
            {"node": "s", "property": "scale", "keyframes": [{"time": 0, "value": 1},
                                                              {"time": 0.1, "value": 2}]}]}]}))

    # House-ad layouts: the first byte picks the interstitial (even) or the icon (odd).
    inter = {"root": {"class": "InterLayer", "children": [
        {"class": "Sprite", "picture": "ad_interstitial.png", "position": [320, 760]},
        {"class": "Label", "member": "urlget", "font": "Font1.fnt",
         "text": "market://details?id=org.example.a", "visible": False},
        {"class": "Button", "id": "close", "normal": "btn_close.png", "handler": "onCloseClick",
         "events": "upInside", "position": [580, 1250]}]},
        "sequences": [{"name": "close", "duration": 0.4, "tracks": [
            {"node": "close", "property": "scale",
             "keyframes": [{"time": 0, "value": 1}, {"time": 0.4, "value": 0}]}]}]}
    icon = {"root": {"class": "QvIcon", "size": [100, 100], "children": [
        {"class": "Sprite", "member": "btnSp", "picture": "ad_icon.png", "position": [50, 50]},
        {"class": "Node", "member": "tag"}]}}
    put("adlayout", "inter.ccbi", "0" + json.dumps(inter))
    put("adlayout", "icon.ccbi", "1" + json.dumps(icon))

    # Archives.
    layout = json.dumps(icon).encode()
    put("zip", "ad.zip", zipped([("QvIconAd_a.ccbi", layout), ("pic.png", png(1, 1, 0, 8, [b"\x10"]))]))
    put("zip", "climb.zip", zipped([("ok.txt", b"ok"), ("../outside.txt", b"no")]))
    put("zip", "store.zip", zipped([("settings.db", b"not a store"), ("dir/", b""), ("dir/f", b"f")]))

    # House-ad configurations.
    put("adconfig", "two.json", json.dumps({
        "urls": ["http://127.0.0.1:9/0.zip", "https://127.0.0.1:9/1.zip"],
        "checks": ["0" * 64, "f" * 64], "names": ["bubbles", "stars"], "ids": ["17", 18],
        "backGap": 300, "ignoredNum": 0, "protectNum": 2}))
    put("adconfig", "refused.json", json.dumps({
        "urls": ["ftp://x/0.zip", ""], "checks": [None, "x"], "names": ["../up", "a\u0001"],
        "ids": [1]}))

    # A store of the game's own shape, on small pages.
    with tempfile.TemporaryDirectory() as t:
        path = os.path.join(t, "settings.db")
        db = sqlite3.connect(path)
        db.execute("PRAGMA page_size=512")
        db.execute("CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY NOT NULL, value NOT NULL)")
        db.executemany("INSERT INTO settings VALUES (?, ?)",
                       [("wanguo", 1), ("BestScore", 12), ("effect", 0),
                        ("DiceInfo", save(3, 1, 0, 0.0, [(0, 2)]))])
        db.commit()
        db.execute("VACUUM")
        db.close()
        with open(path, "rb") as f:
            put("store", "settings.db", f.read())

    # Control-protocol sessions.
    lines = [{"cmd": "state"}, {"cmd": "step", "seconds": 1}, {"cmd": "drop", "key": "22"},
             {"cmd": "tap", "x": 320, "y": 225}, {"cmd": "drag", "from": [320, 225], "to": [130, 431], "steps": 5},
             {"cmd": "background"}, {"cmd": "foreground"}, {"cmd": "press", "selector": "onSoundClick"},
             {"cmd": "native", "name": "nativeGiveReward", "args": []},
             {"cmd": "answer", "class": "qvinter/InitDataUtil", "method": "getNetStatus", "returns": 1},
             {"cmd": "event", "name": "randomChoice1"}, {"cmd": "trace"}, {"cmd": "rotate"}]
    put("protocol", "play.jsonl", "\n".join(json.dumps(l) for l in lines) + "\n")
    put("protocol", "bad.jsonl", "not json\n{\"cmd\":\"nope\"}\n[1,2]\n{\"cmd\":\"touch\",\"phase\":\"x\"}\n")


if __name__ == "__main__":
    sys.exit(main())
