#!/usr/bin/env bash
# Writes the sample base folder once per test run into $bin/sample-base, which the end-to-end
# scripts' `sample_base` and the test programs' CopySampleBase copy (CTest fixture
# "sample_base"): writing it takes seconds, a copy a tenth of one. Written beside, then moved in, so no script copies a half-written folder.
. "$(dirname "$0")/preamble.sh"
need_programs "$bin/tools/velkor-data"
cache=$bin/sample-base
next=$(mktemp -d "$cache.new.XXXXXX")
trap 'rm -rf "$next"' EXIT
"$bin/tools/velkor-data" "$next/base" >"$next/out.txt" 2>&1 || fail "velkor-data: $(tail -5 "$next/out.txt")"
[ -s "$next/base/Data/VelkorDB.dat" ] || fail "velkor-data wrote no database"
rm -rf "$cache"
mv "$next/base" "$cache" || fail "move the sample base folder in"
echo "ok: sample base folder in $cache"
