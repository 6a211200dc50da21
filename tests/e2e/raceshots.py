#!/usr/bin/env python3
"""Probes on velkor-race's shots (24-bit BMP), each expectation computed here from the shot line,
the sample cockpit atlas's texels and the sample road's geometry, not by the game:

  raceshots.py same A B TOL FRACTION MOST   on a 2-pixel grid at most FRACTION of the probes
                                       differ by more than TOL (a channel), none by more than MOST
  raceshots.py unlike A B TOL COUNT    at least COUNT probes differ by more than TOL
  raceshots.py nodarker A B            B (bloom) is nowhere darker than A on a 16-pixel grid
  raceshots.py differs A B X0 Y0 X1 Y1 MIN   the box's mean channel difference is at least MIN
  raceshots.py equalbox A B X0 Y0 X1 Y1      the box is the same in both (0: identical)
  raceshots.py cockpit SHOT "LINE" ATLAS   dials, radar, standings and lap counter against the line
                                       and the sample cockpit atlas (race_cockpit1.tm); each dial's
                                       rim closes it along the screen's edge
  raceshots.py countdown SHOT [step]   the opaque orange go line (or a digit half way through
                                       its step): its top under the course arrow (the digit's at
                                       the first line), twice the font's size, its dark copy
  raceshots.py lamplit SHOT MIN        at night: at least MIN probes below the sky (a 2-pixel grid)
                                       show the lamps' warm light (red above 90, 20 over blue);
                                       the unlit night, its rain and the gliders show none
Exit 0 when every check holds; else the failures are printed and the exit code is 1.
"""
import math
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bmppixels import load, near, rgb  # noqa: E402  (the one pixel check of the probes)

# The cockpit atlas's pieces (tools/lib/SampleCockpit.cpp), by top-left texel.
SPEED_PANEL, SPEED_ARC, BURNER_ARC = (2, 284), (132, 284), (262, 284)
HEALTH_PANEL, TOTAL_ARC, HULL_ARC = (0, 0), (130, 0), (260, 0)
LAP_PIECE = (1, 555)


class Atlas:
    """Level 0 of an A8R8G8B8 TM file: after the 76-byte header, a word of the high nibbles
    (a r g b) of every texel, then a word of the low nibbles of every texel."""

    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = f.read()
        self.w, self.h, fmt = struct.unpack_from("<III", self.data, 0)
        if fmt != 21:
            raise SystemExit(f"{path}: not an A8R8G8B8 TM file")
        self.n = self.w * self.h

    def at(self, u, v):
        """(a, r, g, b) of texel (u, v)."""
        i = v * self.w + u
        hi, = struct.unpack_from("<H", self.data, 76 + 2 * i)
        lo, = struct.unpack_from("<H", self.data, 76 + 2 * (self.n + i))
        return tuple(((hi >> s) & 15) << 4 | ((lo >> s) & 15) for s in (12, 8, 4, 0))

    def flat(self, u, v):
        """The 3 x 3 texels about (u, v) agree: filtering cannot change the pixel."""
        c = self.at(u, v)
        return all(self.at(u + i, v + j)[0] == c[0] and near(self.at(u + i, v + j)[1:], c[1:], 3)
                   for i in (-1, 0, 1) for j in (-1, 0, 1))


# ---- the sample road (tools/lib/SampleLocation.cpp): straights and arcs of its centre line and the fork ----
def road_pieces():
    q = math.pi / 2
    legs = [(740, 0, 0), (320 * q, q, 320),
            (400, 0, 0), (170 * q, q, 170), (300, 0, 0), (170 * math.pi, -math.pi, 170), (300, 0, 0),
            (170 * q, q, 170), (400, 0, 0), (320 * q, q, 320),
            (1480, 0, 0), (320 * q, q, 320), (340, 0, 0), (200 * q, q, 200),
            (250, 0, 0), (200 * math.pi, -math.pi, 200), (250, 0, 0), (200 * q, q, 200),
            (340, 0, 0), (320 * q, q, 320), (740, 0, 0)]
    x, y, h = 2340.0, 1280.0, q
    pieces = []
    for length, turn, radius in legs:
        pieces.append((length, turn, radius, x, y, h))
        if turn == 0:
            x += length * math.cos(h)
            y += length * math.sin(h)
        else:
            side = 1 if turn > 0 else -1
            cx, cy = x - side * radius * math.sin(h), y + side * radius * math.cos(h)
            h += turn
            x, y = cx + side * radius * math.sin(h), cy - side * radius * math.cos(h)
    return pieces


