#!/usr/bin/env bash
# Differential test of formc against Free Pascal's converter, form by form:
#   1. compile: formc and fpcconv turn the text into identical resource bytes;
#   2. dump: formc's text of those bytes, compiled by fpcconv, gives the same bytes;
#   3. back: fpcconv's text of those bytes, compiled by formc, gives the same bytes.
# usage: formc_fpc_test.sh FPCCONV FORMC FORMS_DIR WORK_DIR
set -u
conv=$1 formc=$2 forms=$3 work=$4
mkdir -p "$work"
fail=0 n=0
for f in "$forms"/*.txt; do
  b=$(basename "$f" .txt)
  n=$((n + 1))
  if ! "$conv" t2r "$f" "$work/$b.fpc.res" >"$work/$b.log" 2>&1; then
    echo "FAIL $b: fpcconv cannot compile the form"; cat "$work/$b.log"; fail=1; continue
  fi
  if ! "$formc" compile "$f" "$work/$b.formc.res"; then
    echo "FAIL $b: formc compile failed"; fail=1; continue
  fi
  if ! cmp "$work/$b.fpc.res" "$work/$b.formc.res"; then
    echo "FAIL $b: compiled bytes differ"; fail=1
  fi
  if ! "$formc" dump "$work/$b.formc.res" >"$work/$b.dump.txt" ||
     ! "$conv" t2r "$work/$b.dump.txt" "$work/$b.dump.res" >"$work/$b.log" 2>&1 ||
     ! cmp "$work/$b.fpc.res" "$work/$b.dump.res"; then
    echo "FAIL $b: formc's dump does not read back to the same bytes"; fail=1
  fi
  if ! "$conv" r2t "$work/$b.fpc.res" "$work/$b.fpctext.txt" >"$work/$b.log" 2>&1 ||
     ! "$formc" compile "$work/$b.fpctext.txt" "$work/$b.back.res" ||
     ! cmp "$work/$b.fpc.res" "$work/$b.back.res"; then
    echo "FAIL $b: fpcconv's text compiled by formc differs"; fail=1
  fi
done
[ "$n" -gt 0 ] || { echo "no forms in $forms"; exit 1; }

# The command line: broken input is refused with exit code 1 and a message,
# usage and file errors give 2, and nothing is written for a failed compile.
expect() {  # expect CODE MESSAGE-PART command...
  local code=$1 part=$2; shift 2
  "$@" >"$work/cli.out" 2>"$work/cli.err"; local rc=$?
  if [ $rc -ne "$code" ] || ! grep -q -- "$part" "$work/cli.err"; then
    echo "FAIL: '$*' gave $rc: $(cat "$work/cli.err")"; fail=1
  fi
}
printf 'object F: TForm\n  A = \n' >"$work/broken.txt"
printf 'garbage' >"$work/garbage.dfm"
head -c 40 "$work/wizard.formc.res" >"$work/truncated.dfm"
rm -f "$work/never.dfm"
expect 1 "line 3" "$formc" compile "$work/broken.txt" "$work/never.dfm"
[ -e "$work/never.dfm" ] && { echo "FAIL: output written for a failed compile"; fail=1; }
expect 1 "neither a resource header" "$formc" dump "$work/garbage.dfm"
expect 1 "truncated" "$formc" dump "$work/truncated.dfm"
expect 2 "cannot read" "$formc" dump "$work/missing.dfm"
expect 2 "usage" "$formc" frobnicate x
[ $fail -eq 0 ] && echo "$n forms agree"
exit $fail
