#!/usr/bin/env bash
# The sample tracks' limits: on each track the player's glider, driven by key scripts through the
# game's input step, leaves the road at full speed at a table of places along it (a steering key
# tapped at several times past the go, to either side, or held) and is traced every 10 frames
# for a minute: no position ever leaves the landscape's extent (the rim stops it first).
. "$(dirname "$0")/preamble.sh"

race=$bin/tools/velkor-race
databuilder=$bin/tools/velkor-data
need_programs "$race" "$databuilder"

e2e_work track_limits
fail_logs=("$work/base/error.log" "$work/err.txt")

sample_base "$work/base"
e2e_home "$work/home"

# The race starts about frame 700; a minute past the go.
go=700
frames=$((go + 3600))
for track in TRACK_02 TRACK_03 TRACK_04 TRACK_06; do
  # KEY@FRAMES_PAST_THE_GO (a 20-frame tap), KEY@hold (held from the go), or straight on.
  for step in straight LEFT@hold RIGHT@hold LEFT@240 RIGHT@240 LEFT@600 RIGHT@600 LEFT@1200 RIGHT@1200; do
    printf '%d FORWARD down\n' "$go" >"$work/keys.txt"
    case $step in
    straight) ;;
    *@hold) printf '%d %s down\n' "$go" "${step%@*}" >>"$work/keys.txt" ;;
    *) at=$((go + ${step#*@}))
       printf '%d %s down\n%d %s up\n' "$at" "${step%@*}" $((at + 20)) "${step%@*}" >>"$work/keys.txt" ;;
    esac
    out=$("$race" --base "$work/base" --track "$track" --opponents 0 --laps 1 --frames "$frames" \
      --input "$work/keys.txt" --trace-player 10 2>"$work/err.txt")
    rc=$?
    [ $rc -eq 0 ] || [ $rc -eq 2 ] || fail "$track $step: exit $rc"
    [ "$(echo "$out" | grep -c '^pos ')" -ge 400 ] || fail "$track $step: too few positions"
    outside=$(echo "$out" | awk '/^map / { x0 = $2; y0 = $3; x1 = $4; y1 = $5 }
      /^pos / && ($3 < x0 || $3 > x1 || $4 < y0 || $4 > y1) { print; exit }')
    [ -z "$outside" ] || fail "$track $step: the glider left the map: $outside"
    closest=$(echo "$out" | awk '/^map / { x1 = $4; y1 = $5 }
      /^pos / { d = $3; if ($4 < d) d = $4; if (x1 - $3 < d) d = x1 - $3; if (y1 - $4 < d) d = y1 - $4;
                if (m == "" || d < m) m = d } END { printf "%.0f", m }')
    echo "$track $step: closest to the edge $closest"
  done
done
echo "PASS"