PIECES = road_pieces()


def piece_point(piece, s):
    length, turn, radius, px, py, h = piece
    if turn == 0:
        return px + s * math.cos(h), py + s * math.sin(h)
    side = 1 if turn > 0 else -1
    cx, cy = px - side * radius * math.sin(h), py + side * radius * math.cos(h)
    he = h + side * s / radius
    return cx + side * radius * math.sin(he), cy - side * radius * math.cos(he)


def shape_point(fraction):
    s = (fraction % 1.0) * sum(p[0] for p in PIECES)
    for piece in PIECES:
        if s <= piece[0]:
            return piece_point(piece, s)
        s -= piece[0]
    return piece_point(PIECES[-1], PIECES[-1][0])


def fork_points(first=29, nodes=7, offset=-150.0):
    # The west straight's second way: from road node 29 of 64 out to 150 units in and back at 36.
    points = []
    for k in range(nodes + 1):
        x0, y0 = shape_point((first + k) / 64.0)
        x1, y1 = shape_point((first + k + 1) / 64.0)
        length = max(math.hypot(x1 - x0, y1 - y0), 1e-3)
        out = offset * math.sin(math.pi * k / nodes)
        points.append((x0 + out * (y1 - y0) / length, y0 - out * (x1 - x0) / length))
    return points


FORK = fork_points()


def segment_distance(ax, ay, bx, by, x, y):
    dx, dy = bx - ax, by - ay
    len2 = dx * dx + dy * dy
    t = min(max(((x - ax) * dx + (y - ay) * dy) / len2, 0.0), 1.0) if len2 > 0 else 0.0
    return math.hypot(x - (ax + t * dx), y - (ay + t * dy))


def road_distance(x, y):
    best = None
    for length, turn, radius, px, py, h in PIECES:
        if turn == 0:
            dx, dy = math.cos(h), math.sin(h)
            t = min(max((x - px) * dx + (y - py) * dy, 0.0), length)
            d = math.hypot(x - (px + t * dx), y - (py + t * dy))
        else:
            side = 1 if turn > 0 else -1
            cx, cy = px - side * radius * math.sin(h), py + side * radius * math.cos(h)
            ax, ay, bx, by = px - cx, py - cy, x - cx, y - cy
            angle = side * math.atan2(ax * by - ay * bx, ax * bx + ay * by)
            if 0 <= angle <= abs(turn):
                d = abs(math.hypot(bx, by) - radius)
            else:
                he = h + side * length / radius
                ex, ey = cx + side * radius * math.sin(he), cy - side * radius * math.cos(he)
                d = min(math.hypot(x - px, y - py), math.hypot(x - ex, y - ey))
        best = d if best is None else min(best, d)
    for (ax, ay), (bx, by) in zip(FORK, FORK[1:]):
        best = min(best, segment_distance(ax, ay, bx, by, x, y))
    return best


def map_class(mx, my):
    """The radar map's class of map pixel (mx, my): road where the valley weight exceeds 0.8
    (closer than 120 sqrt(-ln 0.8) units to the centre line), lake inside its ellipse, else grass."""
    wx, wy = 10.0 * mx, 10.0 * my
    if road_distance(wx, wy) < 120.0 * math.sqrt(-math.log(0.8)):
        return "road"
    if math.hypot((wx - 1230.0) / 260.0, (wy - 1330.0) / 200.0) < 1.0:
        return "lake"
    return "grass"


