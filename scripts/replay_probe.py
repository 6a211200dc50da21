#!/usr/bin/env python3
"""Plays mutated replays through `velkor-race --play`, each bounded in time and memory, and
counts how each run ended. A run that crashes, hangs, grows past the memory bound or trips a
sanitizer is a finding: its replay and the tail of its output are kept in the out folder.

    scripts/replay_probe.py [--build DIR] [--count N] [--jobs N] [--seed S] [--out DIR]
                            [--time-factor F] [--memory-factor F] [--keep-base]

It writes a sample base with velkor-data, records a short race (--replay), plays the recording
once as the baseline, then plays N mutations of it. The bounds are taken from the baseline in
the same run (F times its time, plus 10 s; F times its peak memory, plus 64 MB), so the
machine's speed does not decide a finding. Exit 0 when no run was a finding, 1 otherwise.

Mutations (deterministic from the seed): flipped bits, bytes and 32-bit words set to edge
values (0, -1, the largest, 0x10000001 ...), cut ends, removed, repeated, swapped and inserted
pieces, and mixtures of them; most land in the recording, after the file's heads.
"""
import argparse
import os
import random
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time
from concurrent.futures import ThreadPoolExecutor

EDGE32 = [0, 1, -1, 2, 0x7FFFFFFF, -0x80000000, 0x10000001, 0xFFFF, 0x10000, 255, 256, 1000000, -2]
EDGE8 = [0, 1, 0x7F, 0x80, 0xFF, 0xFE]
SANITIZER_MARKS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:", "ERROR: UndefinedBehavior")


