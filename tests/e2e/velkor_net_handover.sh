#!/usr/bin/env bash
# The lobby survives its master: two velkor under one display through velkor-server on
# 127.0.0.1 (each with its own base folder, home folders and input script). Ann joins first (the
# master) and reaches the track choice; Bob joins and waits on the session screen for her track.
# Ann leaves (Back on the track choice). The server names Bob master, and Bob is taken where Ann
# was: the track choice (1 lap, 1 opponent), his glider, the lobby, where his Start starts the
# race; a shot of it is probed on the cockpit's flat panels. Both end with 0; their debug.log
# "Screen IGUID_..." lines show the paths; the server saw Ann leave, then the track and the start.
set -uo pipefail
. "$(dirname "$0")/texts.sh"
# Checks read a whole file (no grep -q on a pipe).

src=${VELKOR_SOURCE_DIR:?VELKOR_SOURCE_DIR must name the source folder}
bin=${VELKOR_BINARY_DIR:?VELKOR_BINARY_DIR must name the build folder}
velkor=$bin/velkor
server=$bin/tools/velkor-server
databuilder=$bin/tools/velkor-data
for p in "$velkor" "$server" "$databuilder"; do [ -x "$p" ] || { echo "FAIL: $p not built"; exit 1; }; done
command -v timeout >/dev/null || { echo "SKIP: no timeout"; exit 77; }
if [ -z "${DISPLAY:-}" ]; then
    echo "SKIP: no display"
    exit 77
fi
export ALSOFT_DRIVERS=${ALSOFT_DRIVERS:-null}

work=$(mktemp -d "$bin/e2e_nethandover.XXXXXX")
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; done; [ -n "${VELKOR_E2E_KEEP:-}" ] || rm -rf "$work"; }
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    [ -s "$work/server.out" ] && { echo "--- server"; cat "$work/server.out"; }
    for name in Ann Bob; do
        for f in "$work/$name/debug.log" "$work/$name/error.log" "$work/$name.err"; do
            [ -s "$f" ] && { echo "--- $f"; tail -25 "$f"; }
        done
    done
    exit 1
}

"$databuilder" "$work/base" >/dev/null || fail "velkor-data failed"
"$server" --address 127.0.0.1 --port 0 --seconds 500 >"$work/server.out" 2>&1 &
pids+=($!)
port=""
for _ in $(seq 1 100); do
    port=$(awk '/^listening/ {print $3}' "$work/server.out")
    [ -n "$port" ] && break
    sleep 0.05
done
[ -n "$port" ] || fail "no listening line"

