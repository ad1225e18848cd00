#!/usr/bin/env bash
# Installing and removing through the engine against msiexec, in one warm prefix.
#
#   bench/install/run.sh            (RUNS=5 by default)
#
# The example product (examples/hello) is packed once; then, alternating in each
# round:
#  - engine: `setup.exe /S` (its script's Apply Changes installs the package from the
#    setup's data\ folder) and `setup.exe /S REMOVE=TRUE` (removes it);
#  - msiexec: `msiexec /i setup.msi /qn` with the same properties the engine's script
#    sets (the reach marks and exported values of its package-bound lines), from the
#    package's embedded cabinet, and `msiexec /x PRODUCT /qn`.
# Each run is timed from the host (wall clock of the wine command). Prints the medians
# and the ratios engine / msiexec (target: at most 1.25 for install and for removal).
# Runs in a prefix of its own (build/wineprefix-bench-install).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"
RUNS=${RUNS:-5}
source bench/lib.sh
bench_prepare install "pack formc" "engine oru_dll tarnrun"
build/native/tools/pack/pack examples/hello/hello.tws "$work/setup" >/dev/null
mkdir -p "$work/temp" "$work/cache"
win() { winepath -w "$1" 2>/dev/null; }
setup_exe=$(win "$work/setup/setup.exe")
temp=$(win "$work/temp")
cache=$(win "$work/cache")
msi=$(win "$work/setup/setup.msi")
product='{6D1A2F4E-3B5C-4E21-9A7D-1C2B3A4D5E6F}'
target='C:\tarn-bench\Hello World\'
props="A00000001=TRUE A00000002=TRUE A00000003=TRUE A00000004=TRUE A00000005=TRUE"
props+=" P00000001_1=\"$target\" P00000005_1=\"${target}Extras\" P00000002_3=\"Hello from Hello World\""
props+=" P00000004_3=\"$target\""

now() { date +%s.%N; }
engine() {  # arguments for setup.exe
  TARNRUN_CMDLINE="\"$setup_exe\" /S OVERRIDECACHE=$cache \"TARGETDIR=$target\" $*" \
    wine build/win32/testtools/tarnrun.exe "TEMP=$temp" "TMP=$temp" >/dev/null
}
msiexec_run() { eval "wine msiexec $*" >/dev/null 2>&1; }
timed() {  # name command...: appends the seconds to $work/name
  local name=$1; shift
  local t0 t1
  t0=$(now)
  "$@"
  t1=$(now)
  echo "$t1 - $t0" | bc -l >>"$work/$name"
}

# Warm-up: one round of each, not counted, checking that each step did its work.
installed_file="$WINEPREFIX/drive_c/tarn-bench/Hello World/hello.txt"
check() {  # expected state of the installed file: present / absent
  if { [ "$1" = present ] && [ ! -f "$installed_file" ]; } || { [ "$1" = absent ] && [ -e "$installed_file" ]; }; then
    echo "bench/install: after $2 the product's file is not $1" >&2
    exit 1
  fi
}
engine; check present "the engine's install"
engine REMOVE=TRUE; check absent "the engine's removal"
msiexec_run /i "\"$msi\"" /qn "$props"; check present "msiexec's install"
msiexec_run /x "$product" /qn "$props"; check absent "msiexec's removal"
for _ in $(seq "$RUNS"); do
  timed engine_install engine
  timed engine_remove engine REMOVE=TRUE
  timed msiexec_install msiexec_run /i "\"$msi\"" /qn "$props"
  timed msiexec_remove msiexec_run /x "$product" /qn "$props"
done

median() { median_of <"$work/$1"; }
ei=$(median engine_install); er=$(median engine_remove)
mi=$(median msiexec_install); mr=$(median msiexec_remove)
printf 'runs %d, load %s\n' "$RUNS" "$(cut -d' ' -f1-3 /proc/loadavg)"
printf 'install: engine %.2f s, msiexec %.2f s, ratio %.2f (target at most 1.25)\n' "$ei" "$mi" "$(echo "$ei / $mi" | bc -l)"
printf 'remove:  engine %.2f s, msiexec %.2f s, ratio %.2f (target at most 1.25)\n' "$er" "$mr" "$(echo "$er / $mr" | bc -l)"
