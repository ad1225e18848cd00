#!/usr/bin/env bash
# The progress display under a worker that publishes progress in a tight loop.
#
#   xvfb-run -a bench/progress/run.sh        (PHASE_SECONDS=5 per phase, PASSES=3 by default)
#
# progbench (bench/progress/progbench.cpp) shows a real progress page (a Tag 1 bar and
# status text, loaded and shown by the engine's dialog manager) and waits for a worker
# as a long command does, the busy flag held. In one run, twice: with a worker that
# only sleeps (the reference), then with one that calls PublishProgress in a tight
# loop. A probe thread times WM_NULL round trips to the page meanwhile. Prints
# publishes per second, the user-interface thread's processor share, the round trip
# (median, 95th percentile, maximum) of both phases and their ratio, for each phase
# from the best of PASSES passes (the lowest 95th percentile: the machine's other work
# only ever adds time), with the worst round trip of all passes; target: a round trip
# under 50 ms while publishing. Runs in a prefix of its own
# (build/wineprefix-bench-progress). Needs an X display.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"
SECONDS_PER_PHASE=${PHASE_SECONDS:-5}
PASSES=${PASSES:-3}
[ -n "${DISPLAY:-}" ] || { echo "bench/progress needs an X display: run it under xvfb-run" >&2; exit 2; }
source bench/lib.sh
bench_prepare progress "formc" "progbench"

cat > "$work/page.txt" <<'DESIGN'
object F: TPoolTemplate
  BorderStyle = bsDialog
  Caption = 'Installing $TITLE$'
  ClientWidth = 400
  ClientHeight = 120
  object Status: TStaticText
    Left = 10
    Top = 10
    Width = 380
    Height = 17
    Tag = 1
  end
  object Bar: TProgressBar
    Left = 10
    Top = 40
    Width = 380
    Height = 17
    Tag = 1
  end
  object Cancel: TButton
    Left = 310
    Top = 80
    Width = 75
    Height = 25
    Caption = 'Cancel'
    Tag = 3
  end
end
DESIGN
build/native/tools/formc/formc compile "$work/page.txt" "$work/page.dfm" >/dev/null
: > "$work/page.dfm.oruf"
out="$work/out.txt"
wine build/win32/bench/progress/progbench.exe "Z:${work//\//\\}\\page.dfm" "$SECONDS_PER_PHASE" "$PASSES" | tr -d '\r' > "$out"
if ! grep -q '^exit=0$' "$out"; then
  echo "progbench failed:" >&2
  cat "$out" >&2
  exit 1
fi
v() { sed -n "s/^$1=//p" "$out"; }
printf 'load (1, 5, 15 min): %s; %s; process bound to its first processor, %s s per phase, best of %s passes\n' \
  "$(cut -d' ' -f1-3 /proc/loadavg)" "$(wine --version)" "$SECONDS_PER_PHASE" "$PASSES"
printf 'publisher: %s PublishProgress calls per second\n' "$(v publish_publishes_per_s)"
printf 'UI thread processor share: %s %% with the publisher, %s %% without (reference)\n' \
  "$(v publish_ui_cpu_percent)" "$(v reference_ui_cpu_percent)"
printf 'WM_NULL round trip to the page, with the publisher: median %s ms, p95 %s ms, max %s ms (%s samples)\n' \
  "$(v publish_rtt_median_ms)" "$(v publish_rtt_p95_ms)" "$(v publish_rtt_max_ms)" "$(v publish_rtt_samples)"
printf 'WM_NULL round trip to the page, reference:      median %s ms, p95 %s ms, max %s ms (%s samples)\n' \
  "$(v reference_rtt_median_ms)" "$(v reference_rtt_p95_ms)" "$(v reference_rtt_max_ms)" "$(v reference_rtt_samples)"
awk -v m="$(v publish_rtt_median_ms)" -v mr="$(v reference_rtt_median_ms)" -v p="$(v publish_rtt_p95_ms)" \
  -v pr="$(v reference_rtt_p95_ms)" -v mx="$(v publish_rtt_max_ms)" 'BEGIN {
  printf "ratio publisher / reference: median %.2f, p95 %.2f; max round trip / 50 ms target = %.2f (best pass)\n", m / (mr > 0 ? mr : 1e-9), p / (pr > 0 ? pr : 1e-9), mx / 50
}'
printf 'worst round trip of all passes: %s ms with the publisher, %s ms reference\n' \
  "$(v publish_rtt_worst_of_all_ms)" "$(v reference_rtt_worst_of_all_ms)"
printf 'bar at the end of the publish phase (position/maximum): %s\n' "$(v publish_bar)"
