#!/usr/bin/env bash
# The lobby survives its master: two velkor under one display through velkor-server on
# 127.0.0.1 (each with its own base folder, home folders and input script). Ann joins first (the
# master) and reaches the track choice; Bob joins and waits on the session screen for her track.
# Ann leaves (Back on the track choice). The server names Bob master, and Bob is taken where Ann
# was: the track choice (1 lap, 1 opponent), his glider, the lobby, where his Start starts the
# race; a shot of it is probed on the cockpit's flat panels. Both end with 0; their debug.log
# "Screen IGUID_..." lines show the paths; the server saw Ann leave, then the track and the start.
. "$(dirname "$0")/preamble.sh"
. "$e2e/netgame.sh"
# Checks read a whole file (no grep -q on a pipe).

netgame_setup nethandover 500

# At 1024 x 768 (as velkor_net_game.sh): the main menu's Exit (68, 728); the track choice's Laps
# and Opponents lists (910, 386) and (910, 417), their first items (900, 408) and (900, 439),
# Back (126, 718) and Forward (898, 718); the glider choice's Start (898, 718); the lobby's
# Start (960, 718).
{
    netgame_profile Ann
    # Bob joins meanwhile (his start-up alone may take 20 s on a loaded machine) and waits for
    # her track; she leaves once the server saw him join.
    printf '%s\n' 'screen IGUID_CRoadSelectScreenNet 900' "until 1500 $work/bob-joined" 'wait 30' 'click 126 718' \
        'screen IGUID_CStartScreen 900' 'wait 45' 'click 68 728' 'wait 3000'
} >"$work/Ann.txt"
{
    netgame_profile Bob
    printf '%s\n' 'screen IGUID_CRoadSelectScreenNet 1800' 'wait 10' \
        'click 910 386' 'wait 10' 'click 900 408' 'wait 10' 'click 910 417' 'wait 10' 'click 900 439' 'wait 10' \
        'click 898 718' 'screen IGUID_CGliderSelectScreenNet' 'wait 10' 'click 898 718' \
        'screen IGUID_CNetPlayerListScreen' 'wait 30' 'click 960 718' \
        'screen - 1800' "until 3000 $work/bob-racing" 'wait 30' "shot $work/Bob-race1.bmp" 'wait 120' \
        "shot $work/Bob-race2.bmp" 'wait 5' 'quit'
} >"$work/Bob.txt"

netgame_sign "$work/bob-joined" "$work/server.out" 'join 2 name "Bob"'
# Bob's shots follow his race's start, not a count of frames from the lobby: on a loaded machine
# that count could outlast the race, and his path would end on its finish screen.
netgame_sign "$work/bob-racing" "$work/Bob/debug.log" 'CMWorld race started'
netgame_play 450
netgame_check_ends
expect_ann='IGUID_CNewPlayerScreen IGUID_CHTMLScreen IGUID_CStartScreen IGUID_CNetScreen IGUID_CRoadSelectScreenNet IGUID_CStartScreen'
expect_bob='IGUID_CNewPlayerScreen IGUID_CHTMLScreen IGUID_CStartScreen IGUID_CNetScreen IGUID_CRoadSelectScreenNet IGUID_CGliderSelectScreenNet IGUID_CNetPlayerListScreen'
netgame_check_screens Ann "$expect_ann"
netgame_check_screens Bob "$expect_bob"
netgame_check_race_shot "$work/Bob-race1.bmp" "$work/Bob-race2.bmp"
# In order: both joined, Ann left, then Bob's track, the start and the race.
order=$(grep -xE 'join 1 name "Ann"|join 2 name "Bob"|leave 1|state 2|state 3|state 5' "$work/server.out" | tr '\n' '|')
[ "$order" = 'join 1 name "Ann"|join 2 name "Bob"|leave 1|state 2|state 3|state 5|' ] || fail "server lines in order: $order"
echo "velkor_net_handover: ok"