def looks_like(p, cls):
    # 75 % of the map colour over whatever the scene shows behind the radar (0..25 % added).
    r, g, b = p
    if cls == "road":  # 0xC8C8C8
        return all(v >= 140 for v in p) and max(p) - min(p) <= 70
    if cls == "lake":  # 0x2050A0
        return r <= 95 and 115 <= b <= 190
    return r <= 105 and 66 <= g <= 140 and b <= 95  # grass 0x306020


# ---- checks ------------------------------------------------------------------------------------
def parse_line(line):
    w = line.split()
    v = {"frame": int(w[1])}
    i = 2
    while i < len(w):
        k = w[i]
        if k == "pos":
            v["pos"] = tuple(float(t) for t in w[i + 1:i + 4])
            i += 4
        else:
            v[k] = w[i + 1]
            i += 2
    return v


def dial(px, failures, name, atlas, origin, panel, main, over, over_range, skip):
    """Probes on a 3-pixel grid of a dial panel: the panel's texel, under the main arc's texel
    where its known half-plane reveals it and the texel is opaque, under the overlaid arc's the
    same way; the overlaid arc's charge is not in the line, so some angle within its range must
    explain every probe. Probes on a shape's edge or a sector's edge are left out."""
    ox, oy = origin
    (mu, mv), (mpx, mpy), mt = main
    (vu, vv), (vpx, vpy) = over
    fixed, moving, shown = [], [], 0
    for y in range(2, 226, 3):
        for x in range(2, 126, 3):
            sx, sy = ox + x, oy + y
            if skip(sx, sy):
                continue
            fx, fy = x + 0.5, y + 0.5
            base = atlas.at(panel[0] + x, panel[1] + y)
            if base[0] != 255 or not atlas.flat(panel[0] + x, panel[1] + y):
                continue
            want = base[1:]
            s_main = (fy - mpy) * math.cos(mt) - (fx - mpx) * math.sin(mt)
            if abs(s_main) < 6:
                continue
            if s_main < 0:
                t = atlas.at(mu + x, mv + y)
                if t[0] not in (0, 255) or not atlas.flat(mu + x, mv + y):
                    continue
                if t[0] == 255:
                    want = t[1:]
                    shown += 1
            o = atlas.at(vu + x, vv + y)
            if o[0] not in (0, 255) or not atlas.flat(vu + x, vv + y):
                continue
            got = px(sx, sy)
            if o[0] == 0:
                fixed.append((sx, sy, want, got))
            else:
                moving.append((sx, sy, fx - vpx, fy - vpy, want, o[1:], got))
    if len(fixed) + len(moving) < 200:
        failures.append(f"{name}: {len(fixed) + len(moving)} probes")
        return
    bad = [f"({sx},{sy}) {got} want {want}" for sx, sy, want, got in fixed if not near(got, want, 4)]
    if bad:
        failures.append(f"{name}: {len(bad)} of {len(fixed)} probes off the panel and main arc: {bad[:4]}")
    best = None
    lo, hi = over_range
    steps = int((hi - lo) / math.radians(0.5)) + 1
    for k in range(steps + 1):
        t = lo + (hi - lo) * k / steps
        c, s = math.cos(t), math.sin(t)
        miss = []
        for sx, sy, dx, dy, want, lit, got in moving:
            s_over = dy * c - dx * s
            if abs(s_over) < 6:
                continue
            if not near(got, lit if s_over < 0 else want, 4):
                miss.append(f"({sx},{sy}) {got} want {lit if s_over < 0 else want}")
        if best is None or len(miss) < len(best[1]):
            best = (t, miss)
        if not miss:
            return shown
    failures.append(f"{name}: no overlaid arc angle explains the probes; nearest at "
                    f"{math.degrees(best[0]) if best else 0:.1f} deg: {best[1][:4] if best else []}")
    return shown


