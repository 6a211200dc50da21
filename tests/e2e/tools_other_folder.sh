#!/usr/bin/env bash
# Every tool run from a folder that is not its base folder: game paths are read below the
# base folder given (--base, or the tool's own base argument), and the files the caller
# names are taken from and written to the caller's folder.
#   velkor-data, velkor-pak, velkor-phys, velkor-drive, velkor-script, velkor-view, velkor-media.
. "$(dirname "$0")/preamble.sh"

tools=$bin/tools
need_programs "$tools/velkor-data" "$tools/velkor-pak" "$tools/velkor-phys" "$tools/velkor-drive" "$tools/velkor-script" "$tools/velkor-view" "$tools/velkor-media"
e2e_work tools_folder
fail() { echo "FAIL: $*"; [ -s "$work/base/error.log" ] && tail -5 "$work/base/error.log"; exit 1; }

mkdir -p "$work/elsewhere"
cd "$work/elsewhere" || fail "no working folder"

# The base folder is named relative to the folder the tools run in.
"$tools/velkor-data" ../base >/dev/null || fail "velkor-data ../base"
[ -s ../base/Data/VelkorDB.dat ] || fail "velkor-data wrote no database below ../base"
"$tools/velkor-data" --dump ../base/Data/VelkorDB.dat >dump.txt || fail "velkor-data --dump"
[ -s dump.txt ] || fail "velkor-data --dump printed nothing"

"$tools/velkor-pak" test ../base/Data/velkor.pak >/dev/null || fail "velkor-pak test"
"$tools/velkor-pak" unpack ../base/Data/velkor.pak unpacked >/dev/null || fail "velkor-pak unpack"
[ -n "$(ls -A unpacked)" ] || fail "velkor-pak unpacked nothing here"

cat > drop.ini <<'INI'
[scene]
frames = 30
dt = 0.0166666667
location = Data/Locs/track02.xqp
[stone]
shape = sphere
size = 2
mass = 5
pos = 1280 600 200
INI
"$tools/velkor-phys" drop.ini --base ../base >phys.txt 2>&1 || fail "velkor-phys: $(cat phys.txt)"

# A relative --location is a game path: below the base folder, not the folder the tool runs in.
"$tools/velkor-drive" --make-flat ../base/Data/Locs/flat.xqp 20 2 || fail "velkor-drive --make-flat"
"$tools/velkor-drive" --base ../base --location Data/Locs/flat.xqp --at 100 640 40 0 --seconds 0.1 >drive.txt 2>&1 ||
  fail "velkor-drive --location: $(cat drive.txt)"
grep -q '^hash ' drive.txt || fail "velkor-drive printed no hash: $(cat drive.txt)"

printf 'a = 1;\n' > ../base/SCRIPT/probe.scr
"$tools/velkor-script" tokens ../base probe.scr tokens.bin >script.txt 2>&1 || fail "velkor-script tokens: $(cat script.txt)"
[ -s tokens.bin ] || fail "velkor-script wrote no tokens here"

if [ -n "${DISPLAY:-}" ]; then
  LIBGL_ALWAYS_SOFTWARE=1 "$tools/velkor-view" --base ../base --camera 1230 960 125 --look 1230 1330 40 \
    --size 160x120 --out view.bmp >view.txt 2>&1 || fail "velkor-view: $(cat view.txt)"
  [ -s view.bmp ] || fail "velkor-view wrote no picture here"
else
  echo "velkor-view skipped: no display"
fi

ALSOFT_DRIVERS=null "$tools/velkor-media" --base ../base sound 'Data\Sounds\beep.wav' --seconds 0 >media.txt 2>&1 ||
  fail "velkor-media sound: $(cat media.txt)"
ALSOFT_DRIVERS=null "$tools/velkor-media" --base ../base music 'Data\Music\menu.ogg' --seconds 0 >media.txt 2>&1 ||
  fail "velkor-media music: $(cat media.txt)"
ALSOFT_DRIVERS=null "$tools/velkor-media" --base ../base video 'Data\Video\qmt.ogg' --shot 1 shot.bmp >media.txt 2>&1 ||
  fail "velkor-media video: $(cat media.txt)"
[ -s shot.bmp ] || fail "velkor-media wrote its shot into another folder"
echo "ok: every tool read its game paths below the base folder from another folder"
