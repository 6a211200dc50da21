#!/usr/bin/env bash
# The drawn race's frame time against a peer racing game (SuperTuxKart, Debian's package) at
# its lowest graphics settings, both in a race with computer drivers, frames counted by Mesa's
# HUD (llvmpipe) in one run at 1024 x 768, at llvmpipe's default threads and at 2.
#
#   scripts/peer_frame_compare.sh BUILD SAMPLE_BASE [--display :N] [--frames N] [--skip N]
#                                 [--seconds S] [--rounds R] [--track NAME] [--threads "default 2"]
#
# BUILD is a Release tree (its tools/velkor-race), SAMPLE_BASE a folder velkor-data wrote.
# Without --display it starts a private Xvfb of 1024 x 768. It installs nothing: without
# supertuxkart it says so and exits 0. Each configuration runs R times, alternating; the figure
# is the median of the runs, each run's ms a frame its HUD samples' frames over their time: ours
# after the first --skip frames (the seed-7 race starts at frame 720: the countdown before it
# is left out), the peer's after the first third of its samples (its loading screen).
# Ours runs uncapped (no --realtime, which sleeps to 1/60 s) and without --stats (which waits
# for the GL work after every pass): the HUD then counts what a frame costs.
set -euo pipefail

usage() {
  sed -n '6,7p' "$0" >&2
  exit 2
}
[ $# -ge 2 ] || usage
build=$(cd "$1" && pwd)
base=$(cd "$2" && pwd)
shift 2
display="" frames=1500 skip=720 seconds=30 rounds=1 track=lighthouse threads="default 2"
while [ $# -gt 0 ]; do
  case $1 in
    --display) display=$2; shift 2 ;;
    --frames) frames=$2; shift 2 ;;
    --skip) skip=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --track) track=$2; shift 2 ;;
    --threads) threads=$2; shift 2 ;;
    *) usage ;;
  esac
done

peer=$(command -v supertuxkart || true)
[ -z "$peer" ] && [ -x /usr/games/supertuxkart ] && peer=/usr/games/supertuxkart
if [ -z "$peer" ]; then
  echo "peer_frame_compare: skipped: supertuxkart is not installed (Debian: apt-get install supertuxkart)"
  exit 0