def dial_frame(px, w, h, failures):
    """Each dial is half a disc whose flat side lies on the screen's edge: its lit rim runs down
    that side (the panel's two outermost texel columns), so the dial closes inside the frame. A
    whole dial cut by the edge shows its disc's inside there instead."""
    oy = h - 269
    rim_top, rim_bottom = (0x7E, 0x93, 0xB4), (0x3A, 0x4A, 0x66)
    for name, columns, model in (("speed dial", (w - 3, w - 2), (h - 193, h - 87)),
                                 ("health dial", (0, 1), (h - 188, h - 92))):
        bad, probes = [], 0
        for y in range(10, 225, 2):
            sy = oy + y
            if model[0] <= sy <= model[1]:
                continue  # the dial's model may turn over the rim
            t = (y + 0.5) / 268.0
            want = tuple(round(a + (b - a) * t) for a, b in zip(rim_top, rim_bottom))
            for sx in columns:
                probes += 1
                if not near(px(sx, sy), want, 6):
                    bad.append(f"({sx},{sy}) {px(sx, sy)} want {want}")
        if probes < 100 or bad:
            failures.append(f"{name}: its rim along the screen's edge: {len(bad)} of {probes} probes off: {bad[:4]}")


def cockpit(path, line, atlas_path):
    w, h, px = load(path)
    atlas = Atlas(atlas_path)
    v = parse_line(line)
    failures = []
    speed, top, total = float(v["speed"]), float(v["max"]), float(v["total"])
    k_speed = min(speed / top, 1.0) if top > 0 else 0.0
    k_total = min(total, 1.0)

    # Speed dial: panel (W-129, H-269); the speed arc turns by -(225 - 135 k) degrees about panel
    # point (123, 123); the afterburner arc (charge 0..1) about the same point.
    ox, oy = w - 129, h - 269

    def speed_skip(x, y):
        return (x > w - 3 or y > h - 30 or x < ox + 2 or y < oy + 2 or
                (w - 53 <= x <= w and h - 193 <= y <= h - 87))  # the dial's model

    dial(px, failures, "speed dial", atlas, (ox, oy), SPEED_PANEL, (SPEED_ARC, (123, 123), -math.radians(225 - 135 * k_speed)),
         (BURNER_ARC, (123, 123)), (-math.radians(225), -math.radians(90)), speed_skip)

    # Health dial: panel (0, H-269); the total arc turns by +(225 - 135 k) about (5, 128), the hull
    # arc (hull over total: its charge at most the total's) about (0, 128) and is drawn over it.
    oy = h - 269

    def health_skip(x, y):
        return (x < 2 or x > 125 or y < oy + 2 or y > h - 30 or (x <= 48 and h - 188 <= y <= h - 92))  # the model

    shown = dial(px, failures, "health dial", atlas, (0, oy), HEALTH_PANEL, (TOTAL_ARC, (5, 128), math.radians(225 - 135 * k_total)),
                 (HULL_ARC, (0, 128)), (math.radians(225 - 135 * k_total), math.radians(225)), health_skip)
    if k_total > 0.5 and (shown or 0) < 20:
        failures.append(f"health dial: the total arc shows on {shown} probes only")
    dial_frame(px, w, h, failures)

    # The radar: the player's arrow (green) at the centre of (W-193, 1)-(W-1, 166); the map turned
    # by the heading, map pixel = world / 10, at 75 % over the scene.
    cx, cy = w - 97, 83
    if not near(px(cx, cy), (0, 255, 0), 40):
        failures.append(f"player arrow at ({cx},{cy}): {px(cx, cy)}")
    x0, y0, z0 = v["pos"]
    phi = float(v["heading"])
    counts = {"road": 0, "grass": 0, "lake": 0}
    for a in range(-75, 76, 5):
        for b in range(-75, 76, 5):
            if abs(a) < 12 and abs(b) < 12:
                continue  # the player's arrow
            sx = cx + int(round(-(a * math.cos(phi) - b * math.sin(phi))))
            sy = cy + int(round(-(a * math.sin(phi) + b * math.cos(phi))))
            if sx < w - 190 or sx > w - 5 or sy < 4 or sy > 162:
                continue
            mx, my = x0 / 10.0 + a, y0 / 10.0 + b
            if not (2 <= mx <= 254 and 2 <= my <= 254):
                continue
            classes = {map_class(int(mx) + i, int(my) + j) for i in (-2, 0, 2) for j in (-2, 0, 2)}
            if len(classes) != 1:
                continue  # near an edge of the map's colours
            cls = classes.pop()
            got = px(sx, sy)
            # Another glider's arrow is white: it passes as road, which is where gliders are.
            if not looks_like(got, cls):
                failures.append(f"radar map pixel ({mx:.1f},{my:.1f}) {cls} at ({sx},{sy}): {got}")
            counts[cls] += 1
    if counts["road"] < 5 or counts["grass"] < 5:
        failures.append(f"radar probes: {counts}")

    # Standings: the row of place p at y = 18 p - 9: the player's white, those behind green, those
    # ahead red (nobody is out this early).
    place = int(v["place"])
    racers = [int(p) for p in v["racers"].split(",")] if v["racers"] != "-" else []
    colours = {"white": (255, 255, 255), "green": (0, 255, 0), "red": (255, 0, 0)}
    for p in sorted(set(racers)):
        if not 1 <= p <= 9 or place < 1:
            continue
        want = "white" if p == place else "green" if p > place else "red"
        seen = {k: 0 for k in colours}
        # From x 20: the window's cursor rests at the top-left corner, white.
        for y in range(18 * p - 9, 18 * p + 9):
            for x in range(20, 190):
                got = px(x, y)
                for k, c in colours.items():
                    if near(got, c, 40):
                        seen[k] += 1
        others = sum(n for k, n in seen.items() if k != want)
        if seen[want] < 8 or others > 2:
            failures.append(f"standings row {p} (player {place}): want {want}, saw {seen}")

    # Lap counter: white text at (W-166, 170) on the lap piece (W-199, 166)-(W-1, 196).
    ink = sum(1 for y in range(170, 194) for x in range(w - 166, w - 60) if near(px(x, y), (255, 255, 255), 40))
    if ink < 10:
        failures.append(f"lap counter: {ink} white pixels")
    # The piece right of the text (the race's log panel covers its left end).
    lap_probes = 0
    for y in range(2, 28, 2):
        for x in range(150, 197, 2):
            t = atlas.at(LAP_PIECE[0] + x, LAP_PIECE[1] + y)
            if t[0] != 255 or not atlas.flat(LAP_PIECE[0] + x, LAP_PIECE[1] + y):
                continue
            lap_probes += 1
            if not near(px(w - 199 + x, 166 + y), t[1:], 4):
                failures.append(f"lap piece at ({w - 199 + x},{166 + y}): {px(w - 199 + x, 166 + y)} want {t[1:]}")
    if lap_probes < 100:
        failures.append(f"lap piece: {lap_probes} probes")
    return failures


