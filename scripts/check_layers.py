#!/usr/bin/env python3
"""Fails when a room includes a room above it (or a room that is not listed).

The rooms and their order come from the list in HACKING.md ("## Rooms", one "N. `folder/`"
line each, lowest first); CMakeLists.txt must declare its libraries in the same order, since
each links the one declared before it. Every include written from the repository root
("room/File.h") is read from each room's sources; tests, tools and benchmarks sit above every
room and are not checked.

With --archives BUILD_DIR it also reads the rooms' static libraries (nm) and fails on a call
from a room to a symbol that only a room above it defines. The link line alone cannot be
trusted with that: an object pulled into a program for another reason satisfies the call.
"""
import functools
import os
import re
import subprocess
import sys

# Fault lines and the summary keep their order in a captured log.
print = functools.partial(print, flush=True)

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
ROOM_LINE = re.compile(r"^\d+\.\s+`([a-z_]+)/`")


def read_rooms():
    rooms, inside = [], False
    with open(os.path.join(ROOT, "HACKING.md"), encoding="utf-8") as page:
        for line in page:
            if line.startswith("## "):
                inside = line.strip() == "## Rooms"
                continue
            m = ROOM_LINE.match(line) if inside else None
            if m:
                rooms.append(m.group(1))
    return rooms


def read_cmake_rooms():
    with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as listfile:
        return re.findall(r"^velkor_library\((\w+)\)", listfile.read(), re.M)


def archive_symbols(path):
    """(defined, undefined): sets of symbols, undefined ones with the member that needs them."""
    out = subprocess.run(["nm", "-o", "-g", "-C", path], capture_output=True, text=True,
                         check=True).stdout
    defined, undefined = set(), {}
    for line in out.splitlines():
        # "archive:member:address T name" or "archive:member:         U name"
        parts = line.split(":", 2)
        if len(parts) < 3:
            continue
        member, fields = parts[1], parts[2].strip().split(" ", 2)
        if len(fields) == 2 and fields[0] == "U":
            undefined.setdefault(fields[1], member)
        elif len(fields) == 3 and fields[1] not in ("U", "w", "v"):
            defined.add(fields[2])
    return defined, undefined


def check_archives(rooms, build):
    tables = {}
    for room in rooms:
        path = os.path.join(build, f"libvelkor_{room}.a")
        if os.path.exists(path):
            tables[room] = archive_symbols(path)
    faults = 0
    below = set()
    for i, room in enumerate(rooms):
        if room not in tables:
            continue
        defined, undefined = tables[room]
        below |= defined
        for name, member in sorted(undefined.items()):
            if name in below:
                continue
            for higher in rooms[i + 1:]:
                if higher in tables and name in tables[higher][0]:
                    print(f"{room}/{member}: calls {name}, defined only in {higher}/, a room above it")
                    faults += 1
                    break
    return faults


def main():
    rooms = read_rooms()
    if not rooms:
        print("check_layers: HACKING.md lists no rooms under '## Rooms'", file=sys.stderr, flush=True)
        return 2
    linked = read_cmake_rooms()
    if linked != rooms:
        print("check_layers: CMakeLists.txt declares the rooms as " + " ".join(linked) +
              ", HACKING.md lists " + " ".join(rooms), file=sys.stderr, flush=True)
        return 1
    if len(sys.argv) == 3 and sys.argv[1] == "--archives":
        calls = check_archives(rooms, sys.argv[2])
        if calls:
            print(f"check_layers: {calls} upward call(s)", file=sys.stderr, flush=True)
            return 1
        print(f"check_layers: no upward call between the rooms' libraries")
        return 0
    level = {room: i for i, room in enumerate(rooms)}
    faults = 0
    for room in rooms:
        base = os.path.join(ROOT, room)
        for folder, _, files in os.walk(base):
            for name in sorted(files):
                if not name.endswith((".h", ".hpp", ".c", ".cpp", ".inl")):
                    continue
                path = os.path.join(folder, name)
                rel = os.path.relpath(path, ROOT)
                with open(path, encoding="utf-8", errors="replace") as source:
                    for number, line in enumerate(source, 1):
                        m = INCLUDE.match(line)
                        if not m or "/" not in m.group(1):
                            continue
                        target = m.group(1).split("/", 1)[0]
                        if target == room:
                            continue
                        if target not in level:
                            if os.path.isdir(os.path.join(ROOT, target)):
                                print(f"{rel}:{number}: {room}/ includes \"{m.group(1)}\" of {target}/, "
                                      f"which is not a room below it")
                                faults += 1
                            continue
                        if level[target] > level[room]:
                            print(f"{rel}:{number}: {room}/ includes \"{m.group(1)}\" of {target}/, "
                                  f"a room above it")
                            faults += 1
    if faults:
        print(f"check_layers: {faults} upward include(s); rooms, lowest first: {' '.join(rooms)}",
              file=sys.stderr)
        return 1
    print(f"check_layers: {len(rooms)} rooms, no upward include")
    return 0


if __name__ == "__main__":
    sys.exit(main())
