#!/usr/bin/env bash
# The live wizard's speed under Wine, against a floor measured in the same run.
#
#   xvfb-run -a -s "-screen 0 1024x768x24" bench/dialogs/run.sh
#
# A setup of PAGES (default 100) designs of 30 controls each (bench/dialogs/project.py),
# all shown by one Wizard Loop, and the same setup with one design:
#  - preload: silent runs (/S /l=) of both, the trace watched by dlgbench as it grows;
#    the time spent in the trace's <Dialogs> stage with PAGES designs minus that with
#    one, divided by PAGES-1 (also: start to </Dialogs>, and the whole run);
#  - first page visible: from the start of the non-silent setup to its first page
#    (with the time its trace showed </Dialogs>);
#  - page change: BM_CLICK on Next until the next page is visible, over every page;
#  - the floor: dlgbench's own pages of the same controls made with plain
#    CreateWindowEx, shown and destroyed (per dialog), and the same pages as a wizard
#    driven the same way (first page visible, page change).
# Silent runs are repeated RUNS times (default 5; medians), the floor and the wizards
# PASSES times (default 3; the pass with the lowest mean counts: the machine's other
# work only ever adds time). The load average is printed with the figures.
# Targets: preload within 2x the floor per dialog; a page change under 50 ms.
# Everything runs in a prefix of its own (build/wineprefix-bench-dialogs) whose programs share
# one Wine virtual desktop (800x600): hiding a captioned window under plain Xvfb
# without a window manager costs about two seconds in Wine, which would swamp a page
# change. Needs an X display.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"
PAGES=${PAGES:-100}
load0=$(cut -d' ' -f1-3 /proc/loadavg)
RUNS=${RUNS:-5}
PASSES=${PASSES:-3}
[ "$PAGES" -ge 2 ] || { echo "PAGES must be at least 2" >&2; exit 2; }
[ -n "${DISPLAY:-}" ] || { echo "bench/dialogs needs an X display: run it under xvfb-run" >&2; exit 2; }
source bench/lib.sh
bench_prepare dialogs "pack formc" "engine oru_dll dlgbench"
dlgbench=build/win32/bench/dialogs/dlgbench.exe
if [ ! -f "$WINEPREFIX/.bench-desktop" ]; then
  # Every program of this prefix runs in one virtual desktop.
  wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 800x600 /f >/dev/null 2>&1
  wineserver -w 2>/dev/null || true
  touch "$WINEPREFIX/.bench-desktop"
fi
wineserver -p 2>/dev/null || true   # one server (and one desktop) for every run below
winpath() { local p="Z:${1//\//\\}"; echo "$p"; }
wtemp="$(winpath "$work/temp")"
mkdir -p "$work/temp"

for n in 1 "$PAGES"; do
  python3 bench/dialogs/project.py "$n" "$work/p$n"
  build/native/tools/pack/pack "$work/p$n/setup.tws" "$work/s$n" >/dev/null
done

field() { sed -n "s/^$1=//p" | tr -d '\r'; }
median() { median_of; }

# Silent runs: the load alone. One run of each warms the prefix and the file cache.
silent() {
  local n=$1 trace
  trace="$(winpath "$work/trace$n.log")"
  DLGBENCH_CMDLINE="\"$(winpath "$work/s$n/setup.exe")\" /S /l=$trace" \
    wine "$dlgbench" startup "$trace" "TEMP=$wtemp" "TMP=$wtemp"
}
silent 1 >/dev/null
silent "$PAGES" >/dev/null
for n in 1 "$PAGES"; do
  : > "$work/silent$n"
  for _ in $(seq "$RUNS"); do silent "$n" >> "$work/silent$n"; done
  if [ "$(tr -d '\r' < "$work/silent$n" | grep -c '^exit=0$')" -ne "$RUNS" ]; then
    echo "a silent run of the $n-design setup failed:" >&2
    cat "$work/silent$n" >&2
    exit 1
  fi
done
# Per run: the <Dialogs> stage, <ExtractArchive> to </Dialogs> (the designs extracted
# and loaded), the start to </Dialogs>, the whole run; then the median of each.
stages() {
  tr -d '\r' < "$work/silent$1" | awk -F= '
    { v[$1] = $2 }
    $1 == "exit" { print v["dialogs_close_ms"] - v["dialogs_open_ms"], v["dialogs_close_ms"] - v["extract_open_ms"], v["dialogs_close_ms"], v["exit_ms"] }'
}
stat_of() { stages "$1" | awk -v k="$2" '{ print $k }' | median; }
stage1=$(stat_of 1 1); stageN=$(stat_of "$PAGES" 1)
load1=$(stat_of 1 2); loadN=$(stat_of "$PAGES" 2)
close1=$(stat_of 1 3); closeN=$(stat_of "$PAGES" 3)
exit1=$(stat_of 1 4); exitN=$(stat_of "$PAGES" 4)

