#!/usr/bin/env bash
# Every sample track of the track list raced headless by 8 computer opponents and the player:
# the race ends by itself, all 9 gliders finish, and no computer driver's lap is shorter than
# 25 s (a track that short would be over before a newcomer learns it).
. "$(dirname "$0")/preamble.sh"

race=$bin/tools/velkor-race
databuilder=$bin/tools/velkor-data
need_programs "$race" "$databuilder"

e2e_work tracks
fail_logs=("$work/base/error.log" "$work/err.txt")

sample_base "$work/base"
e2e_home "$work/home"

tracks=$(grep -oE '^\[TRACK_[0-9]+\]' "$work/base/Data/Locs/tracks.ini" | tr -d '[]')
[ "$(echo "$tracks" | wc -l)" -eq 5 ] || fail "tracks in the list: $tracks"
for track in $tracks; do
  race_run --track "$track" --opponents 8 --laps 2 --seed 3 --frames 20000
  [ "$rc" -eq 0 ] || fail "$track: exit code $rc"
  finished=$(echo "$out" | grep -cE '^place [1-9] name "[^"]+" config [A-Za-z0-9_]+ laps 2 time [0-9.]+ state finished lap')
  [ "$finished" -eq 9 ] || fail "$track: $finished of 9 finished: $out"
  short=$(echo "$out" | grep '^place' | grep -v '"PLAYER"' | awk '{for (i = 1; i <= NF; ++i) if ($i == "lap") for (k = i + 1; k <= NF; ++k) if ($k < 25) print}')
  [ -z "$short" ] || fail "$track: a lap under 25 s: $short"
done
echo "ok: five tracks raced to the finish by 9 gliders, laps of 25 s or more"
