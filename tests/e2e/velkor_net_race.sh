#!/usr/bin/env bash
# A network race of two velkor-race --net through velkor-server, on 127.0.0.1 and on ::1 (both at
# once, a server each): every runner ends 0 at the lobby's exit code 10 and prints both players
# (one master) and the same gliders: the two players and the computer opponent that only the
# master's machine adds. The server saw both join, the start and the race playing. Run time is
# bounded by the runners' frame limit (real-time frames) and a time-out wrapper.
. "$(dirname "$0")/preamble.sh"
# Checks read a whole file (no grep -q on a pipe).

server=$bin/tools/velkor-server
race=$bin/tools/velkor-race
databuilder=$bin/tools/velkor-data
need_programs "$server" "$race" "$databuilder"
command -v timeout >/dev/null || { echo "SKIP: no timeout"; exit 77; }

e2e_work netrace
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

# 1 lap of about 25 s after the 12-s start; 9000 frames at 60 per second bound each runner.
race_args=(--laps 1 --opponents 2 --players 2 --frames 9000)
runners=()
for family in 4 6; do
    if [ $family = 4 ]; then address=127.0.0.1; else address=::1; fi
    serverout="$work/server-$family.out"
    "$server" --address "$address" --port 0 --seconds 240 > "$serverout" 2>&1 &
    pids+=($!)
    port=""
    for _ in $(seq 1 100); do
        port=$(awk '/^listening/ {print $3}' "$serverout")
        [ -n "$port" ] && break
        sleep 0.05
    done
    [ -n "$port" ] || fail "$address: no listening line"
    if [ $family = 4 ]; then target=$address:$port; else target=[$address]:$port; fi
    for name in Ann Bob; do
        # A base folder per runner: each writes its own logs and profiles there.
        cp -r "$work/base" "$work/base-$family-$name"
        (timeout "$(time_limit 220)" "$race" --base "$work/base-$family-$name" --net "$target" --name "$name" "${race_args[@]}" \
            > "$work/$family-$name.out" 2> "$work/$family-$name.err"; echo $? > "$work/$family-$name.rc") &
        runners+=($!)
    done
done
for r in "${runners[@]}"; do wait "$r"; done

for family in 4 6; do
    serverout="$work/server-$family.out"
    masters=0
    for name in Ann Bob; do
        out="$work/$family-$name.out"
        rc=$(cat "$work/$family-$name.rc")
        [ "$rc" = 0 ] || fail "IPv$family $name: exit $rc"
        grep -E '^end frame [0-9]+ time [0-9.]+ stage 2 exit 10$' "$out" > /dev/null || fail "IPv$family $name: end line"
        [ "$(grep -c '^net player ' "$out")" = 2 ] || fail "IPv$family $name: net player lines"
        for who in Ann Bob; do
            grep -E "^net player [1-8] name \"$who\" master [01]$" "$out" > /dev/null || fail "IPv$family $name: no net line of $who"
            grep -E "^place ([0-9]+|-) name \"$who\" " "$out" > /dev/null || fail "IPv$family $name: no place line of $who"
        done
        [ "$(grep -c ' master 1$' "$out")" = 1 ] || fail "IPv$family $name: one master"
        if grep -E "^net player [1-8] name \"$name\" master 1$" "$out" > /dev/null; then
            masters=$((masters + 1))
            master_out=$out
        fi
    done
    [ $masters = 1 ] || fail "IPv$family: $masters runners think they are the master"
    # The master's machine added one computer opponent (min(2, 8) + 1 gliders); the other
    # runner races it too, from the stream.
    [ "$(grep -c '^place ' "$master_out")" = 3 ] || fail "IPv$family: the master's place lines"
    computer=$(grep '^place ' "$master_out" | grep -v -E 'name "(Ann|Bob)"' | sed -E 's/^place [^ ]+ name "([^"]*)".*/\1/')
    [ -n "$computer" ] || fail "IPv$family: no computer opponent"
    for name in Ann Bob; do
        grep -F "name \"$computer\"" "$work/$family-$name.out" > /dev/null || fail "IPv$family $name: no place line of $computer"
    done
    for line in 'join 1 name "' 'join 2 name "' 'state 3' 'state 5'; do
        grep -F "$line" "$serverout" > /dev/null || fail "IPv$family: server line $line"
    done
done
echo "velkor_net_race: ok"