for name in Ann Bob; do
    cp -r "$work/base" "$work/$name"
    ln "$velkor" "$work/$name/velkor" 2>/dev/null || cp "$velkor" "$work/$name/velkor" || fail "copy the program"
    # The file has CRLF line ends; it keeps them.
    awk -v port="$port" 'BEGIN { ORS = "\r\n" }
        { sub(/\r$/, "") }
        /^\[/ { net = ($0 == "[NET]") }
        net && /^HOST=/ { print "HOST=127.0.0.1"; next }
        net && /^PORT=/ { print "PORT=" port; next }
        { print }' "$work/base/Data/CONFIG/cfg.ini" >"$work/$name/Data/CONFIG/cfg.ini"
    grep -E "^PORT=$port"$'\r'"?$" "$work/$name/Data/CONFIG/cfg.ini" >/dev/null || fail "no [NET] PORT in $name's cfg.ini"
    mkdir -p "$work/home-$name/Documents" "$work/home-$name/Shared" "$work/home-$name/programs" "$work/home-$name/config"
done

# At 1024 x 768 (as velkor_net_game.sh): the new profile's Create (794, 718); the main menu's
# Network game (214, 341) and Exit (68, 728); the track choice's Laps and Opponents lists
# (910, 386) and (910, 417), their first items (900, 408) and (900, 439), Back (126, 718) and
# Forward (898, 718); the glider choice's Start (898, 718); the lobby's Start (960, 718).
profile() { printf '%s\n' 'screen IGUID_CNewPlayerScreen' 'wait 30' "type $1" 'wait 3' 'click 794 718' \
    'screen IGUID_CStartScreen' 'wait 45' 'click 214 341' 'screen IGUID_CNetScreen'; }
{
    profile Ann
    # Bob joins meanwhile and waits for her track; she leaves instead.
    printf '%s\n' 'screen IGUID_CRoadSelectScreenNet 900' 'wait 600' 'click 126 718' \
        'screen IGUID_CStartScreen 900' 'wait 45' 'click 68 728' 'wait 3000'
} >"$work/Ann.txt"
{
    profile Bob
    printf '%s\n' 'screen IGUID_CRoadSelectScreenNet 1800' 'wait 10' \
        'click 910 386' 'wait 10' 'click 900 408' 'wait 10' 'click 910 417' 'wait 10' 'click 900 439' 'wait 10' \
        'click 898 718' 'screen IGUID_CGliderSelectScreenNet' 'wait 10' 'click 898 718' \
        'screen IGUID_CNetPlayerListScreen' 'wait 30' 'click 960 718' \
        'screen - 1800' 'wait 300' "shot $work/Bob-race.bmp" 'wait 5' 'quit'
} >"$work/Bob.txt"

play() {
    local name=$1
    (cd "$work/$name" && env HOME="$work/home-$name" XDG_CONFIG_HOME="$work/home-$name/config" \
        VELKOR_DOCUMENTS_DIR="$work/home-$name/Documents" VELKOR_SHARED_DOCUMENTS_DIR="$work/home-$name/Shared" \
        VELKOR_PROGRAMS_DIR="$work/home-$name/programs" VELKOR_MESSAGEBOX_LOG="$work/$name.boxes" \
        timeout 450 ./velkor -inputscript "$work/$name.txt" -frametime 0.0333333 -seed 1 -autopilot 1 -menubackground 0 \
        2>"$work/$name.err"
     echo $? >"$work/$name.rc") &
    pids+=($!)
}
play Ann
for _ in $(seq 1 600); do
    grep '^join 1 name "Ann"$' "$work/server.out" >/dev/null && break
    sleep 0.1
done
grep '^join 1 name "Ann"$' "$work/server.out" >/dev/null || fail "Ann never joined"
play Bob
for p in "${pids[@]:1}"; do wait "$p"; done

for name in Ann Bob; do
    rc=$(cat "$work/$name.rc" 2>/dev/null)
    [ "$rc" = 0 ] || fail "$name exited with ${rc:-nothing}"
    check_texts "$work/$name/error.log"
done
expect_ann='IGUID_CNewPlayerScreen IGUID_CStartScreen IGUID_CNetScreen IGUID_CRoadSelectScreenNet IGUID_CStartScreen'
expect_bob='IGUID_CNewPlayerScreen IGUID_CStartScreen IGUID_CNetScreen IGUID_CRoadSelectScreenNet IGUID_CGliderSelectScreenNet IGUID_CNetPlayerListScreen'
for name in Ann Bob; do
    path=$(sed -n 's/^Screen \(IGUID_[A-Za-z]*\)$/\1/p' "$work/$name/debug.log" | tr '\n' ' ' | sed 's/ $//')
    if [ $name = Ann ]; then want=$expect_ann; else want=$expect_bob; fi
    [ "$path" = "$want" ] || fail "$name's screens: $path"
done
# The cockpit's dials: the afterburner's orange band at the right, the total health's blue one at the left.
python3 "$src/tests/e2e/bmppixels.py" "$work/Bob-race.bmp" colour 912 583 EF9E2B 2 colour 81 550 50D0F5 2 ||
    fail "the probes of Bob's race shot"
# In order: both joined, Ann left, then Bob's track, the start and the race.
order=$(grep -xE 'join 1 name "Ann"|join 2 name "Bob"|leave 1|state 2|state 3|state 5' "$work/server.out" | tr '\n' '|')
[ "$order" = 'join 1 name "Ann"|join 2 name "Bob"|leave 1|state 2|state 3|state 5|' ] || fail "server lines in order: $order"
echo "velkor_net_handover: ok"
