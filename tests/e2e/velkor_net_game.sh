#!/usr/bin/env bash
# A network game of two velkor under one display through velkor-server on 127.0.0.1, each
# player with its own base folder (cfg.ini [NET] naming the server's port), home folders and
# input script: a new profile, main menu -> Network game -> the session screen connects by itself
# -> Ann (the first to join: the master) picks the track (1 lap, 1 opponent) and her glider,
# Bob his glider ("INT_GLIDER_READY") -> the lobby -> Ann starts -> the race on the autopilot
# (a shot of each side, probed on the cockpit's dials) -> the network finish screens ->
# Continue -> the lobby -> leave (Ann: Back on the track choice, Bob: Cancel on the session
# screen) -> the main menu -> Exit. Both end by themselves with 0; their debug.log lines
# "Screen IGUID_..." show the path; the server saw both join, the start and the race.
# The walk's fixed clock (-frametime) gives way to real time while a session lives, its frames
# paced to the frame time, so the frame counts below are lower bounds in seconds x 30.
. "$(dirname "$0")/preamble.sh"
. "$e2e/netgame.sh"
# Checks read a whole file (no grep -q on a pipe).

netgame_setup netgame 700

# At 1024 x 768: the main menu's Exit (68, 728); the track choice's Laps and Opponents lists
# (910, 386) and (910, 417), their first items (900, 408) and (900, 439), Back (126, 718) and
# Forward (898, 718); the glider choice's Start (898, 718); the lobby's Start (960, 718); the finish screen's Continue
# (900, 722); the session screen's Cancel (60, 718). The chat box covers the middle of the
# bottom row: buttons are clicked on their outer parts.
# Three shots from the player's start on: the race's clock is the server's real time, so on a
# loaded machine a count of frames from the lobby could outlast the one-lap race, or fall before
# a slow peer's start.
race() { printf '%s\n' 'screen - 1800' "until 3000 $work/$1-racing" 'wait 30' "shot $work/$1-race1.bmp" \
    'wait 60' "shot $work/$1-race2.bmp" 'wait 60' "shot $work/$1-race3.bmp" 'screen IGUID_CFinishScreenNet 4000' \
    'wait 30' 'click 900 722'; }
# Bob's start-up begins once Ann joined and alone may take 20 s on a loaded machine: Ann waits
# in the lobby until Bob's own lobby shows (he chose his glider), and 3 s more for his choice to
# reach her; after the race, until the server saw him leave.
{
    netgame_profile Ann
    printf '%s\n' 'screen IGUID_CRoadSelectScreenNet 900' 'wait 10' \
        'click 910 386' 'wait 10' 'click 900 408' 'wait 10' 'click 910 417' 'wait 10' 'click 900 439' 'wait 10' \
        'click 898 718' 'screen IGUID_CGliderSelectScreenNet' 'wait 10' 'click 898 718' \
        'screen IGUID_CNetPlayerListScreen' '# Bob joins and chooses meanwhile.' "until 1800 $work/bob-ready" 'wait 90' \
        'click 960 718'
    race Ann
    # Bob leaves first (else he would be the master left in the session, sent to the track choice).
    printf '%s\n' 'screen IGUID_CRoadSelectScreenNet 900' "until 900 $work/bob-left" 'wait 10' 'click 126 718' \
        'screen IGUID_CStartScreen 900' 'wait 45' 'click 68 728' 'wait 3000'
} >"$work/Ann.txt"
{
    netgame_profile Bob
    printf '%s\n' 'screen IGUID_CGliderSelectScreenNet 900' 'wait 10' 'click 898 718' 'screen IGUID_CNetPlayerListScreen'
    race Bob
    printf '%s\n' 'screen IGUID_CNetScreen 900' 'wait 30' 'click 60 718' \
        'screen IGUID_CStartScreen 900' 'wait 45' 'click 68 728' 'wait 3000'
} >"$work/Bob.txt"

netgame_sign "$work/bob-ready" "$work/Bob/debug.log" 'Screen IGUID_CNetPlayerListScreen'
netgame_sign "$work/bob-left" "$work/server.out" 'leave 2'
for name in Ann Bob; do netgame_sign "$work/$name-racing" "$work/$name/debug.log" 'CMWorld race started'; done
netgame_play 600
netgame_check_ends
expect_ann='IGUID_CNewPlayerScreen IGUID_CHTMLScreen IGUID_CStartScreen IGUID_CNetScreen IGUID_CRoadSelectScreenNet IGUID_CGliderSelectScreenNet IGUID_CNetPlayerListScreen IGUID_CFinishScreenNet IGUID_CNetScreen IGUID_CRoadSelectScreenNet IGUID_CStartScreen'
expect_bob='IGUID_CNewPlayerScreen IGUID_CHTMLScreen IGUID_CStartScreen IGUID_CNetScreen IGUID_CGliderSelectScreenNet IGUID_CNetPlayerListScreen IGUID_CFinishScreenNet IGUID_CNetScreen IGUID_CStartScreen'
netgame_check_screens Ann "$expect_ann"
netgame_check_screens Bob "$expect_bob"
for name in Ann Bob; do netgame_check_race_shot "$work/$name-race1.bmp" "$work/$name-race2.bmp" "$work/$name-race3.bmp"; done
for line in 'join 1 name "Ann"' 'join 2 name "Bob"' 'state 2' 'state 3' 'state 5' 'leave 1' 'leave 2'; do
    grep -xF "$line" "$work/server.out" >/dev/null || fail "no server line $line"
done
echo "velkor_net_game: ok"
