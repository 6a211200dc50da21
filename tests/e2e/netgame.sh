# Sourced after preamble.sh by the scripts that play two velkor (Ann and Bob) under one display
# through velkor-server on 127.0.0.1: the set-up, the players' runs and the checks they share.
# `netgame_setup TAG SECONDS` makes $work (e2e_work TAG), starts the server for SECONDS (its
# lines in $work/server.out, its port in $port) and gives each player a base folder $work/NAME
# whose cfg.ini [NET] names that port, and home folders. Then a script writes $work/NAME.txt
# (input scripts; `netgame_profile NAME` is their common start), runs `netgame_play LIMIT`
# and checks with the netgame_check_* helpers.

netgame_setup() {
    local tag=$1 seconds=$2 name
    velkor=$bin/velkor
    server=$bin/tools/velkor-server
    need_programs "$velkor" "$server" "$bin/tools/velkor-data"
    command -v timeout >/dev/null || { echo "SKIP: no timeout"; exit 77; }
    need_display
    e2e_work "$tag"
    pids=()
    trap netgame_cleanup EXIT
    sample_base "$work/base"
    "$server" --address 127.0.0.1 --port 0 --seconds "$seconds" >"$work/server.out" 2>&1 &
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
}

netgame_cleanup() {
    local p
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; done
    [ -n "${VELKOR_E2E_KEEP:-}" ] || rm -rf "$work"
}

# Replaces the preamble's: the server's lines and the tails of both players' logs.
fail() {
    echo "FAIL: $*"
    [ -s "$work/server.out" ] && { echo "--- server"; cat "$work/server.out"; }
    local name f
    for name in Ann Bob; do
        for f in "$work/$name/debug.log" "$work/$name/error.log" "$work/$name.err"; do
            [ -s "$f" ] && { echo "--- $f"; tail -25 "$f"; }
        done
    done
    exit 1
}

# At 1024 x 768: the new profile's Create (794, 718); the championship's welcome page's OK (512,
# 575); the main menu's Network game (214, 341).
netgame_profile() {
    printf '%s\n' 'screen IGUID_CNewPlayerScreen' 'wait 30' "type $1" 'wait 3' 'click 794 718' \
        'screen IGUID_CHTMLScreen' 'wait 20' 'click 512 575' 'screen IGUID_CStartScreen' 'wait 45' 'click 214 341' 'screen IGUID_CNetScreen'
}

# Ann first (the first to join is the master), Bob once the server saw her join; each run ends
# within LIMIT seconds. Their races draw every 30th frame and the shots' (the frames between
# cost the CPU of two llvmpipe pictures a frame and no check reads them). Waits for both (not for the signs); their exit codes go to $work/NAME.rc.
netgame_play() {
    local limit=$1 name p players=()
    for name in Ann Bob; do
        (cd "$work/$name" && env HOME="$work/home-$name" XDG_CONFIG_HOME="$work/home-$name/config" \
            VELKOR_DOCUMENTS_DIR="$work/home-$name/Documents" VELKOR_SHARED_DOCUMENTS_DIR="$work/home-$name/Shared" \
            VELKOR_PROGRAMS_DIR="$work/home-$name/programs" VELKOR_MESSAGEBOX_LOG="$work/$name.boxes" \
            timeout "$(time_limit "$limit")" ./velkor -inputscript "$work/$name.txt" -frametime 0.0333333 -seed 1 \
            -autopilot 1 -menubackground 0 -drawevery 30 2>"$work/$name.err"
         echo $? >"$work/$name.rc") &
        pids+=($!)
        players+=($!)
        [ $name = Bob ] && break
        for _ in $(seq 1 600); do
            grep '^join 1 name "Ann"$' "$work/server.out" >/dev/null && break
            sleep 0.1
        done
        grep '^join 1 name "Ann"$' "$work/server.out" >/dev/null || fail "Ann never joined"
    done
    for p in "${players[@]}"; do wait "$p"; done
}

# `netgame_sign FILE LOG LINE`: FILE appears once LOG holds the whole line LINE (a player's
# debug.log, the server's lines), for the other player's `until N FILE` step: a walk waits for
# its peer's sign instead of a fixed time, which had to be long enough for a loaded machine.
# Call it before netgame_play; it gives up after 900 s.
netgame_sign() {
    local file=$1 log=$2 line=$3
    (for _ in $(seq 1 4500); do
        grep -xF "$line" "$log" >/dev/null 2>&1 && { touch "$file"; exit 0; }
        sleep 0.2
     done) &
    pids+=($!)
}

# Both ended by themselves with 0 and logged no unknown text.
netgame_check_ends() {
    local name rc
    for name in Ann Bob; do
        rc=$(cat "$work/$name.rc" 2>/dev/null)
        [ "$rc" = 0 ] || fail "$name exited with ${rc:-nothing}"
        check_texts "$work/$name/error.log"
    done
}

# The screens the player's debug.log shows, in order, are the words that follow.
netgame_check_screens() {
    local name=$1 want=$2 path
    path=$(sed -n 's/^Screen \(IGUID_[A-Za-z]*\)$/\1/p' "$work/$name/debug.log" | tr '\n' ' ' | sed 's/ $//')
    [ "$path" = "$want" ] || fail "$name's screens: $path"
}

# Race shots: the cockpit's dials, the afterburner's orange band at the right and the total
# health's blue one at the left. A runner can wait long for a slow peer before its race shows
# the cockpit, and the race's clock is the server's real time: of a few shots spread over the
# race, one must show it.
netgame_check_race_shot() {
    local shot
    for shot in "$@"; do
        python3 "$e2e/bmppixels.py" "$shot" colour 912 583 EF9E2B 2 colour 81 550 50D0F5 2 && return 0
    done
    fail "the probes of the race shots $*"
}