def lamplit(path, least):
    w, h, px = load(path)
    lit = 0
    for y in range(h // 4, h, 2):
        for x in range(0, w, 2):
            r, _, b = px(x, y)
            lit += r > 90 and r - b > 20
    return [] if lit >= least else [f"{lit} lamp-lit probes, {least} wanted"]


def countdown(path, step=False):
    """A countdown line: the go (under the course arrow's rectangle, its top H x 80 / 768 + 192)
    or, with step, a digit half way through its 0.9 s (the arrow not drawn yet: its top
    H x 100 / 768 + 96). Twice the font's size (the big font's capitals are some 17 pixels at 768
    lines: the line's ink at least 30 rows high), opaque orange, with the dark copy 3 pixels
    right and down that keeps it readable over a bright sky: below and right of the ink's lower
    right edge the sky is dark."""
    w, h, px = load(path)
    top = h * 100 // 768 + 96 if step else h * 80 // 768 + 192
    # From just above the line's top: an orange glider may fly above it at the go.
    box = range(w // 2 - 220, w // 2 + 220)
    orange = [[x for x in box if near(px(x, y), (255, 128, 0), 24)] for y in range(top - 4, min(h, top + 120))]
    rows = [top - 4 + i for i, xs in enumerate(orange) if len(xs) >= 2]
    if not rows:
        return ["countdown: no orange line"]
    if not (top <= rows[0] <= top + 12):
        return [f"countdown line's first orange row {rows[0]}, its top is {top}"]
    if rows[-1] > top + 75:
        return [f"countdown line reaches row {rows[-1]}"]
    if rows[-1] - rows[0] < 30:
        return [f"countdown line only {rows[-1] - rows[0] + 1} rows high"]
    ink = sum(len(xs) for xs in orange)
    if ink < (250 if step else 600):
        return [f"countdown line: {ink} orange pixels"]
    # The shadow: where an orange pixel has sky (neither orange nor ink) 3 pixels right and
    # down of it, that pixel is dark.
    inked = {(x, top - 4 + i) for i, xs in enumerate(orange) for x in xs}
    edge = [(x + 3, y + 3) for x, y in inked if (x + 3, y + 3) not in inked and (x + 1, y + 1) not in inked]
    dark = sum(1 for x, y in edge if y < h and max(px(x, y)) < 110)
    if len(edge) < 20 or dark < 0.6 * len(edge):
        return [f"countdown line's dark copy: {dark} of {len(edge)} pixels past its edge dark"]
    return []


def same(a, b, tol, fraction, most):
    w, h, pa = load(a)
    w2, h2, pb = load(b)
    if (w, h) != (w2, h2):
        return [f"sizes {w}x{h} and {w2}x{h2}"]
    off, worst = [], (0, None)
    for y in range(0, h, 2):
        for x in range(0, w, 2):
            d = max(abs(p - q) for p, q in zip(pa(x, y), pb(x, y)))
            if d > tol:
                off.append((x, y))
            if d > worst[0]:
                worst = (d, (x, y))
    n = (w // 2) * (h // 2)
    failures = []
    if len(off) > fraction * n:
        failures.append(f"{len(off)} of {n} probes differ by more than {tol}; first {off[:5]}")
    if worst[0] > most:
        failures.append(f"a probe differs by {worst[0]} at {worst[1]}")
    return failures


def unlike(a, b, tol, count):
    w, h, pa = load(a)
    _, _, pb = load(b)
    n = sum(1 for y in range(0, h, 2) for x in range(0, w, 2) if max(abs(p - q) for p, q in zip(pa(x, y), pb(x, y))) > tol)
    return [] if n >= count else [f"only {n} probes differ by more than {tol}"]


def nodarker(a, b):
    w, h, pa = load(a)
    _, _, pb = load(b)
    bad = [(x, y, pa(x, y), pb(x, y)) for y in range(0, h, 16) for x in range(0, w, 16)
           if any(q < p - 1 for p, q in zip(pa(x, y), pb(x, y)))]
    return [f"bloom darkened {len(bad)} probes: {bad[:4]}"] if bad else []


def box_diff(a, b, x0, y0, x1, y1):
    _, _, pa = load(a)
    _, _, pb = load(b)
    total, n = 0, 0
    for y in range(y0, y1):
        for x in range(x0, x1):
            total += sum(abs(p - q) for p, q in zip(pa(x, y), pb(x, y)))
            n += 3
    return total / max(n, 1)


def main():
    args = sys.argv[1:]
    kind = args.pop(0)
    if kind == "same":
        failures = same(args[0], args[1], int(args[2]), float(args[3]), int(args[4]))
    elif kind == "unlike":
        failures = unlike(args[0], args[1], int(args[2]), int(args[3]))
    elif kind == "nodarker":
        failures = nodarker(args[0], args[1])
    elif kind == "differs":
        d = box_diff(args[0], args[1], *(int(t) for t in args[2:6]))
        failures = [] if d >= float(args[6]) else [f"box differs by {d:.2f} only"]
    elif kind == "equalbox":
        d = box_diff(args[0], args[1], *(int(t) for t in args[2:6]))
        failures = [] if d == 0 else [f"box differs by {d:.3f}"]
    elif kind == "cockpit":
        failures = cockpit(args[0], args[1], args[2])
    elif kind == "countdown":
        failures = countdown(args[0], len(args) > 1 and args[1] == "step")
    elif kind == "lamplit":
        failures = lamplit(args[0], int(args[1]))
    else:
        raise SystemExit(f"unknown check {kind}")
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
