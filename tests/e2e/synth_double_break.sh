#!/usr/bin/env bash
# A second Ctrl+C a moment after the first, while SnSynth closes its output:
# the stop handling stays in force until the output is closed, so the run
# still ends with a valid header. strace holds every write of the file back
# for 0.3 s, so the close (a last block and the two size fields) takes about
# a second and the second signal lands in it every time instead of in a
# window of microseconds.
set -euo pipefail
. "$SN_SOURCE/tests/e2e/support/common.sh"
command -v strace >/dev/null || fail "strace is missing (scripts/deps.sh installs it)"
cd "$work"
pids=()
sn_at_exit 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done'

strace -f -qq -o trace.txt -e trace=pwrite64 -e inject=pwrite64:delay_enter=300000 \
  "$SN_PYTHON" -c '
import os, signal, sys
# As from a terminal: a background job of a script starts with Ctrl+C ignored.
signal.signal(signal.SIGINT, signal.SIG_DFL)
open("pid.txt", "w").write(str(os.getpid()))
os.execv(sys.argv[1], sys.argv[1:])' "$SN_BIN/SnSynth" tone.wav -f 440 -length 60 >out.txt 2>err.txt &
tracer=$!
pids+=($tracer)
for _ in $(seq 200); do
  [ -s pid.txt ] && [ "$(stat -c %s tone.wav 2>/dev/null || echo 0)" -gt 100000 ] && break
  sleep 0.05
done
tool=$(cat pid.txt)
kill -INT "$tool"
# The loop ends and the close writes; a repeat within a second is the same
# request.
sleep 0.6
kill -INT "$tool"
set +e
wait "$tracer"; rc=$?
set -e
[ "$rc" = 0 ] || fail "exit $rc: $(cat err.txt)"
grep -q 'User break' err.txt || fail "no user break: $(cat err.txt)"
"$SN_BIN/SnList" tone.wav >list.txt
frames=$(sed -n 's/^Number of samples *//p' list.txt)
[ -n "$frames" ] && [ "$frames" -gt 0 ] || fail "header: $(cat list.txt)"
[ "$(stat -c %s tone.wav)" = $((44 + frames * 4)) ] || fail "size $(stat -c %s tone.wav) for $frames frames"
sox tone.wav -n stat 2>/dev/null || fail "sox does not read the file"
echo "synth_double_break: passed"