fi
race=$build/tools/velkor-race
[ -x "$race" ] || { echo "peer_frame_compare: no $race (build the velkor-race target)" >&2; exit 2; }
[ -d "$base/Data" ] || { echo "peer_frame_compare: $base is not a sample base folder (velkor-data)" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/peer_frame_compare.XXXXXX")
xpid=""
cleanup() {
  [ -n "$xpid" ] && kill "$xpid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

if [ -z "$display" ]; then
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
  xpid=$!
  for _ in $(seq 1 600); do
    n=$(cat "$work/display"; echo .)
    if [[ $n =~ ^([0-9]+)$'\n'\.$ ]]; then display=":${BASH_REMATCH[1]}"; break; fi
    kill -0 "$xpid" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$display" ] || { echo "peer_frame_compare: could not start Xvfb" >&2; exit 1; }
fi
export DISPLAY=$display LIBGL_ALWAYS_SOFTWARE=1 ALSOFT_DRIVERS=null

# The peer's home: its lowest graphics level (the legacy pipeline without dynamic lights, no
# shadows, glow, bloom, light shafts, depth of field, motion blur, anti-aliasing, occlusion or
# light scattering, no particles, still characters, the least geometry, no anisotropic
# filtering, small textures), a 1024 x 768 window and no frame cap; sound off.
peer_home=$work/peer
mkdir -p "$peer_home/config/supertuxkart/config-0.10"
cat >"$peer_home/config/supertuxkart/config-0.10/config.xml" <<'XML'
<?xml version="1.0"?>
<stkconfig version="8" >
    <Audio sfx_on="false" music_on="false" />
    <Video real_width="1024" real_height="768" width="1024" height="768" fullscreen="false"
        prev_real_width="1024" prev_real_height="768" prev_fullscreen="false"
        max_fps="1000" enable_texture_compression="true" enable_high_definition_textures="2"
        enable_glow="false" enable_bloom="false" enable_light_shaft="false"
        enable_dynamic_lights="false" enable_dof="false" old_driver_popup="false"
        scale_rtts_factor="1.000000" max_texture_size="128" hq_mipmap="false" render_driver="gl" >
    </Video>
    <GFX particles-effecs="0" animated-characters="false" geometry_level="2" anisotropic="0"
        swap-interval="0" motionblur_enabled="false" mlaa="false" ssao="false"
        light_scatter="false" shadows_resolution="0" Degraded_IBL="true" >
    </GFX>
</stkconfig>
XML

# ms a frame from a HUD dump folder's fps file (one sample each half second), over the samples
# after the first $2 frames (each sample counted as half a second of frames) or, with 0, after
# the first third; the last sample (the shut-down) is left out.
hud_ms() {
  [ -s "$1/fps" ] || { echo nan; return; }
  awk -v skip="$2" '{ v[NR] = $1 } END {
    lo = 1; hi = NR - 1
    if (skip > 0) { f = 0; while (lo <= hi && f < skip) { f += v[lo] * 0.5; lo++ } }
    else lo = int(NR / 3) + 1
    n = 0; s = 0
    for (i = lo; i <= hi; ++i) { n++; s += v[i] }
    if (n == 0 || s <= 0) { print "nan"; exit }
    printf "%.1f\n", 1000 * n / s }' "$1/fps"
}

# One run of configuration $1 at llvmpipe threads $2 (round $3); prints its ms a frame.
run_one() {
  local config=$1 lp=$2 round=$3 dir
  dir=$work/hud.$config.$lp.$round
  mkdir -p "$dir"
  local env=(GALLIUM_HUD=fps GALLIUM_HUD_DUMP_DIR="$dir") rc=0
  [ "$lp" != default ] && env+=(LP_NUM_THREADS="$lp")
  case $config in
    ours)
      env "${env[@]}" "$race" --base "$base" --seed 7 --window --frames "$frames" >"$dir/out.txt" 2>"$dir/err.txt" ;;
    ours_lowest)
      # What overall level 0 of the Options screen writes. ModelQuality is not on the screen (the
      # sample's 0 stays): 100 would be its finest models, not its coarsest.
      env "${env[@]}" "$race" --base "$base" --seed 7 --window --frames "$frames" \
        --option CONFIG:OverallGraphic=0 --option CONFIG:VisibleRadius=128 --option CONFIG:TextureQuality=4 \
        --option CONFIG:ScreenAA=0 --option CONFIG:Reflection=0 \
        --option CONFIG:Bloom=0 --option CONFIG:MotionBlur=0 --option CONFIG:HeatEffect=0 \
        >"$dir/out.txt" 2>"$dir/err.txt" ;;
    peer)
      (cd "$work" && env "${env[@]}" HOME="$peer_home" XDG_CONFIG_HOME="$peer_home/config" \
        XDG_DATA_HOME="$peer_home/data" XDG_CACHE_HOME="$peer_home/cache" \
        timeout -k 10 $((seconds * 15 + 180)) "$peer" --no-start-screen --race-now --track="$track" --numkarts=9 \
        --profile-time="$seconds" --screensize=1024x768 --windowed --log=5 >"$dir/out.txt" 2>"$dir/err.txt") ;;
  esac || rc=$?
  # velkor-race ends with 2 when its frame count stops the race before the finish.
  if [ "$rc" -ne 0 ] && ! { [ "$config" != peer ] && [ "$rc" -eq 2 ]; }; then
    echo "peer_frame_compare: $config exited $rc:" >&2
    tail -5 "$dir/err.txt" >&2
    echo nan
    return
  fi
  if [ "$config" = peer ]; then hud_ms "$dir" 0; else hud_ms "$dir" "$skip"; fi
}

median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "nan"; else print v[int((NR + 1) / 2)] }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a + 0 > 0 && b + 0 > 0) printf "%.2f", a / b; else printf "nan" }'; }

echo "peer_frame_compare: $(date -u '+%F %T') on $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg), display $display"
echo "ours: seed 7, frames $skip to $frames; peer: $(basename "$peer") track $track, 9 karts, $seconds s profile"
printf '%-9s %10s %12s %10s %12s %13s %7s\n' threads ours_ms lowest_ms peer_ms ours/peer lowest/peer load
for lp in $threads; do
  o="" l="" p=""
  for round in $(seq 1 "$rounds"); do
    o+=" $(run_one ours "$lp" "$round")"
    l+=" $(run_one ours_lowest "$lp" "$round")"
    p+=" $(run_one peer "$lp" "$round")"
  done
  om=$(echo "$o" | median) lm=$(echo "$l" | median) pm=$(echo "$p" | median)
  printf '%-9s %10s %12s %10s %12s %13s %7s\n' "$lp" "$om" "$lm" "$pm" "$(ratio "$om" "$pm")" "$(ratio "$lm" "$pm")" \
    "$(cut -d' ' -f1 /proc/loadavg)"
done
