#!/usr/bin/env bash
# Builds and runs the variable store benchmark in the native tree.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
[ -f "$root/build/native/build.ninja" ] || "$root/scripts/build" native
cmake --build "$root/build/native" --target bench_variables -j2 >/dev/null 2>&1
exec "$root/build/native/bench/variables/bench_variables" "$@"
