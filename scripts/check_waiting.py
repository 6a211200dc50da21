#!/usr/bin/env python3
"""Fails on a comment that leaves a step waiting, unless HACKING.md's "Waiting" list names it.

A step left as a comment ("... once it exists", "[renderer] ...", "TODO") is easily
forgotten when the thing it waits for lands. Each such comment must be listed under
"## Waiting" in HACKING.md, one item each:

    - `path/File.cpp` "words of the comment": what it waits for; why.

The item matches a comment of that file whose text holds the quoted words. An item that
matches no comment any more is stale and fails too, so the list stays true.

Usage: check_waiting.py [--root DIR]
"""
import argparse
import functools
import os
import re
import sys

print = functools.partial(print, flush=True)

SOURCE_ENDINGS = (".cpp", ".h", ".c", ".cc", ".hpp", ".inl", ".py", ".sh", ".cmake")
SKIP_DIRS = {".git", "build", "corpus", "node_modules"}
SKIP_PREFIXES = ("build-",)

# The ways a comment says that a step waits. Descriptive uses ("blocks until the queue takes
# it", "a later request") do not match: each pattern needs the waiting itself.
WAITING = re.compile(
    r"\bfor now\b"
    r"|\bstand-?ins?\b"
    r"|\bplaceholders?\b"
    r"|\b(?:once|until)\s+[\w'\" -]{0,40}?\bexists\b"
    r"|\b(?:once|until)\s+(?:it|they|that|this|one)\s+(?:exists?|arrives?|lands?)\b"
    # Plural: "once the world and the road engine exist". Only where what is awaited is a part
    # of the program, since "once the mechs exist" describes the order of a race's set-up.
    r"|\b(?:once|until)\s+[\w' -]{0,60}?\b(?:engines?|worlds?|managers?|class(?:es)?|renderers?"
    r"|components?|screens?|rooms?|views?|interfaces?|maps?|systems?|tables?|modules?|layers?)"
    r"\s+(?:exist|are (?:there|built|ready|in place|wired)|(?:have|has) (?:landed|arrived))\b"
    r"|\b(?:class|component|renderer|manager)(?:es)? (?:arrives?|lands?)\b"
    # "its row arrives with the equipment": a piece of data or code that comes with a later part.
    r"|\b(?:arrives?|lands?) with (?:the|its|a|an) \w"
    # "reset here once the renderer keeps it": a step that waits for a part to hold its value.
    r"|\bonce\s+[\w'\" -]{0,40}?\b(?:engines?|worlds?|managers?|class(?:es)?|renderers?|components?"
    r"|screens?|views?|interfaces?|cockpits?|tables?|modules?|layers?|devices?)"
    r"\s+(?:keeps?|holds?|has|have|gets?|knows?|supports?|reads?|takes?|stores?)\s+(?:it|them|one)\b"
    r"|\bnot (?:yet (?:built|implemented|wired)|(?:built|implemented|wired) yet)\b"
    r"|\bnot (?:drawn|done|connected) yet\b"
    r"|\bwaits? for (?:the|its|a|an) [\w' -]{0,40}?(?:class|renderer|drawing|screen|manager|view)\b(?!')"
    r"|\b(?:comes?|(?:is|are|be) (?:done|built|added|wired|drawn)|filled in) later\b",
    re.IGNORECASE,
)
# Markers whose case matters: "[renderer]" opens a step left for a room, "[DEVELOP]" names an
# ini section.
MARKERS = re.compile(r"\bTODO\b|\bFIXME\b|\bXXX\b|^\s*\[[a-z][a-z -]*\]\s+\w")
# A numbered step of a long operation ("// 14. ...") with no code before the next step or the
# end of the block is a step left as a comment, whatever its words.
STEP = re.compile(r"^\s*//\s*\d+(?:\.\d+)*\.(?:\s|$)")
STEP_END = re.compile(r"^\s*(?:\}|XCATCH|return\b)")
ITEM = re.compile(r'^-\s+`([^`]+)`\s+"([^"]+)"')
COMMENT_STYLES = {
    ".py": ("#",), ".sh": ("#",), ".cmake": ("#",),
}


