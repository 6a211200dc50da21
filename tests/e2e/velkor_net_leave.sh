#!/usr/bin/env bash
# A network race that one player leaves, two velkor under one display through velkor-server on
# 127.0.0.1 (as velkor_net_game): Ann (the master) picks the track (1 lap, 3 opponents: two
# computer gliders join the two players), both pick a glider, Ann starts; in the race Bob
# presses Escape once (the race asks and goes on) and again (he leaves: his network finish
# screen), Ann races on to her finish. Both see the same computer opponents under the same
# names, and both show Bob as having left. Both end by themselves with 0.
. "$(dirname "$0")/preamble.sh"
. "$e2e/netgame.sh"

netgame_setup netleave 700

# At 1024 x 768, as velkor_net_game: the track choice's Laps and Opponents lists, the first laps
# item and the third opponent count (900, 481), Forward (898, 718); the glider choice's Start;
# the lobby's Start (960, 718); the finish screen's Continue (900, 722); the session screen's
# Cancel (60, 718); the main menu's Exit.
{
    netgame_profile Ann
    printf '%s\n' 'screen IGUID_CRoadSelectScreenNet 900' 'wait 10' \
        'click 910 386' 'wait 10' 'click 900 408' 'wait 10' 'click 910 417' 'wait 10' 'click 900 481' 'wait 10' \
        'click 898 718' 'screen IGUID_CGliderSelectScreenNet' 'wait 10' 'click 898 718' \
        'screen IGUID_CNetPlayerListScreen' "until 1800 $work/bob-ready" 'wait 90' 'click 960 718' \
        'screen - 1800' "until 3000 $work/bob-gone" 'wait 60' "shot $work/ann-race.bmp" \
        'screen IGUID_CFinishScreenNet 4000' 'wait 30' "shot $work/ann-finish.bmp" 'click 900 722' \
        'screen IGUID_CRoadSelectScreenNet 900' "until 900 $work/bob-left" 'wait 10' 'click 126 718' \
        'screen IGUID_CStartScreen 900' 'wait 45' 'click 68 728' 'wait 3000'
} >"$work/Ann.txt"
# Bob waits for his race's start (real time while the session lives: a count of frames could
# outlast the whole race on a loaded machine) and a second of racing.
{
    netgame_profile Bob
    printf '%s\n' 'screen IGUID_CGliderSelectScreenNet 900' 'wait 10' 'click 898 718' 'screen IGUID_CNetPlayerListScreen' \
        'screen - 1800' "until 3000 $work/bob-racing" 'wait 30' 'key Escape' 'wait 5' "shot $work/bob-ask.bmp" 'wait 20' 'key Escape' \
        'screen IGUID_CFinishScreenNet 4000' 'wait 30' "shot $work/bob-finish.bmp" 'click 900 722' \
        'screen IGUID_CNetScreen 900' 'wait 30' 'click 60 718' \
        'screen IGUID_CStartScreen 900' 'wait 45' 'click 68 728' 'wait 3000'
} >"$work/Bob.txt"

netgame_sign "$work/bob-ready" "$work/Bob/debug.log" 'Screen IGUID_CNetPlayerListScreen'
netgame_sign "$work/bob-racing" "$work/Bob/debug.log" 'CMWorld race started'
netgame_sign "$work/bob-gone" "$work/Bob/debug.log" 'Screen IGUID_CFinishScreenNet'
netgame_sign "$work/bob-left" "$work/server.out" 'leave 2'
netgame_play 600
netgame_check_ends

# The racers each side showed, by name: the same lines on both, the computer opponents under the
# names the master's machine gave them, and Bob as having left.
for name in Ann Bob; do
    grep '^Racer ' "$work/$name/debug.log" | sort >"$work/$name.racers"
done
[ "$(wc -l <"$work/Ann.racers")" = 4 ] || fail "Ann's racer lines: $(cat "$work/Ann.racers")"
cmp -s "$work/Ann.racers" "$work/Bob.racers" ||
    fail "the players saw other racers: $(diff "$work/Ann.racers" "$work/Bob.racers" | tr '\n' ';')"
grep -xF 'Racer "Bob" shown "Bob" left' "$work/Ann.racers" >/dev/null || fail "Bob not shown as left: $(cat "$work/Ann.racers")"
grep -xF 'Racer "Ann" shown "Ann"' "$work/Ann.racers" >/dev/null || fail "Ann's line: $(cat "$work/Ann.racers")"
while read -r computer; do
    [[ "$computer" =~ ^Racer\ \"([^\"]+)\"\ shown\ \"([^\"]+)\"$ ]] && [ "${BASH_REMATCH[1]}" = "${BASH_REMATCH[2]}" ] ||
        fail "a computer opponent's shown name: $computer"
done < <(grep -v -E '^Racer "(Ann|Bob)"' "$work/Ann.racers")
grep -F 'Race end 10 place' "$work/Ann/debug.log" >/dev/null || fail "Ann's race did not end at the lobby"
echo "velkor_net_leave: ok"
