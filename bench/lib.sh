# The common start of the benchmark scripts that run programs under Wine. Sourced by
# bench/*/run.sh after they changed to the project root ($root).
#
#   bench_prepare NAME "NATIVE TARGETS" "WIN32 TARGETS"
#
# builds both trees when one is missing and then the named targets (TARN_JOBS jobs,
# default 1), boots the benchmark's own Wine prefix build/wineprefix-bench-NAME, and
# makes $work, a temporary folder that goes at exit together with the prefix's
# wineserver.

bench_prepare() {
  local name=$1 native=$2 win=$3 jobs=${TARN_JOBS:-1}
  if [ ! -f build/native/build.ninja ] || [ ! -f build/win32/build.ninja ]; then
    TARN_JOBS=$jobs scripts/build native win32 >/dev/null
  fi
  # shellcheck disable=SC2086 # target lists
  [ -z "$native" ] || cmake --build build/native -j "$jobs" --target $native >/dev/null
  # shellcheck disable=SC2086
  [ -z "$win" ] || cmake --build build/win32 -j "$jobs" --target $win >/dev/null
  export TARN_WINEPREFIX="$root/build/wineprefix-bench-$name"
  source scripts/wine-env
  tarn_wine_boot
  export WINEDEBUG=-all
  work=$(mktemp -d "/tmp/tarn-bench-$name-XXXXXX")
  trap 'rm -rf "$work"; tarn_wine_stop' EXIT
}

# The median of the numbers on standard input (the mean of the middle two for an
# even count).
median_of() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
