#!/usr/bin/env bash
# The sample tracks' limits: on every sample track the player's glider, driven by key scripts
# through the game's input step, leaves the road at full speed at a table of places along it (a
# steering key tapped at 4 s or 10 s past the go, to either side, or held) and is traced every 10
# frames for a minute: no position ever leaves the landscape's extent (the rim stops it first).
# The fastest glider of the sample (the Sprinter, whose class no quick race offers) taps too,
# with the boost key held. Every case runs; the ones that left the map are listed at the end.
# ctest: release
. "$(dirname "$0")/preamble.sh"

race=$bin/tools/velkor-race
databuilder=$bin/tools/velkor-data
need_programs "$race" "$databuilder"

e2e_work track_limits
fail_logs=("$work/base/error.log" "$work/err.txt")

sample_base "$work/base"
e2e_home "$work/home"

tracks=$(tr -d '\r' <"$(find "$work/base" -ipath '*/data/locs/tracks.ini' | head -1)" | sed -n 's/^\[\(.*\)\]$/\1/p')
[ "$(echo "$tracks" | wc -w)" -ge 5 ] || fail "the sample tracks: $tracks"

# The race starts about frame 700; a minute past the go. Taps much later than 10 s find the
# glider already held at the rim, where they change nothing.
go=700
frames=$((go + 3600))
left=()
# run TRACK STEP [CONFIG EXTRA_KEY]: STEP is KEY@FRAMES_PAST_THE_GO (a 20-frame tap), KEY@hold
# (held from the go) or straight.
run() {
  local track=$1 step=$2 config=${3:-} extra=${4:-}
  printf '%d FORWARD down\n' "$go" >"$work/keys.txt"
  [ -z "$extra" ] || printf '%d %s down\n' "$go" "$extra" >>"$work/keys.txt"
  case $step in
  straight) ;;
  *@hold) printf '%d %s down\n' "$go" "${step%@*}" >>"$work/keys.txt" ;;
  *) local at=$((go + ${step#*@}))
     printf '%d %s down\n%d %s up\n' "$at" "${step%@*}" $((at + 20)) "${step%@*}" >>"$work/keys.txt" ;;
  esac
  local name="$track $step${config:+ $config}${extra:+ $extra}" out rc
  out=$("$race" --base "$work/base" --track "$track" --opponents 0 --laps 1 --frames "$frames" \
    --input "$work/keys.txt" --trace-player 10 ${config:+--config "$config"} 2>"$work/err.txt")
  rc=$?
  [ $rc -eq 0 ] || [ $rc -eq 2 ] || fail "$name: exit $rc"
  [ "$(echo "$out" | grep -c '^pos ')" -ge 400 ] || fail "$name: too few positions"
  local outside closest
  outside=$(echo "$out" | awk '/^map / { x0 = $2; y0 = $3; x1 = $4; y1 = $5 }
    /^pos / && ($3 < x0 || $3 > x1 || $4 < y0 || $4 > y1) { print last; print; exit } /^pos / { last = $0 }')
  closest=$(echo "$out" | awk '/^map / { x1 = $4; y1 = $5 }
    /^pos / { d = $3; if ($4 < d) d = $4; if (x1 - $3 < d) d = x1 - $3; if (y1 - $4 < d) d = y1 - $4;
              if (m == "" || d < m) m = d } END { printf "%.0f", m }')
  if [ -n "$outside" ]; then
    echo "$name: the glider left the map: $(echo "$outside" | tr '\n' ' ')"
    left+=("$name")
  else
    echo "$name: closest to the edge $closest"
  fi
}

for track in $tracks; do
  for step in straight LEFT@hold RIGHT@hold LEFT@240 RIGHT@240 LEFT@600 RIGHT@600; do run "$track" "$step"; done
  for step in LEFT@240 RIGHT@240 LEFT@600 RIGHT@600; do run "$track" "$step" CFG_SPRINTER RUN; done
done
[ ${#left[@]} -eq 0 ] || fail "the glider left the map in ${#left[@]} cases: $(printf "%s; " "${left[@]}")"
echo "PASS"
