#!/usr/bin/env bash
# "-vumeter" under address-space and stack limits that leave the GUI library
# too little room. The window must never cost the tool its run: under every
# limit where the run without the window succeeds, the run with it exits 0,
# writes the same output and standard output, and says on standard error
# either nothing (the window showed) or exactly one of the window's lines.
# The window ran inside the tool's process and crashed it (SIGSEGV, or
# glibc's "cannot allocate memory for thread-local data: ABORT", exit 127)
# for "ulimit -v" of about 90,000 to 105,000 KiB, and for "ulimit -s" of
# about 897,500 to 917,500 KiB beside "ulimit -v 1000000"; the table runs
# across both bands, beyond their edges and far beyond.
set -euo pipefail
tool="$SN_BIN/SnRateConv"
. "$SN_SOURCE/tests/e2e/support/common.sh"
export HOME="$work"
# The address sanitizer reserves terabytes of address space up front.
if ldd "$tool" | grep -E 'lib(a|t)san' >/dev/null; then echo "skipped under a sanitizer"; exit 0; fi
export QT_QPA_PLATFORM=offscreen

# 0.2 s of audio that arrives in two parts, so that the window starts (or
# fails to) while the tool runs.
head -c 35280 /dev/urandom >"$work/in.raw"
args=(-i:raw /dev/stdin -sr 44100 -c 2 -bi 16)

lines=$'***  Cannot start the VU-meter window; running without it.
***  The VU-meter window lost its display; running on without it.'
checked=0 shown=0
limited() {  # stack limit, address-space limit (KiB)
  local name="ulimit -s $1 -v $2" rc
  rm -f "$work/plain.wav" "$work/vu.wav"
  rc=0
  timeout -k 1 60 bash -c 'ulimit -s "$0"; ulimit -v "$1"; shift; exec "$@"' "$1" "$2" \
    "$tool" "${args[@]}" -o "$work/plain.wav" <"$work/in.raw" >"$work/plain.out" 2>"$work/plain.err" || rc=$?
  # The run without the window fails by itself under this limit.
  if [ "$rc" != 0 ]; then echo "$name: skipped (exit $rc without the window)"; return 0; fi
  rc=0
  { head -c 17640 "$work/in.raw"; sleep 0.25; tail -c +17641 "$work/in.raw"; sleep 0.1; } |
    timeout -k 1 60 bash -c 'ulimit -s "$0"; ulimit -v "$1"; shift; exec "$@"' "$1" "$2" \
      "$tool" "${args[@]}" -o "$work/vu.wav" -vumeter >"$work/vu.out" 2>"$work/vu.err" || rc=$?
  [ "$rc" = 0 ] || fail "$name: exit $rc: $(head -c 300 "$work/vu.err")"
  cmp -s "$work/plain.wav" "$work/vu.wav" || fail "$name: output differs: $(head -c 300 "$work/vu.err")"
  cmp -s "$work/plain.out" "$work/vu.out" || fail "$name: standard output differs"
  if [ -s "$work/vu.err" ]; then
    # (The window program's libraries may not even load.)
    [ "$(wc -l <"$work/vu.err")" = 1 ] && { grep -qxF -- "$(cat "$work/vu.err")" <<<"$lines" ||
      grep -qx 'Warning: the VU-meter window cannot be loaded (.*); running without it\.' "$work/vu.err"; } \
      || fail "$name: stderr: $(head -c 300 "$work/vu.err")"
    echo "$name: $(cat "$work/vu.err")"
  else
    echo "$name: no line (the window started)"
    shown=$((shown + 1))
  fi
  checked=$((checked + 1))
}

stack=$(ulimit -s)
for v in 20000 60000 78000 82500 85000 87500 90000 92500 95000 97500 100000 102500 105000 \
  107500 110000 112500 150000 1000000; do
  limited "$stack" "$v"
done
for s in 8192 890000 897500 900000 902500 905000 907500 910000 912500 915000 917500 920000 \
  922500 925000 930000 1048576 4000000 unlimited; do
  limited "$s" 1000000
done
# The window started under the wider limits (not only said it could not).
[ "$shown" -ge 10 ] || fail "the window started in only $shown of $checked runs"
echo "$checked limits, the window started under $shown"
echo ok
