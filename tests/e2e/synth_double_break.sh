#!/usr/bin/env bash
# A second Ctrl+C a moment after the first, while SnSynth closes its output:
# the stop handling stays in force until the output is closed, so the run
# ends normally with a valid header. strace places both signals: the first
# as the second block of samples is written, the second as the output file
# is closed, a few milliseconds later, every time.
set -euo pipefail
. "$SN_SOURCE/tests/e2e/support/common.sh"
command -v strace >/dev/null || fail "strace is missing (scripts/deps.sh installs it)"
cd "$work"

# The header takes five writes of the file; the seventh is the second block.
# Ctrl+C starts with its default action, as from a terminal (a background job
# of a script starts with it ignored).
# LeakSanitizer cannot run in a traced process: a sanitizer build leaves its
# leak check out here.
set +e
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" "$SN_PYTHON" -c '
import os, signal, sys
signal.signal(signal.SIGINT, signal.SIG_DFL)
os.execvp(sys.argv[1], sys.argv[1:])' \
  strace -f -qq -o trace.txt -P "$work/tone.wav" -e trace=pwrite64,close \
  -e inject=pwrite64:signal=SIGINT:when=7 -e inject=close:signal=SIGINT \
  "$SN_BIN/SnSynth" tone.wav -f 440 -length 60 >out.txt 2>err.txt
rc=$?
set -e
[ "$rc" = 0 ] || fail "exit $rc: $(cat err.txt)"
grep -q 'User break' err.txt || fail "no user break: $(cat err.txt)"
[ "$(grep -c 'SIGINT' trace.txt)" = 2 ] || fail "signals: $(grep SIGINT trace.txt)"
"$SN_BIN/SnList" tone.wav >list.txt
frames=$(sed -n 's/^Number of samples *//p' list.txt)
[ -n "$frames" ] && [ "$frames" -gt 0 ] && [ "$frames" -lt 2646000 ] || fail "header: $(cat list.txt)"
[ "$(stat -c %s tone.wav)" = $((44 + frames * 4)) ] || fail "size $(stat -c %s tone.wav) for $frames frames"
sox tone.wav -n stat 2>/dev/null || fail "sox does not read the file"
echo "synth_double_break: passed"
