#!/usr/bin/env bash
# Start-up time against an NSIS installer and a bare program, in one warm prefix.
#
#   bench/startup/run.sh            (RUNS=11 by default)
#
# Five programs, run alternately in every round, each timed from the host (wall clock
# of the wine command, with a persistent wineserver):
#  - bare:         a MinGW GUI program that returns at once (the floor);
#  - nsis-empty:   an empty silent NSIS installer;
#  - engine-empty: a packed setup with an empty script, silent (/S);
#  - nsis-200:     a silent NSIS installer extracting 200 small files (solid LZMA)
#                  into its plug-ins folder, which it deletes at exit;
#  - engine-200:   a packed setup whose support archive holds the same 200 files
#                  (extracted into the support folder, which goes at exit).
# Prints the medians, the ratios engine / NSIS (targets: at most 1.0) and the same
# ratios with the floor taken off both sides. Prefix: build/wineprefix-bench-startup.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"
RUNS=${RUNS:-11}
source bench/lib.sh
bench_prepare startup "pack" "engine oru_dll"

# The 200 files: text of 1 to 8 KiB each, the same for both installers.
python3 - "$work/files" <<'PY'
import random, sys, pathlib
root = pathlib.Path(sys.argv[1])
rng = random.Random(200)
words = "setup wizard install engine folder archive product licence readme dialog".split()
for i in range(200):
    p = root / f"dir{i % 8}" / f"file{i:03}.txt"
    p.parent.mkdir(parents=True, exist_ok=True)
    size = rng.randint(1024, 8192)
    text = []
    while sum(len(w) + 1 for w in text) < size:
        text.append(rng.choice(words))
    p.write_text(" ".join(text))
PY
mkdir -p "$work/one"
echo "support file" >"$work/one/readme.txt"

i686-w64-mingw32-gcc -O2 -s -mwindows -o "$work/bare.exe" bench/startup/bare.c

nsis() {  # name, section body
  cat >"$work/$1.nsi" <<NSI
Unicode false
SilentInstall silent
RequestExecutionLevel user
SetCompressor /SOLID lzma
OutFile "$work/$1.exe"
Section
$2
SectionEnd
NSI
  makensis -V1 "$work/$1.nsi" >/dev/null
}
nsis nsis-empty ""
nsis nsis-200 "InitPluginsDir
SetOutPath \$PLUGINSDIR\\support
File /r \"$work/files/*.*\""

engine_setup() {  # name, support folder
  mkdir -p "$work/$1"
  echo "not a real package, only copied by the engine" >"$work/$1/dummy.msi"
  cat >"$work/$1/setup.tws" <<TWS
[setup]
product: {B3A1C2D4-0000-4000-8000-000000000001}
revision: {B3A1C2D4-0000-4000-8000-000000000002}
title: Startup Bench
output: setup
package: dummy.msi
support: $2

[script]
TWS
  build/native/tools/pack/pack "$work/$1/setup.tws" "$work/$1/out" >/dev/null
}
engine_setup engine-empty "$work/one"
engine_setup engine-200 "$work/files"

mkdir -p "$work/cache"
cache=$(winepath -w "$work/cache" 2>/dev/null)
now() { date +%s.%N; }
timed() {  # name command...: appends the seconds to $work/name.times
  local name=$1; shift
  local t0 t1
  t0=$(now)
  "$@" >/dev/null 2>&1 || true
  t1=$(now)
  echo "$t1 - $t0" | bc -l >>"$work/$name.times"
}
run_bare() { wine "$work/bare.exe"; }
run_nsis_empty() { wine "$work/nsis-empty.exe" /S; }
run_nsis_200() { wine "$work/nsis-200.exe" /S; }
run_engine_empty() { wine "$work/engine-empty/out/setup.exe" /S "OVERRIDECACHE=$cache"; }
run_engine_200() { wine "$work/engine-200/out/setup.exe" /S "OVERRIDECACHE=$cache"; }

# One warm-up of each, then alternating rounds.
for f in run_bare run_nsis_empty run_engine_empty run_nsis_200 run_engine_200; do "$f" >/dev/null 2>&1 || true; done
for ((r = 0; r < RUNS; r++)); do
  timed bare run_bare
  timed nsis-empty run_nsis_empty
  timed engine-empty run_engine_empty
  timed nsis-200 run_nsis_200
  timed engine-200 run_engine_200
done

median() { median_of <"$work/$1.times"; }
bare=$(median bare)
printf '%-14s %8s\n' program "median s"
for n in bare nsis-empty engine-empty nsis-200 engine-200; do printf '%-14s %8.3f\n' "$n" "$(median "$n")"; done
ratio() { echo "scale=3; $1 / $2" | bc -l; }
above() { echo "scale=4; $1 - $bare" | bc -l; }
ee=$(median engine-empty); ne=$(median nsis-empty); e2=$(median engine-200); n2=$(median nsis-200)
echo "empty setup:   engine / NSIS = $(ratio "$ee" "$ne")  (above the floor: $(ratio "$(above "$ee")" "$(above "$ne")"))  target <= 1.0"
echo "200 files:     engine / NSIS = $(ratio "$e2" "$n2")  (above the floor: $(ratio "$(above "$e2")" "$(above "$n2")"))  target <= 1.0"
