#!/usr/bin/env bash
# Hostile peers against one velkor-server and two velkor-race --net runners (Ann and Bob) racing
# through it on 127.0.0.1 (tests/e2e/hostile_peer.py): keep-alive squatters, an unregistered
# chatter, a first player (the master) with a forged name who floods empty object data and
# leaves the lobby, and a second "Ann" who, once the race plays, sends deletes, take-overs and
# states of the others' objects, laps and counts out of range, and floods chat. Neither runner
# crashes or grows past its memory bound; the lobby goes on with a new master and the honest
# race finishes with both players. Run time is bounded by the runners' frame limit and time-out
# wrappers.
. "$(dirname "$0")/preamble.sh"

server=$bin/tools/velkor-server
race=$bin/tools/velkor-race
databuilder=$bin/tools/velkor-data
here=$e2e
need_programs "$server" "$race" "$databuilder"
command -v timeout >/dev/null || { echo "SKIP: no timeout"; exit 77; }
command -v python3 >/dev/null || { echo "SKIP: no python3"; exit 77; }

e2e_work nethostile
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; done; [ -n "${VELKOR_E2E_KEEP:-}" ] || rm -rf "$work"; }
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    for f in "$work"/*.out "$work"/*.err; do [ -s "$f" ] && { echo "--- $f"; tail -20 "$f"; }; done
    for f in "$work"/base-*/error.log; do [ -s "$f" ] && { echo "--- $f"; tail -20 "$f"; }; done
    exit 1
}

sample_base "$work/base"
e2e_home "$work/home"

serverout="$work/server.out"
"$server" --port 0 --seconds 300 > "$serverout" 2>&1 &
pids+=($!)
port=""
for _ in $(seq 1 100); do
    port=$(awk '/^listening/ {print $3}' "$serverout")
    [ -n "$port" ] && break
    sleep 0.05
done
[ -n "$port" ] || fail "no listening line"
grep -E '^listening 127\.0\.0\.1 ' "$serverout" > /dev/null || fail "the server listens beyond 127.0.0.1 by default"

timeout "$(time_limit 200)" python3 "$here/hostile_peer.py" 127.0.0.1 "$port" "$serverout" > "$work/hostile.out" 2>&1 &
hostile=$!
pids+=($hostile)
# The squatters and the master are in before the runners come.
for _ in $(seq 1 100); do
    grep -F 'join 1 name "Boss' "$serverout" > /dev/null && break
    sleep 0.05
done

race_args=(--laps 1 --opponents 2 --players 2 --frames 9000)
runners=()
for name in Ann Bob; do
    cp -r "$work/base" "$work/base-$name"
    timeout "$(time_limit 240)" "$race" --base "$work/base-$name" --net "127.0.0.1:$port" --name "$name" "${race_args[@]}" \
        > "$work/$name.out" 2> "$work/$name.err" &
    runners+=($!)
    # Ann registers first: she is the oldest when the master leaves.
    for _ in $(seq 1 200); do
        grep -F "name \"$name\"" "$serverout" > /dev/null && break
        sleep 0.05
    done
done
# The largest resident size of each runner while it races (kB).
declare -A peak
while :; do
    alive=0
    for i in 0 1; do
        name=$([ $i = 0 ] && echo Ann || echo Bob)
        child=$(pgrep -P "${runners[$i]}" | head -1)
        for p in "${runners[$i]}" $child; do
            rss=$(awk '/^VmRSS/ {print $2}' "/proc/$p/status" 2>/dev/null)
            [ -n "$rss" ] || continue
            alive=1
            [ "$rss" -gt "${peak[$name]:-0}" ] && peak[$name]=$rss
        done
    done
    [ $alive = 1 ] || break
    sleep 0.5
done
rcs=()
for r in "${runners[@]}"; do wait "$r"; rcs+=($?); done
wait "$hostile"

grep -F 'hostile: done' "$work/hostile.out" > /dev/null || fail "the hostile peer did not get through its script"
for i in 0 1; do
    name=$([ $i = 0 ] && echo Ann || echo Bob)
    out="$work/$name.out"
    [ "${rcs[$i]}" = 0 ] || fail "$name: exit ${rcs[$i]}"
    grep -E '^end frame [0-9]+ time [0-9.]+ stage 2 exit 10$' "$out" > /dev/null || fail "$name: end line"
    # Each runner finishes its own race (it leaves for the lobby then); the other racer is in it.
    grep -E "^place [0-9]+ name \"$name\" .* state finished" "$out" > /dev/null || fail "$name: did not finish"
    for who in Ann Bob; do
        grep -E "^place ([0-9]+|-) name \"$who\" " "$out" > /dev/null || fail "$name: no place line of $who"
        grep -E "^net player [1-8] name \"$who\" master [01]$" "$out" > /dev/null || fail "$name: no net line of $who"
    done
    [ "${peak[$name]:-0}" -lt 1500000 ] || fail "$name: resident size ${peak[$name]} kB"
    echo "$name: peak resident size ${peak[$name]:-0} kB"
done
# Ann took the master's role when Boss left, and set the race up.
grep -E '^net player [1-8] name "Ann" master 1$' "$work/Ann.out" > /dev/null || fail "Ann did not become the master"
grep -F 'join 1 name "Boss\"\x0Aleave 2\x0Astate 5"' "$serverout" > /dev/null || fail "the forged name was not escaped"
grep -E '^join [1-8] name "Ann \(2\)"$' "$serverout" > /dev/null || fail "the duplicate name kept no suffix"
grep -E '^state 99$' "$serverout" > /dev/null && fail "the server took state 99"
grep -F 'state 5' "$serverout" > /dev/null || fail "the race never played"
echo "velkor_net_hostile: ok"
