#!/usr/bin/env python3
"""Pixel checks on a 24-bit BMP: the landscape pictures of velkor-view, the walks' shots, the
menus' flat sprites.

  bmppixels.py FILE CHECK...   checks (x, y from the top left):
    ground X0 Y0 X1 Y1   the box is ground: green leads and the texture varies (not flat)
    water X Y            the pixel is water: blue above red
    sky X Y LO HI        the pixel is sky: blue leads red and r + g + b lies in LO..HI
    colour X Y RRGGBB [TOL]  the pixel check: the pixel is that colour, each channel within
                             TOL (2: a flat sprite); a pixel outside the picture fails
                             this check and the next
    notcolour X Y RRGGBB     the pixel is not that colour (more than 2 off in a channel)
    box X0 Y0 X1 Y1 RRGGBB [TOL]   every pixel of the box (far edges included) is that colour:
                         nothing drawn over a gap or a frame
    some X0 Y0 X1 Y1 RRGGBB [TOL]  at least one pixel of the box is that colour (a caption's
                         letters, a lit bar segment)
    nogap SKY            no hole of the clear colour SKY (rrggbb) below the first ground pixel
                         of its column (between full and coarse cells): no run of 3 such pixels
                         down a column and at most 200 single ones (the sparkles of T-joints
                         between levels, smaller than a pixel's worth of height)
    size W H             the picture is W x H pixels
    disc X0 Y0 X1 Y1     the box holds a soft round light (the sun, the moon): the pixels
                         brighter than halfway from the box's dimmest to its brightest fill
                         their bounding box as a disc does (0.65..0.9 of it, a rectangle 1),
                         as wide as high within a fifth, and along the row through its middle
                         the light fades from nine tenths to a tenth over 3 pixels or more
                         each side (a hard edge does it in one)
Exit 0 when every check holds; else each failure is printed and the exit code is 1.
"""
import struct
import sys


def load(path):
    data = open(path, "rb").read()
    if data[:2] != b"BM":
        raise SystemExit(f"{path}: not a BMP")
    offset = struct.unpack_from("<I", data, 10)[0]
    w, h = struct.unpack_from("<ii", data, 18)
    bpp = struct.unpack_from("<H", data, 28)[0]
    if bpp != 24:
        raise SystemExit(f"{path}: {bpp} bits per pixel")
    row = (w * 3 + 3) & ~3
    flip = h > 0
    h = abs(h)

    def px(x, y):
        yy = h - 1 - y if flip else y
        i = offset + yy * row + x * 3
        b, g, r = data[i], data[i + 1], data[i + 2]
        return r, g, b

    return w, h, px


def rgb(colour):
    """(r, g, b) of 0xRRGGBB, or the triple itself."""
    if isinstance(colour, int):
        return (colour >> 16) & 255, (colour >> 8) & 255, colour & 255
    return tuple(colour)


def near(got, want, tol=2):
    """The pixel check of every probe: each channel of got within tol of want (0xRRGGBB or a
    triple)."""
    return got is not None and all(abs(a - b) <= tol for a, b in zip(got, rgb(want)))


