#!/usr/bin/env bash
# Script throughput under Wine (the real engine, per-line refresh included) and
# through the native core. Under Wine the start-up cost is removed by timing two
# runs (N and 1 iterations) and dividing the difference in executed lines by the
# difference in time.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"
scripts/build native win32 >/dev/null
source scripts/wine-env
tarn_wine_boot
bench=build/native/bench/script/bench_script
work="$(mktemp -d /tmp/tarn-bench-script-XXXXXX)"
trap 'rm -rf "$work"; tarn_wine_stop' EXIT
N=${ITERATIONS:-20}
lines_of() { "$bench" native "$1" | sed -n 's/.*lines=\([0-9]*\).*/\1/p'; }
echo "native core (no Win32 refresh):"
"$bench" native "$N"
for it in 1 "$N"; do
  mkdir -p "$work/p$it"
  "$bench" project "$it" > "$work/p$it/setup.tws"
  echo "not a package" > "$work/p$it/dummy.msi"
  build/native/tools/pack/pack "$work/p$it/setup.tws" "$work/s$it" >/dev/null
done
run() {
  local it=$1 start end
  start=$(date +%s%N)
  TARNRUN_CMDLINE="\"Z:${work//\//\\}\\s$it\\setup.exe\" /S" \
    wine build/win32/testtools/tarnrun.exe "TEMP=Z:${work//\//\\}" "TMP=Z:${work//\//\\}" >/dev/null
  end=$(date +%s%N)
  awk -v ns="$((end - start))" 'BEGIN { printf "%.3f", ns / 1e9 }'
}
run 1 >/dev/null   # warm the prefix
t1=$(run 1)
tN=$(run "$N")
l1=$(lines_of 1)
lN=$(lines_of "$N")
echo "under Wine: $lN lines in ${tN}s, 1 iteration ($l1 lines) in ${t1}s"
awk -v l="$((lN - l1))" -v t1="$t1" -v tN="$tN" 'BEGIN { printf "under Wine: %.0f lines per second (target 20000)\n", l / (tN - t1) }'