# The floor and the two wizards, PASSES times in turn; the best pass of each counts
# (the lowest mean: other work on the machine only ever adds time).
wine "$dlgbench" floor 5 >/dev/null   # starts the classes' libraries and the desktop's paths
for pass in $(seq "$PASSES"); do
  wine "$dlgbench" floor "$PAGES" > "$work/floor.$pass"
  DLGBENCH_CMDLINE="\"$(winpath "$root/$dlgbench")\" floor-wizard $PAGES" \
    wine "$dlgbench" drive "$PAGES" "Floor page" > "$work/floor-wizard.$pass"
  wtrace="$(winpath "$work/wtrace$pass.log")"
  DLGBENCH_TRACE="$wtrace" DLGBENCH_CMDLINE="\"$(winpath "$work/s$PAGES/setup.exe")\" /l=$wtrace" \
    wine "$dlgbench" drive "$PAGES" "Bench page" "TEMP=$wtemp" "TMP=$wtemp" > "$work/wizard.$pass"
  for f in floor-wizard wizard; do
    if grep -q '^error=' "$work/$f.$pass" || ! tr -d '\r' < "$work/$f.$pass" | grep -q '^exit=0$'; then
      echo "the $f run failed:" >&2
      cat "$work/$f.$pass" >&2
      exit 1
    fi
  done
done
# The pass of NAME with the lowest KEY, copied to NAME.
pick() {
  local name=$1 key=$2 f
  for f in "$work/$name".*; do echo "$(field "$key" < "$f") $f"; done | sort -g | head -n1 | cut -d' ' -f2 |
    xargs -I{} cp {} "$work/$name"
}
pick floor floor_ms_per_dialog
pick floor-wizard page_change_mean_ms
pick wizard page_change_mean_ms
floor=$(field floor_ms_per_dialog < "$work/floor")
w() { field "$1" < "$work/wizard"; }
fw() { field "$1" < "$work/floor-wizard"; }

echo "machine load (1, 5, 15 min): $load0 at the start, $(cut -d' ' -f1-3 /proc/loadavg) at the end"
echo "display: Wine virtual desktop 800x600 (prefix build/wineprefix-bench) on X display $DISPLAY; $(wine --version)"
echo "setup: $PAGES designs of 30 controls (labels, edits, buttons, check boxes, radio buttons, list box, combo box, memo, panels, group boxes), one Wizard Loop; silent figures are medians of $RUNS runs, the others the best of $PASSES passes; the trace and the foreground window polled about every 1-2 ms, all windows every 25th poll"
awk -v p="$PAGES" -v s1="$stage1" -v sN="$stageN" -v l1="$load1" -v lN="$loadN" -v c1="$close1" -v cN="$closeN" -v e1="$exit1" -v eN="$exitN" -v fl="$floor" \
  -v fc="$(field floor_create_ms < "$work/floor")" -v fs="$(field floor_show_ms < "$work/floor")" -v fd="$(field floor_destroy_ms < "$work/floor")" 'BEGIN {
  per = (sN - s1) / (p - 1)
  printf "preload (<Dialogs> stage, silent): 1 design %.1f ms, %d designs %.1f ms -> %.2f ms per dialog\n", s1, p, sN, per
  printf "  <ExtractArchive> to </Dialogs> (designs extracted and loaded): 1 design %.1f ms, %d designs %.1f ms -> %.2f ms per dialog\n", l1, p, lN, (lN - l1) / (p - 1)
  printf "  start to </Dialogs>: 1 design %.1f ms, %d designs %.1f ms -> %.2f ms per dialog; whole silent run %.1f / %.1f ms -> %.2f ms per dialog\n", c1, p, cN, (cN - c1) / (p - 1), e1, eN, (eN - e1) / (p - 1)
  printf "floor (CreateWindowEx of the same controls, show, destroy): %.2f ms per dialog (create %.2f, show and paint %.2f, destroy %.2f)\n", fl, fc, fs, fd
  printf "preload per dialog / floor per dialog = %.2f (target: at most 2)\n", per / fl
}'
awk -v e="$(w first_visible_ms)" -v d="$(w dialogs_close_ms)" -v f="$(fw first_visible_ms)" 'BEGIN {
  printf "first page visible (from process start, non-silent): setup %.0f ms (</Dialogs> seen at %.0f ms), floor program %.0f ms\n", e, d, f }'
awk -v n="$(w page_changes)" -v m="$(w page_change_mean_ms)" -v md="$(w page_change_median_ms)" -v lo="$(w page_change_min_ms)" \
  -v hi="$(w page_change_max_ms)" -v fm="$(fw page_change_mean_ms)" -v fmd="$(fw page_change_median_ms)" 'BEGIN {
  printf "page change (BM_CLICK on Next to the next page visible, %d changes): setup mean %.1f ms (median %.1f, min %.1f, max %.1f); floor wizard mean %.1f ms (median %.1f)\n", n, m, md, lo, hi, fm, fmd
  printf "page change / 50 ms target = %.2f (mean), %.2f (median); setup / floor wizard = %.2f (mean), %.2f (median)\n", m / 50, md / 50, m / fm, md / fmd
}'
