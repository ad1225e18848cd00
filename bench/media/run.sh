#!/usr/bin/env bash
# Download and extraction of a web media archive of about 100 MB over loopback.
#
#   bench/media/run.sh            (RUNS=3 by default)
#
# One archive (7z, about 100 MB: incompressible data and text), served by the test
# loopback server (tests/e2e/httpserver.py). In every round, alternately:
#  - curl:    curl -s -o of the URL (the reference);
#  - http:    the engine's HTTP client (tarnfetch --http);
#  - system:  the system downloader (tarnfetch; a fresh path each run so that the
#             cache never answers);
#  - 7zz:     7zz x -mmt1 of the downloaded archive (the reference);
#  - orux:    the project's archive tool extracting the same archive.
# Download times are measured inside tarnfetch (ELAPSED, without Wine's process
# start) and as wall clock of the whole command; the floor is the wall clock of a
# tarnfetch run with no URL (Wine's process start and end), taken off the wall
# clock for the "net" ratios. Prints the medians and the ratios against the
# references (target: at most 1.2). Prefix: build/wineprefix-bench-media.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"
RUNS=${RUNS:-3}
jobs=${TARN_JOBS:-1}
for t in native win32; do
  if [ ! -f build/$t/build.ninja ]; then TARN_JOBS=$jobs scripts/build $t >/dev/null; fi
done
cmake --build build/native -j "$jobs" --target orux >/dev/null
cmake --build build/win32 -j "$jobs" --target tarnfetch >/dev/null
fetch="$root/build/win32/testtools/tarnfetch.exe"
orux="$root/build/native/oru/orux"

export TARN_WINEPREFIX="$root/build/wineprefix-bench-media"
source scripts/wine-env
tarn_wine_boot
export WINEDEBUG=-all
wineserver -p  # persistent for the whole run: every program starts alike
work=$(mktemp -d /tmp/tarn-bench-media-XXXXXX)
server_pid=
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
  tarn_wine_stop
}
trap cleanup EXIT

python3 - "$work/payload" <<'PY'
import random, sys, pathlib
root = pathlib.Path(sys.argv[1])
root.mkdir()
rng = random.Random(100)
(root / "random.bin").write_bytes(rng.randbytes(88 << 20))
words = "setup wizard install engine folder archive product licence readme dialog".split()
line = lambda: " ".join(rng.choice(words) for _ in range(12)) + "\n"
with open(root / "text.txt", "w") as f:
    for _ in range(6):
        block = "".join(line() for _ in range(100000))
        f.write(block)
PY
7zz a -mx1 -bd "$work/media.7zip" "$work/payload/"* >/dev/null
rm -rf "$work/payload"
size=$(stat -c %s "$work/media.7zip")

python3 tests/e2e/httpserver.py "$work/media.7zip" >"$work/url" &
server_pid=$!
for _ in $(seq 50); do [ -s "$work/url" ] && break; sleep 0.1; done
url=$(cat "$work/url")
base=${url%/media.7zip}

now() { date +%s.%N; }
declare -A wall inside
record() { wall[$1]+="$2 "; [ -n "${3:-}" ] && inside[$1]+="$3 "; return 0; }
winpath() { echo "Z:${1//\//\\}"; }

for run in $(seq "$RUNS"); do
  t0=$(now); wine "$fetch" --http "$(winpath "$work/none.7zip")" >/dev/null || true; t1=$(now)
  record floor "$(echo "$t1 - $t0" | bc)"

  rm -f "$work/curl.7zip"
  t0=$(now); curl -s -o "$work/curl.7zip" "$url"; t1=$(now)
  record curl "$(echo "$t1 - $t0" | bc)"

  rm -f "$work/http.7zip"
  t0=$(now); out=$(wine "$fetch" --http --quiet --no-resume "$(winpath "$work/http.7zip")" "$url"); t1=$(now)
  echo "$out" | grep -q "RESULT OK" || { echo "http download failed: $out" >&2; exit 1; }
  ms=$(echo "$out" | sed -n 's/^ELAPSED //p' | tr -d '\r')
  record http "$(echo "$t1 - $t0" | bc)" "$(echo "scale=3; $ms / 1000" | bc)"

  rm -f "$work/system.7zip"
  t0=$(now); out=$(wine "$fetch" --quiet --no-resume "$(winpath "$work/system.7zip")" "$base/r$run/media.7zip"); t1=$(now)
  echo "$out" | grep -q "RESULT OK" || { echo "system download failed: $out" >&2; exit 1; }
  ms=$(echo "$out" | sed -n 's/^ELAPSED //p' | tr -d '\r')
  record system "$(echo "$t1 - $t0" | bc)" "$(echo "scale=3; $ms / 1000" | bc)"

  cmp -s "$work/curl.7zip" "$work/http.7zip" && cmp -s "$work/curl.7zip" "$work/system.7zip" \
    || { echo "downloads differ" >&2; exit 1; }

  rm -rf "$work/x7zz" "$work/xorux"
  t0=$(now); 7zz x -mmt1 -bd -y -o"$work/x7zz" "$work/curl.7zip" >/dev/null; t1=$(now)
  record 7zz "$(echo "$t1 - $t0" | bc)"
  t0=$(now); "$orux" x "$work/curl.7zip" "$work/xorux" >/dev/null; t1=$(now)
  record orux "$(echo "$t1 - $t0" | bc)"
  diff -rq "$work/x7zz" "$work/xorux" >/dev/null || { echo "extractions differ" >&2; exit 1; }
done

median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
m() { echo "${wall[$1]}" | median; }
mi() { echo "${inside[$1]}" | median; }
ratio() { echo "scale=2; $1 / $2" | bc; }
mb=$(echo "scale=1; $size / 1048576" | bc)
echo "archive: $mb MB, runs: $RUNS (medians, seconds)"
printf "%-28s %8s\n" "Wine floor (wall)" "$(m floor)"
printf "%-28s %8s\n" "curl (wall)" "$(m curl)"
printf "%-28s %8s   inside %8s\n" "HTTP client (wall)" "$(m http)" "$(mi http)"
printf "%-28s %8s   inside %8s\n" "system downloader (wall)" "$(m system)" "$(mi system)"
printf "%-28s %8s\n" "7zz x -mmt1" "$(m 7zz)" "orux x" "$(m orux)"
echo "ratios (target <= 1.2):"
net() { echo "$1 - $(m floor)" | bc; }
echo "  HTTP client / curl:        inside $(ratio "$(mi http)" "$(m curl)")   wall $(ratio "$(m http)" "$(m curl)")   net $(ratio "$(net "$(m http)")" "$(m curl)")"
echo "  system downloader / curl:  inside $(ratio "$(mi system)" "$(m curl)")   wall $(ratio "$(m system)" "$(m curl)")   net $(ratio "$(net "$(m system)")" "$(m curl)")"
echo "  orux / 7zz -mmt1:          $(ratio "$(m orux)" "$(m 7zz)")"
