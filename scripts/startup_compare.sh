#!/usr/bin/env bash
# Start-up and memory of two velkor-race builds in one run, alternating so that both see the
# same machine load: wall seconds, CPU seconds (user + system) and peak resident KiB of each
# run, then the medians and the race hash (which must agree). With --window, "first" is launch to
# the debug line "CXqApp first race frame presented" (stamped from the program's stderr), which
# leaves out the shut-down that the wall time counts.
#   scripts/startup_compare.sh OLD_BINARY NEW_BINARY BASE_FOLDER [RUNS] [velkor-race args...]
# Without further arguments each run races one frame (launch to the first race frame).
set -uo pipefail
[ $# -ge 3 ] || { echo "usage: $0 OLD_BINARY NEW_BINARY BASE_FOLDER [RUNS] [ARGS...]" >&2; exit 2; }
old=$1 new=$2 base=$3
runs=${4:-5}
shift $(( $# >= 4 ? 4 : 3 ))
[ $# -gt 0 ] || set -- --frames 1
export ALSOFT_DRIVERS=${ALSOFT_DRIVERS:-null}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
median() { sort -g | awk '{v[NR]=$1} END {if (NR == 0) exit; print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }
for ((i = 0; i < runs; ++i)); do
  for which in old new; do
    bin=$old; [ "$which" = new ] && bin=$new
    echo - >"$work/first"
    start=$EPOCHREALTIME
    { VELKOR_DEBUG_OUTPUT=1 /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$bin" --base "$base" "$@" 2>&1 >"$work/out"; } |
      while IFS= read -r line; do
        case $line in
        *"CXqApp first race frame presented"*) [ "$(cat "$work/first")" = - ] && echo "$EPOCHREALTIME - $start" | bc | awk '{printf "%.2f\n", $1}' >"$work/first" ;;
        esac
      done
    read -r wall user sys rss < <(tail -1 "$work/time")
    echo "$wall $(echo "$user + $sys" | bc) $rss $(cat "$work/first")" >>"$work/$which"
    grep '^hash' "$work/out" >"$work/$which.hash"
  done
done
for which in old new; do
  first=$(cut -d' ' -f4 "$work/$which" | grep -v -- - | median)
  printf '%s wall %s s first %s s cpu %s s rss %s KiB %s\n' "$which" \
    "$(cut -d' ' -f1 "$work/$which" | median)" "${first:--}" "$(cut -d' ' -f2 "$work/$which" | median)" \
    "$(cut -d' ' -f3 "$work/$which" | median)" "$(cat "$work/$which.hash")"
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
