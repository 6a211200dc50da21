#!/usr/bin/env bash
# The five sample tracks (lakeside TRACK_02, canyon TRACK_03, night harbour TRACK_04, snowy pass
# TRACK_05, desert TRACK_06):
#  1. the track list names each with its location, laps, weather and pictures;
#  2. each archive's road is correct, forks where the track has a fork (a sector with two next
#     sectors), and its object block holds the classes the track is made of (the counts by
#     category of `velkor-data --dump-objects`); velkor-objects loads every placed object;
#  3. velkor-race with 8 opponents, three laps, the player in the fastest glider of the sample:
#     the race ends itself, all 9 gliders finish, every finisher's first lap (from the grid) of
#     25 s or more; no flying lap (line to line) under 21 s, and no lap the race threw away as
#     too short (it does under 20 s); the gliders pick up bonuses of all seven types, computer
#     drivers among them.
# ctest: release
. "$(dirname "$0")/preamble.sh"
# Checks read a whole variable, never an early-closing pipe.

race=$bin/tools/velkor-race
objects=$bin/tools/velkor-objects
databuilder=$bin/tools/velkor-data
need_programs "$race" "$objects" "$databuilder"

e2e_work sample_tracks
fail_logs=("$work/base/error.log" "$work/err.txt")

sample_base "$work/base"
e2e_home "$work/home"

list=$(tr -d '\r' <"$work/base/Data/Locs/tracks.ini")

# count CATEGORY: the entries of a category in $dump.
count() { echo "$dump" | awk -v c="$1" '$1 == "category" && $2 == c { print $4; found = 1 } END { if (!found) print 0 }'; }