def comments(path):
    """(line number, comment text) for each line that holds a comment."""
    ending = os.path.splitext(path)[1]
    markers = COMMENT_STYLES.get(ending, ("//",))
    in_block = False
    try:
        with open(path, encoding="utf-8", errors="replace") as source:
            for number, line in enumerate(source, 1):
                if markers == ("//",):
                    if in_block:
                        end = line.find("*/")
                        yield number, line if end < 0 else line[:end]
                        in_block = end < 0
                        continue
                    start = line.find("/*")
                    slash = line.find("//")
                    if start >= 0 and (slash < 0 or start < slash) and not _in_string(line, start):
                        end = line.find("*/", start + 2)
                        yield number, line[start + 2:] if end < 0 else line[start + 2:end]
                        in_block = end < 0
                        continue
                    if slash >= 0 and not _in_string(line, slash):
                        yield number, line[slash + 2:]
                else:
                    hash_at = line.find("#")
                    if hash_at >= 0 and not line.startswith("#!") and not _in_string(line, hash_at):
                        yield number, line[hash_at + 1:]
    except OSError as error:
        print(f"check_waiting: can't read {path}: {error}")


def waiting_comments(path):
    """(line number, text) of each waiting comment. Consecutive comment lines are read as one
    text, so a phrase that a line break splits ("once the manager / exists") is still found;
    the line given is the one where the phrase starts, the text is the whole comment."""
    block = []

    def scan(block):
        text, starts = "", []
        for number, line in block:
            starts.append((len(text), number))
            text += line.strip() + " "
        found = {}
        for match in WAITING.finditer(text):
            number = [n for at, n in starts if at <= match.start()][-1]
            found.setdefault(number, text.strip())
        for number, line in block:
            if MARKERS.search(line):
                found.setdefault(number, text.strip())
        return sorted(found.items())

    for number, line in comments(path):
        if block and number != block[-1][0] + 1:
            yield from scan(block)
            block = []
        block.append((number, line))
    if block:
        yield from scan(block)


def _in_string(line, at):
    """True when position `at` lies inside a double-quoted string of the line."""
    quotes, i = 0, 0
    while i < at:
        if line[i] == "\\":
            i += 2
            continue
        if line[i] == '"':
            quotes += 1
        i += 1
    return quotes % 2 == 1


def empty_steps(path):
    """(line number, text) of each numbered step comment that no code follows."""
    try:
        with open(path, encoding="utf-8", errors="replace") as source:
            lines = source.read().split("\n")
    except OSError:
        return
    for i, line in enumerate(lines):
        if not STEP.match(line):
            continue
        j = i + 1
        while j < len(lines) and lines[j].strip().startswith("//") and not STEP.match(lines[j]):
            j += 1
        while j < len(lines) and not lines[j].strip():
            j += 1
        if j >= len(lines) or STEP.match(lines[j]) or STEP_END.match(lines[j]):
            yield i + 1, " ".join(x.strip().lstrip("/").strip() for x in lines[i:j] if x.strip())


def read_items(root):
    items, inside = [], False
    with open(os.path.join(root, "HACKING.md"), encoding="utf-8") as page:
        for number, line in enumerate(page, 1):
            if line.startswith("## "):
                inside = line.strip() == "## Waiting"
                continue
            m = ITEM.match(line) if inside else None
            if m:
                items.append((m.group(1), m.group(2), number))
    return items


def source_files(root):
    for folder, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs
                         if d not in SKIP_DIRS and not d.startswith(SKIP_PREFIXES))
        for name in sorted(files):
            if name.endswith(SOURCE_ENDINGS) or name == "CMakeLists.txt":
                path = os.path.join(folder, name)
                yield os.path.relpath(path, root).replace(os.sep, "/"), path


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", default=os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    args = parser.parse_args()
    root = args.root
    items = read_items(root)
    used = set()
    faults = 0
    own = os.path.relpath(os.path.abspath(__file__), root).replace(os.sep, "/")
    for rel, path in source_files(root):
        if rel == own or rel.startswith("tests/scripts/"):
            continue  # the check's own patterns and fixtures
        found = [(n, t, "a waiting comment") for n, t in waiting_comments(path)]
        if rel.endswith((".cpp", ".h", ".c", ".cc", ".hpp", ".inl")):
            found += [(n, t, "a step left as a comment") for n, t in empty_steps(path)]
        for number, text, kind in sorted(found):
            listed = [i for i, (file, words, _) in enumerate(items) if file == rel and words in text]
            if listed:
                used.update(listed)
                continue
            faults += 1
            print(f"{rel}:{number}: {kind} not listed in HACKING.md \"Waiting\": "
                  f"{text.strip()}")
    for i, (file, words, line) in enumerate(items):
        if i not in used:
            faults += 1
            print(f"HACKING.md:{line}: \"Waiting\" lists `{file}` \"{words}\", which no waiting "
                  f"comment holds any more")
    if faults:
        print(f"check_waiting: {faults} fault(s): finish the step, or list it under \"## Waiting\" "
              f"in HACKING.md with what it waits for and why")
        return 1
    print(f"check_waiting: no unlisted waiting comment ({len(items)} listed)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