def main():
    w, h, px = load(sys.argv[1])
    args = sys.argv[2:]
    failures = []
    while args:
        kind = args.pop(0)
        if kind == "ground":
            x0, y0, x1, y1 = (int(args.pop(0)) for _ in range(4))
            pixels = [px(x, y) for y in range(y0, y1, 2) for x in range(x0, x1, 2)]
            greens = sum(1 for r, g, b in pixels if g > r and g > b)
            lum = [r + g + b for r, g, b in pixels]
            mean = sum(lum) / len(lum)
            spread = (sum((v - mean) ** 2 for v in lum) / len(lum)) ** 0.5
            if greens < 0.8 * len(pixels) or spread < 4:
                failures.append(f"ground {x0},{y0}-{x1},{y1}: {greens}/{len(pixels)} green, spread {spread:.1f}")
        elif kind == "water":
            x, y = int(args.pop(0)), int(args.pop(0))
            r, g, b = px(x, y)
            if not (b > r + 20 and b >= g):
                failures.append(f"water {x},{y}: rgb {r},{g},{b}")
        elif kind == "sky":
            x, y, lo, hi = (int(args.pop(0)) for _ in range(4))
            r, g, b = px(x, y)
            if not (b >= r and lo <= r + g + b <= hi):
                failures.append(f"sky {x},{y}: rgb {r},{g},{b} (sum {r + g + b} not in {lo}..{hi})")
        elif kind in ("colour", "notcolour"):
            x, y = int(args.pop(0)), int(args.pop(0))
            want = rgb(int(args.pop(0), 16))
            tol = 2
            if kind == "colour" and args and args[0].isdigit():
                tol = int(args.pop(0))
            got = px(x, y) if 0 <= x < w and 0 <= y < h else None
            if got is None or near(got, want, tol) != (kind == "colour"):
                shown = "outside" if got is None else f"rgb {got[0]:02X}{got[1]:02X}{got[2]:02X}"
                failures.append(f"{kind} {x},{y}: {shown}, "
                                f"{'want' if kind == 'colour' else 'not'} {want[0]:02X}{want[1]:02X}{want[2]:02X}")
        elif kind in ("box", "some"):
            x0, y0, x1, y1 = (int(args.pop(0)) for _ in range(4))
            want = rgb(int(args.pop(0), 16))
            tol = int(args.pop(0)) if args and args[0].isdigit() else 2
            if not (0 <= x0 <= x1 < w and 0 <= y0 <= y1 < h):
                failures.append(f"{kind} {x0},{y0}-{x1},{y1}: outside the picture")
                continue
            hits = [(x, y, px(x, y)) for y in range(y0, y1 + 1) for x in range(x0, x1 + 1)
                    if near(px(x, y), want, tol)]
            area = (x1 - x0 + 1) * (y1 - y0 + 1)
            if kind == "box" and len(hits) != area:
                odd = next((x, y, p) for y in range(y0, y1 + 1) for x in range(x0, x1 + 1)
                           if not near(px(x, y), want, tol))
                failures.append(f"box {x0},{y0}-{x1},{y1}: {area - len(hits)} pixels not "
                                f"{want[0]:02X}{want[1]:02X}{want[2]:02X}, first {odd[0]},{odd[1]} "
                                f"rgb {odd[2][0]:02X}{odd[2][1]:02X}{odd[2][2]:02X}")
            if kind == "some" and not hits:
                failures.append(f"some {x0},{y0}-{x1},{y1}: no pixel {want[0]:02X}{want[1]:02X}{want[2]:02X}")
        elif kind == "disc":
            x0, y0, x1, y1 = (int(args.pop(0)) for _ in range(4))
            lum = {(x, y): sum(px(x, y)) for y in range(y0, y1 + 1) for x in range(x0, x1 + 1)}
            lo, hi = min(lum.values()), max(lum.values())
            half = [(x, y) for (x, y), v in lum.items() if v > (lo + hi) / 2]
            if hi - lo < 60 or not half:
                failures.append(f"disc {x0},{y0}-{x1},{y1}: no light (luminance {lo}..{hi})")
                continue
            bx0, bx1 = min(x for x, _ in half), max(x for x, _ in half)
            by0, by1 = min(y for _, y in half), max(y for _, y in half)
            bw, bh = bx1 - bx0 + 1, by1 - by0 + 1
            fill = len(half) / (bw * bh)
            row = (by0 + by1) // 2
            cx = (bx0 + bx1) // 2

            def fade(step):
                x, inner, outer = cx, None, None
                while x0 <= x <= x1:
                    k = (lum[(x, row)] - lo) / (hi - lo)
                    if inner is None and k < 0.9:
                        inner = x
                    if k < 0.1:
                        outer = x
                        break
                    x += step
                return abs(outer - inner) if inner is not None and outer is not None else 0
            ramps = (fade(-1), fade(1))
            if not (0.65 <= fill <= 0.9 and 0.8 <= bw / bh <= 1.25 and min(ramps) >= 3):
                failures.append(f"disc {x0},{y0}-{x1},{y1}: {bw} x {bh}, fill {fill:.2f}, edge ramps {ramps}")
        elif kind == "nogap":
            sky = int(args.pop(0), 16)
            sky = ((sky >> 16) & 255, (sky >> 8) & 255, sky & 255)
            holes, longest = 0, 0
            for x in range(w):
                y = 0
                while y < h and px(x, y) == sky:
                    y += 1
                run = 0
                for yy in range(y, h):
                    if px(x, yy) == sky:
                        holes += 1
                        run += 1
                        longest = max(longest, run)
                    else:
                        run = 0
            if longest >= 3 or holes > 200:
                failures.append(f"nogap: {holes} sky pixels below the ground, longest run {longest}")
        elif kind == "size":
            ww, hh = int(args.pop(0)), int(args.pop(0))
            if (w, h) != (ww, hh):
                failures.append(f"size {w}x{h}, not {ww}x{hh}")
        else:
            raise SystemExit(f"unknown check {kind}")
    for f in failures:
        print(f"{sys.argv[1]}: {f}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
