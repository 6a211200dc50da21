#!/usr/bin/env python3
"""Launch to the first menu frame of two velkor builds, alternating so that both see the same load.

    scripts/menu_startup_compare.py OLD_BINARY NEW_BINARY SAMPLE_BASE [--runs N] [--fresh-cache]
        [--home DIR] [--sound]

Each run starts the program in a base folder of its own (a copy of SAMPLE_BASE with the program
beside it) with `-quitafterframes 1` and VELKOR_DEBUG_OUTPUT set, and stamps every stderr line
with the seconds since launch. Printed: per build the medians of launch to "CXqApp::Init done",
to "CXqApp first menu frame presented" and to the process's end, the CPU seconds, and the
median stamp of every "Start-up step" line (VELKOR_STARTUP_PROFILE). Needs DISPLAY.
OpenAL writes to its null output unless --sound. --home starts each run from a copy of a home
folder (one with a profile shows the profile choice first). --fresh-cache gives each run an
empty Mesa shader cache (a first start); otherwise the cache is warmed by one untimed run of
each build first.
"""
import argparse
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def run_once(base, env):
    start = time.monotonic()
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    proc = subprocess.Popen([os.path.join(base, "velkor"), "-quitafterframes", "1"], cwd=base, env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    marks = {}
    for raw in proc.stderr:
        line = raw.decode("utf-8", "replace").strip()
        stamp = time.monotonic() - start
        if line.startswith("Start-up step") or line.startswith("CXqApp"):
            key = line.split(":")[0] if line.startswith("Start-up step") else line
            if line.startswith("CXqApp::Init took"):
                key = "CXqApp::Init took (ms, its own figure)"
                stamp = float(line.split()[2]) / 1000.0
            marks.setdefault(key, stamp)
    proc.wait()
    marks["end"] = time.monotonic() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    marks["cpu"] = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return marks


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("old")
    ap.add_argument("new")
    ap.add_argument("sample")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--fresh-cache", action="store_true")
    ap.add_argument("--home", help="a home folder to start from (a profile made by an earlier run)")
    ap.add_argument("--sound", action="store_true", help="leave OpenAL its own output (ALSOFT_DRIVERS as set)")
    args = ap.parse_args()
    if not os.environ.get("DISPLAY"):
        sys.exit("DISPLAY is not set")
    work = tempfile.mkdtemp(prefix="menu_startup.")
    try:
        bases = {}
        for which, program in (("old", args.old), ("new", args.new)):
            base = os.path.join(work, which)
            shutil.copytree(args.sample, base, symlinks=True)
            shutil.copy2(program, os.path.join(base, "velkor"))
            bases[which] = base
        env = dict(os.environ)
        home = os.path.join(work, "home")
        if args.home:
            shutil.copytree(args.home, home, symlinks=True)
        for sub in ("config", "data", "Documents", "Shared", "programs", "cache"):
            os.makedirs(os.path.join(home, sub), exist_ok=True)
        env.update(HOME=home, XDG_CONFIG_HOME=home + "/config", XDG_DATA_HOME=home + "/data",
                   XDG_CACHE_HOME=home + "/cache", VELKOR_DOCUMENTS_DIR=home + "/Documents",
                   VELKOR_SHARED_DOCUMENTS_DIR=home + "/Shared", VELKOR_PROGRAMS_DIR=home + "/programs",
                   VELKOR_DEBUG_OUTPUT="1", VELKOR_STARTUP_PROFILE="1", SDL_VIDEODRIVER="x11")
        if not args.sound:
            env["ALSOFT_DRIVERS"] = "null"
        if not args.fresh_cache:
            for which in ("old", "new"):
                run_once(bases[which], env)
        results = {"old": [], "new": []}
        for i in range(args.runs):
            for which in ("old", "new"):
                if args.fresh_cache:
                    cache = os.path.join(work, "mesa%d%s" % (i, which))
                    env["MESA_SHADER_CACHE_DIR"] = cache
                results[which].append(run_once(bases[which], env))
        for which in ("old", "new"):
            runs = results[which]
            keys = sorted({k for r in runs for k in r}, key=lambda k: statistics.median(r.get(k, 0) for r in runs))
            print("%s (%d runs, medians in seconds):" % (which, len(runs)))
            for k in keys:
                values = [r[k] for r in runs if k in r]
                print("  %-55s %.3f  (%s)" % (k, statistics.median(values), " ".join("%.2f" % v for v in values)))
        with open("/proc/loadavg") as f:
            print("load average:", " ".join(f.read().split()[:3]))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