# id stem weather fork "category:minimum ..."
check_track() {
  local id=$1 stem=$2 weather=$3 fork=$4 needs=$5 minlap=25
  echo "$list" | awk -v id="[$id]" -v stem="$stem" -v w="$weather" '
    $0 == id { on = 1; next } /^\[/ { on = 0 }
    on && $0 == "FileName=" stem ".xqp" { f = 1 } on && $0 == "DefaultWeather=" w { d = 1 }
    on && $0 ~ /^TexMapPreview=TEX_MAP_/ { p = 1 } on && $0 ~ /^Laps=[1-9]/ { l = 1 }
    END { exit !(f && d && p && l) }' || fail "$id: track list section: $list"
  for ext in xqp xqo xqm; do [ -s "$work/base/Data/Locs/$stem.$ext" ] || fail "$id: no $stem.$ext"; done

  roads=$("$databuilder" --dump-roads "$work/base/Data/Locs/$stem.xqo") || fail "$id: --dump-roads"
  echo "$roads" | grep -x 'correct yes' >/dev/null || fail "$id: the road is not correct: $roads"
  forks=$(echo "$roads" | grep -cE ' next=[0-9]+,[0-9]+ ')
  if [ "$fork" = fork ]; then [ "$forks" -ge 1 ] || fail "$id: no fork: $roads"; fi

  dump=$("$databuilder" --dump-objects "$work/base/Data/Locs/$stem.xqo") || fail "$id: --dump-objects"
  local need category min n placed=0
  for need in $needs; do
    category=${need%%:*} min=${need##*:}
    n=$(count "$category")
    [ "$n" -ge "$min" ] || fail "$id: $n objects of $category, $min wanted: $(echo "$dump" | grep '^category')"
  done
  # Every placed object but the road's and the boundary's link nodes loads into the world.
  placed=$(echo "$dump" | awk '$1 == "category" && $2 != "Roads" && $2 != "Boundary" { n += $4 } END { print n + 0 }')
  printf '[scene]\nframes = 2\ndt = 0.02\nseed = 1\ncamera = 1280 1280 300\ntrack = %s.xqp\n' "$stem" >"$work/$stem.ini"
  loaded=$("$objects" "$work/$stem.ini" --base "$work/base" 2>"$work/err.txt") || fail "$id: velkor-objects: $(tail -3 "$work/err.txt")"
  for name in $(echo "$dump" | awk '$1 == "category" { c = $2; next } c != "Roads" && c != "Boundary" && NF >= 5 { print $1 }' | sort -u); do
    echo "$loaded" | grep -E "^$name -?[0-9]" >/dev/null || fail "$id: $name not loaded: $(echo "$loaded" | tail -5)"
  done

  rm -f "$work/base/error.log"
  out=$("$race" --base "$work/base" --track "$id" --opponents 8 --laps 3 --frames 15000 --seed 4 --events \
    --config CFG_SPRINTER 2>"$work/err.txt")
  rc=$?
  [ "$rc" -eq 0 ] || fail "$id: race exit $rc (2: still racing after 250 s): $(echo "$out" | sed -n 1,3p)"
  grep -E "^race track $id file $stem\.xqp laps 3 gliders 9 " >/dev/null <<<"${out%%$'\n'*}" || fail "$id: race line: ${out%%$'\n'*}"
  [ "$(echo "$out" | grep -c '^place')" -eq 9 ] || fail "$id: place lines: $out"
  finished=$(echo "$out" | awk -v minlap="$minlap" '
    /^place / {
      state = ""; lap = 0
      for (i = 1; i <= NF; ++i) {
        if ($i == "state") state = $(i + 1)
        else if ($i == "lap") lap = i
      }
      if (state == "racing") { print "still racing: " $0 > "/dev/stderr"; bad = 1 }
      if (state == "finished") {
        ++n
        if (lap && $(lap + 1) < minlap) { print "a first lap under " minlap " s: " $0 > "/dev/stderr"; bad = 1 }
      }
    }
    END { print n + 0; exit bad }' 2>"$work/places.txt") || fail "$id: $(cat "$work/places.txt")"
  [ "$finished" -eq 9 ] || fail "$id: $finished of 9 finished: $out"
  # A flying lap runs from one of a glider's lap events to its next (the race's step is 1/60 s).
  flying=$(echo "$out" | awk '$1 == "event" && $3 == "lap" {
      if ($4 in at) { s = ($2 - at[$4]) / 60; if (n == 0 || s < m) m = s; ++n }
      at[$4] = $2 }
    END { printf "%d %.2f\n", n, m }')
  [ "${flying%% *}" -ge 9 ] || fail "$id: only ${flying%% *} flying laps: $out"
  awk -v s="${flying##* }" 'BEGIN { exit !(s >= 21) }' || fail "$id: a flying lap of ${flying##* } s"
  if grep -F "TOO SMALL CIRCLE" "$work/base/error.log" >/dev/null 2>&1; then fail "$id: a lap thrown away as too short"; fi
  types=$(echo "$out" | awk '$1 == "event" && $3 == "bonus" { print $NF }' | sort -u | tr -d '\n')
  [ "$types" = 1234567 ] || fail "$id: bonus types picked up: '$types'"
  echo "$out" | awk '$1 == "event" && $3 == "bonus" && $4 != "\"PLAYER\"" { found = 1 } END { exit !found }' ||
    fail "$id: no computer driver picked up a bonus"
  echo "ok: $id: $placed placed objects load, $forks fork(s), 9 places, $finished finished, first laps of $minlap s or more, the fastest flying lap ${flying##* } s"
}

check_track TRACK_02 track02 CLEAR fork "Lamps:6 Bonus:21 Trap:1 MoveTrap:3 SpeedTrial:2 Anomal:1 SoundZone:1 ReplayCamera:3"
check_track TRACK_03 track03 CLEAR fork "Trap:4 MoveTrap:6 SpeedTrial:5 Anomal:3 Bonus:21 Lamps:4 ReplayCamera:4"
check_track TRACK_04 track04 NIGHT_RAIN fork "Lamps:20 SoundZone:3 Bonus:21 ReplayCamera:4"
check_track TRACK_05 track05 SNOW nofork "SpeedTrial:4 Bonus:21 ReplayCamera:4"
check_track TRACK_06 track06 CLEAR nofork "Trap:4 Celestial:1 MoveTrap:4 Anomal:2 Bonus:21 ReplayCamera:4"
[ "$(echo "$list" | grep -c '^\[TRACK_')" -eq 5 ] || fail "tracks in the list: $list"

# The canyon's tunnels: road nodes dressed with the tunnel arch.
dump=$("$databuilder" --dump-objects "$work/base/Data/Locs/track03.xqo")
[ "$(echo "$dump" | grep -c ' ROAD_TUNNEL ')" -ge 6 ] || fail "the canyon has no tunnels"
echo "ok: the canyon's tunnels"