def mutate(data, rng, head):
    """One mutation of data; head is where the recording starts (its bytes are hit most)."""
    b = bytearray(data)

    def offset(width=1):
        lo = head if rng.random() < 0.85 and head + width < len(b) else 0
        return rng.randrange(lo, max(lo + 1, len(b) - width + 1))

    kind = rng.choice(["bits", "byte", "word", "cut", "remove", "repeat", "swap", "insert", "mix"])
    steps = [kind] if kind != "mix" else [rng.choice(["bits", "byte", "word", "remove", "repeat", "insert"])
                                          for _ in range(rng.randint(2, 6))]
    for step in steps:
        if len(b) < 8:
            break
        if step == "bits":
            for _ in range(rng.randint(1, 8)):
                at = offset()
                b[at] ^= 1 << rng.randrange(8)
        elif step == "byte":
            b[offset()] = rng.choice(EDGE8)
        elif step == "word":
            at = offset(4)
            b[at:at + 4] = struct.pack("<i", rng.choice(EDGE32))
        elif step == "cut":
            del b[rng.randrange(head // 2, len(b)):]
        elif step == "remove":
            at = offset()
            del b[at:at + rng.randint(1, 64)]
        elif step == "repeat":
            at = offset()
            n = rng.randint(1, 256)
            b[at:at] = b[at:at + n]
        elif step == "swap":
            n = rng.randint(4, 64)
            x, y = offset(n), offset(n)
            if abs(x - y) >= n:
                b[x:x + n], b[y:y + n] = b[y:y + n], b[x:x + n]
        elif step == "insert":
            at = offset()
            b[at:at] = bytes(rng.randrange(256) for _ in range(rng.randint(1, 32)))
    return bytes(b), "+".join(steps)


def run_bounded(cmd, env, seconds, memory_kb):
    """Runs cmd; answers (outcome, exit code, seconds, peak kB, output tail)."""
    start = time.monotonic()
    proc = subprocess.Popen(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            start_new_session=True)
    peak = [0]
    over = [False]

    def watch():
        status = "/proc/%d/status" % proc.pid
        while proc.poll() is None:
            try:
                with open(status) as f:
                    for line in f:
                        if line.startswith("VmRSS:"):
                            kb = int(line.split()[1])
                            peak[0] = max(peak[0], kb)
                            if memory_kb and kb > memory_kb:
                                over[0] = True
                                os.killpg(proc.pid, signal.SIGKILL)
            except (OSError, ValueError):
                pass
            time.sleep(0.05)

    watcher = threading.Thread(target=watch, daemon=True)
    watcher.start()
    try:
        out, _ = proc.communicate(timeout=seconds)
        hung = False
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        out, _ = proc.communicate()
        hung = True
    watcher.join()
    took = time.monotonic() - start
    text = out.decode("utf-8", "replace")
    rc = proc.returncode
    if hung:
        outcome = "hang"
    elif over[0]:
        outcome = "memory"
    elif any(m in text for m in SANITIZER_MARKS):
        outcome = "sanitizer"
    elif rc < 0:
        outcome = "crash"
    elif rc in (0, 1, 2):
        outcome = "exit %d" % rc
    else:
        outcome = "crash" if rc > 128 else "exit %d" % rc
    return outcome, rc, took, peak[0], text[-4000:]


def replay_head(data):
    """Where the recording's bytes begin: after the archive's and the entry's heads."""
    # "QMTA", version, then the entry: name (36), size, offset, checksum, L; the entry's data:
    # version, magic, three 36-byte ids, n.
    at = 8 + 36 + 4 * 4 + 4 + 4 + 3 * 36 + 4
    return min(at, len(data))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.dirname(here)
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--build", default=os.path.join(root, "build", "test"))
    p.add_argument("--count", type=int, default=600)
    p.add_argument("--jobs", type=int, default=2)
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--out", default=None, help="findings folder (default: BUILD/replay_probe)")
    p.add_argument("--time-factor", type=float, default=3.0)
    p.add_argument("--memory-factor", type=float, default=2.0)
    p.add_argument("--frames", type=int, default=4000, help="frame limit of the recording and of each play")
    a = p.parse_args()
    if a.count < 1 or a.jobs < 1:
        p.error("--count and --jobs must be at least 1")

    race = os.path.join(a.build, "tools", "velkor-race")
    data_tool = os.path.join(a.build, "tools", "velkor-data")
    for tool in (race, data_tool):
        if not os.access(tool, os.X_OK):
            sys.exit("replay_probe: %s is not built" % tool)
    out_dir = a.out or os.path.join(a.build, "replay_probe")
    shutil.rmtree(out_dir, ignore_errors=True)
    os.makedirs(out_dir)

    work = tempfile.mkdtemp(prefix="replay_probe.", dir=a.build)
    try:
        env = dict(os.environ)
        env.setdefault("ALSOFT_DRIVERS", "null")
        home = os.path.join(work, "home")
        for k, sub in (("VELKOR_DOCUMENTS_DIR", "Documents"), ("VELKOR_SHARED_DOCUMENTS_DIR", "Shared"),
                       ("VELKOR_PROGRAMS_DIR", "programs"), ("XDG_CONFIG_HOME", "config")):
            env[k] = os.path.join(home, sub)
            os.makedirs(env[k])
        base = os.path.join(work, "base")
        subprocess.run([data_tool, base], env=env, stdout=subprocess.DEVNULL, check=True)
        recording = os.path.join(work, "race.rpl")
        rec = subprocess.run([race, "--base", base, "--laps", "1", "--opponents", "3", "--seed", "7",
                              "--frames", str(a.frames), "--replay", recording], env=env,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if rec.returncode not in (0, 2) or not os.path.exists(recording):
            sys.exit("replay_probe: the recording failed (exit %d):\n%s" % (rec.returncode, rec.stdout.decode()[-2000:]))
        with open(recording, "rb") as f:
            original = f.read()

        def play(path, seconds, memory_kb):
            return run_bounded([race, "--base", base, "--frames", str(a.frames), "--play", path], env, seconds, memory_kb)

        outcome, _, took, peak, text = play(recording, 600, 0)
        if outcome != "exit 0":
            sys.exit("replay_probe: the unmutated replay does not play (%s):\n%s" % (outcome, text))
        seconds = a.time_factor * took + 10.0
        memory_kb = int(a.memory_factor * peak) + 64 * 1024
        print("baseline: %d bytes, played in %.1f s, peak %d MB; bounds %.0f s, %d MB"
              % (len(original), took, peak // 1024, seconds, memory_kb // 1024), flush=True)

        rng = random.Random(a.seed)
        head = replay_head(original)
        cases = [mutate(original, rng, head) for _ in range(a.count)]

        def one(i):
            blob, how = cases[i]
            path = os.path.join(work, "m%04d.rpl" % i)
            with open(path, "wb") as f:
                f.write(blob)
            result = play(path, seconds, memory_kb)
            outcome = result[0]
            if outcome.startswith("exit ") and outcome != "exit 0" and outcome != "exit 1" and outcome != "exit 2":
                outcome = "odd " + outcome
            if not outcome.startswith("exit "):
                shutil.copy(path, os.path.join(out_dir, "m%04d.rpl" % i))
                with open(os.path.join(out_dir, "m%04d.txt" % i), "w") as f:
                    f.write("mutation %s; %s, exit %s, %.1f s, peak %d MB\n%s"
                            % (how, outcome, result[1], result[2], result[3] // 1024, result[4]))
            os.unlink(path)
            return outcome, result[2], result[3]

        counts = {}
        slowest, biggest = 0.0, 0
        with ThreadPoolExecutor(max_workers=a.jobs) as pool:
            for n, (outcome, took, peak) in enumerate(pool.map(one, range(a.count)), 1):
                counts[outcome] = counts.get(outcome, 0) + 1
                slowest, biggest = max(slowest, took), max(biggest, peak)
                if n % 50 == 0:
                    print("%d/%d %s" % (n, a.count, counts), flush=True)
        print("mutated replays: %d; %s; slowest %.1f s, peak %d MB"
              % (a.count, ", ".join("%s: %d" % kv for kv in sorted(counts.items())), slowest, biggest // 1024))
        findings = sum(v for k, v in counts.items() if not k.startswith("exit "))
        print("findings: %d%s" % (findings, (" (in %s)" % out_dir) if findings else ""))
        return 1 if findings else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
