#!/usr/bin/env python3
"""The picture tolerance tool on known pairs: the same picture, a one-level change everywhere,
one object missing, and pictures it cannot compare."""
import os
import struct
import subprocess
import sys
import tempfile
import unittest

TOOL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e", "picdiff.py")
W, H = 64, 48


def bmp(path, pixel, w=W, h=H):
    """A 24-bit bottom-up BMP whose pixel (x, y from the top) is pixel(x, y) = (r, g, b)."""
    stride = (w * 3 + 3) & ~3
    rows = []
    for y in reversed(range(h)):
        row = bytearray()
        for x in range(w):
            r, g, b = pixel(x, y)
            row += bytes((b, g, r))
        rows.append(bytes(row) + b"\0" * (stride - w * 3))
    body = b"".join(rows)
    head = struct.pack("<2sIHHI", b"BM", 54 + len(body), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(body), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(head + info + body)


def scene(x, y):
    return (40 + x, 90 + y, 160)


def glider(x, y):
    # The scene with an object: a bright box the other picture lacks.
    return (250, 240, 30) if 10 <= x < 40 and 10 <= y < 30 else scene(x, y)


def run(*args):
    done = subprocess.run([sys.executable, TOOL, *args], capture_output=True, text=True)
    return done.returncode, done.stdout


class PicDiff(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def path(self, name, pixel, **size):
        p = os.path.join(self.dir.name, name)
        bmp(p, pixel, **size)
        return p

    def test_known_pairs(self):
        base = self.path("a.bmp", scene)
        cases = [
            ("identical", scene, 0, "mean 0.000 0.000 0.000", "within 24 100.000%"),
            ("one level everywhere", lambda x, y: tuple(c + 1 for c in scene(x, y)), 0,
             "mean 1.000 1.000 1.000", "within 24 100.000%"),
            ("object missing", glider, 1, None, None),
        ]
        for name, pixel, code, mean, within in cases:
            with self.subTest(name):
                rc, out = run(base, self.path(name.replace(" ", "_") + ".bmp", pixel))
                self.assertEqual(rc, code, out)
                if mean:
                    self.assertIn(mean, out)
                    self.assertIn(within, out)
                self.assertIn("tolerance ok" if code == 0 else "tolerance exceeded", out)

    def test_a_small_object_missing_fails_on_the_share_alone(self):
        # 2 % of the pixels off by a lot: the mean may pass, the share does not.
        small = lambda x, y: (255, 0, 255) if x < 8 and y < 8 else scene(x, y)
        rc, out = run(self.path("a.bmp", scene), self.path("b.bmp", small), "--mean", "255")
        self.assertEqual(rc, 1, out)
        self.assertIn("within 24 97.917%", out)

    def test_pictures_it_cannot_compare(self):
        a = self.path("a.bmp", scene)
        other = self.path("other.bmp", scene, w=32)
        junk = os.path.join(self.dir.name, "junk.bmp")
        with open(junk, "wb") as f:
            f.write(b"BM" + b"\0" * 10)
        for b in (other, junk, os.path.join(self.dir.name, "missing.bmp")):
            with self.subTest(b):
                self.assertEqual(run(a, b)[0], 2)


if __name__ == "__main__":
    unittest.main()
