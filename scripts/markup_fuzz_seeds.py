#!/usr/bin/env python3
"""Writes the hand-made seeds of the mark-up fuzz target (tests/fuzz/fuzz_markup.cpp gives the
format): a laid-out page with every tag, edge cases of the parser, chat lines and a replaced
block.

    scripts/markup_fuzz_seeds.py [OUT_FOLDER]    (default: tests/fuzz/corpus/markup)
"""
import os
import sys


def encode(w, h, flags, ops):
    b = bytes([10, 20, w & 255, (w >> 8) & 255, h & 255, (h >> 8) & 255, flags, 0, 0])
    for op, payload in ops:
        b += bytes([op & 255, len(payload) & 255, (len(payload) >> 8) & 255]) + payload
    return b


def seeds():
    i16 = b"\x2c\x01"  # 300
    page = (b"<color:0xffffff><icon:MINUS>TITLE<color><br>Text with a <a href=t1>link</a> and "
            b"<reference:More=t2> and <link:Pulse=t3>.<p>Second <font:1>big<font> run <color:red>red <color:00ff00>green"
            b"<br><halign=right>right side</halign><RImage:narrow.bmp>floated beside the text<br><LImage:wide.bmp>left"
            b"<Image:../up.bmp><object:thing><iconscale:OK>scaled")
    return {
        "page": encode(300, 200, 1, [(0, page), (32 + 0, page), (8, b""), (2, i16), (3, b""), (6, b"\xff\x03"),
                                     (7, b"\x10\x05"), (9, b"\x10\x05"), (8, b""), (4, b"")]),
        "edges": encode(3, 40, 6, [(0, b"x"), (0, b"ab<"), (0, b">"), (0, b"<bright>"), (0, b"<a href=T></a>more"),
                                   (0, b"<reference:NoTarget>"), (0, b"w" * 300), (10, b""), (2, i16)]),
        "chat": encode(500, 100, 4, [(1, b"<color:red>brian: <a href=x>hi</a> <RImage:../../etc/passwd>"),
                                     (1, b"<color:cyan>bob: <br>line"), (2, b"\x9c\xff"), (8, b"")]),
        "replace": encode(200, 100, 2, [(0, b"<icon:OK>old"), (5, b"<reference:new=T>"), (11, b""), (12, b""),
                                        (0, b"again")]),
    }


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "tests", "fuzz", "corpus", "markup")
    os.makedirs(out, exist_ok=True)
    for name, data in seeds().items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
