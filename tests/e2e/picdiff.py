#!/usr/bin/env python3
"""How far one picture is from another (two 24-bit BMPs of one size): the per-channel mean
absolute difference and the share of pixels whose every channel is within a tolerance.

  picdiff.py A B [--mean MAX] [--within TOL] [--share PERCENT]

Prints `mean R G B` (levels of 255), `within TOL P%` and `max M` (the largest channel
difference), then `tolerance ok` or `tolerance exceeded`. A change to how a pass computes its
pixels is allowed when every channel's mean is at most MAX (default 2) and at least PERCENT
(default 99) of the pixels are within TOL (default 24). Exit 0 within the tolerance, 1 beyond
it, 2 for pictures that cannot be compared (unreadable, not 24-bit, other sizes).
"""
import argparse
import struct
import sys


def read_rows(path):
    """The picture's width, height and rows (top first) of b, g, r bytes without padding."""
    try:
        data = open(path, "rb").read()
    except OSError as e:
        raise ValueError(f"{path}: {e.strerror}")
    if len(data) < 54 or data[:2] != b"BM":
        raise ValueError(f"{path}: not a BMP")
    offset = struct.unpack_from("<I", data, 10)[0]
    w, h = struct.unpack_from("<ii", data, 18)
    bpp = struct.unpack_from("<H", data, 28)[0]
    if bpp != 24 or w <= 0 or h == 0:
        raise ValueError(f"{path}: not a 24-bit picture")
    stride = (w * 3 + 3) & ~3
    rows = []
    for y in range(abs(h)):
        start = offset + y * stride
        row = data[start:start + w * 3]
        if len(row) != w * 3:
            raise ValueError(f"{path}: cut short")
        rows.append(row)
    if h > 0:
        rows.reverse()
    return w, abs(h), rows


def compare(a, b, tol):
    """(mean r, mean g, mean b, share within tol, largest difference) of two read pictures."""
    wa, ha, ra = a
    wb, hb, rb = b
    if (wa, ha) != (wb, hb):
        raise ValueError(f"sizes differ: {wa} x {ha} against {wb} x {hb}")
    sums = [0, 0, 0]
    within = 0
    most = 0
    for row_a, row_b in zip(ra, rb):
        if row_a == row_b:
            within += wa
            continue
        for x in range(0, wa * 3, 3):
            d0 = abs(row_a[x] - row_b[x])
            d1 = abs(row_a[x + 1] - row_b[x + 1])
            d2 = abs(row_a[x + 2] - row_b[x + 2])
            sums[0] += d0
            sums[1] += d1
            sums[2] += d2
            worst = max(d0, d1, d2)
            if worst <= tol:
                within += 1
            if worst > most:
                most = worst
    n = wa * ha
    blue, green, red = (s / n for s in sums)
    return red, green, blue, 100.0 * within / n, most


def main(argv):
    parser = argparse.ArgumentParser(description="How far picture B is from picture A.")
    parser.add_argument("a")
    parser.add_argument("b")
    parser.add_argument("--mean", type=float, default=2.0)
    parser.add_argument("--within", type=int, default=24)
    parser.add_argument("--share", type=float, default=99.0)
    args = parser.parse_args(argv)
    try:
        r, g, b, share, most = compare(read_rows(args.a), read_rows(args.b), args.within)
    except ValueError as e:
        print(f"picdiff: {e}", file=sys.stderr)
        return 2
    print(f"mean {r:.3f} {g:.3f} {b:.3f}")
    print(f"within {args.within} {share:.3f}%")
    print(f"max {most}")
    ok = max(r, g, b) <= args.mean and share >= args.share
    print("tolerance ok" if ok else "tolerance exceeded")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
