#!/usr/bin/env bash
# The Wine prefix functions (scripts/lib/wow64.sh) under errexit, as scripts/test
# and scripts/demo call them: a command that fails inside one must not end the
# caller before the function has cleaned up and said why. Each case runs one
# function in a shell with set -euo pipefail, with Wine itself replaced by a
# fake that gives the status under test.
# Usage: wine_lib_test.sh <source dir> <scratch dir>
set -u
lib=$1/scripts/lib/wow64.sh
scratch=$2
rm -rf "$scratch"
mkdir -p "$scratch"
failed=0

# Wine replaced: wineboot, the 32-bit cmd and every wineserver call fail the
# way they do on a slow or a stopped machine.
fakes='
_wine_prefix_env() {
  shift 2
  case "$*" in
    *wineboot*) return 53 ;;
    *"exit 37"*) return 5 ;;
    "wineserver -p") return 2 ;;
    wineserver*) return 1 ;;
  esac
}
timeout() { return 1; }
'

# check <story> <expected status> <expected text> <call>
check() {
  local story=$1 want_status=$2 want_text=$3 call=$4 output status=0
  output=$(TMPDIR=$scratch/tmp bash -c "set -euo pipefail; source '$lib'; $fakes
    $call; echo reached" 2>&1) || status=$?
  if [ "$status" -ne "$want_status" ] || ! grep -qF -- "$want_text" <<<"$output"; then
    echo "FAIL: $story (status $status, expected $want_status with: $want_text)"
    printf '%s\n' "$output" | sed 's/^/  /'
    failed=1
  else
    echo "ok: $story"
  fi
}

mkdir -p "$scratch/tmp" "$scratch/prefix"
check "a probe that does not run answers no" 1 "" "wow64_can_exec_i386"
if [ -n "$(ls -A "$scratch/tmp")" ]; then
  echo "FAIL: the probe's folder was left behind: $(ls -A "$scratch/tmp")"
  failed=1
fi
check "a first boot that returns 53 is waited for, not the end" 0 "returned 53" \
  "wow64_can_exec_i386() { return 0; }; _wine_boot win64 wine64 wow64 '$scratch/prefix'"
check "a 32-bit cmd that fails is named, with its status" 1 "status 5, expected 37" \
  "_wine_prove win64 wine 'wow64' '$scratch/prefix' 'C:\\cmd.exe'"
check "stopping a prefix where nothing runs" 0 "reached" "wow64_stop '$scratch/prefix'"
exit $failed
