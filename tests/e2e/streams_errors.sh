#!/usr/bin/env bash
# Failing outputs, Ctrl+C and SIGTERM: a reader that goes away or a full disk
# ends the run with "File write error!" and exit code 1; Ctrl+C or SIGTERM
# ends it with a valid WAVE file of the frames written so far.
set -euo pipefail
. "$SN_SOURCE/tests/e2e/support/common.sh"
command -v sox >/dev/null || { echo "sox is missing (scripts/deps.sh installs it)" >&2; exit 1; }
pids=()
sn_at_exit 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done'
cd "$work"
R="$SN_BIN/SnRateConv"

sox -n -r 44100 -b 16 -c 2 in.wav synth 3 sine 440

# The reader closes the pipe after 100 bytes.
set +e
"$R" in.wav -stdout 2>err.txt | head -c 100 >/dev/null
rc=${PIPESTATUS[0]}
set -e
[ "$rc" = 1 ] || fail "closed reader: exit $rc"
grep -qx '\*\*\*  File write error!' err.txt || fail "closed reader: $(cat err.txt)"

# A full disk, for standard output and for a raw file.
set +e
"$R" in.wav -stdout >/dev/full 2>err.txt; rc1=$?
"$R" in.wav -o:raw /dev/full -overwrite >/dev/null 2>err2.txt; rc2=$?
set -e
[ "$rc1" = 1 ] && grep -qx '\*\*\*  File write error!' err.txt || fail "full disk, stdout: $rc1 $(cat err.txt)"
[ "$rc2" = 1 ] && grep -qx '\*\*\*  File write error!' err2.txt || fail "full disk, raw: $rc2 $(cat err2.txt)"

# Ctrl+C while the tool waits for more input: 1000 frames arrive, then the
# writer pauses; SIGINT ends the run normally and the file holds them all.
# SIGTERM (timeout, kill, a service manager) ends it the same way.
mkfifo feed
"$R" in.wav -stdout 2>/dev/null | head -n 1001 >part.txt || true
[ "$(wc -l <part.txt)" = 1001 ] || fail "feed"
for sig in INT TERM; do
  rm -f broken.wav
  ( cat part.txt; exec sleep 30 ) >feed 2>/dev/null &
  feeder=$!
  pids+=($feeder)
  "$R" -stdin -o broken.wav <feed 2>err.txt &
  tool=$!
  pids+=($tool)
  # Wait until the tool has taken the frames (it then blocks in its read).
  for _ in $(seq 100); do
    [ "$(stat -c %s broken.wav 2>/dev/null || echo 0)" -ge 44 ] && break
    sleep 0.05
  done
  sleep 0.5
  kill "-$sig" "$tool"
  set +e
  wait "$tool"; rc=$?
  set -e
  kill "$feeder" 2>/dev/null || true
  [ "$rc" = 0 ] || fail "SIG$sig exit $rc: $(cat err.txt)"
  [ "$(cat err.txt)" = "$(printf '\nUser break (Ctrl+C signal)')" ] || fail "SIG$sig message: $(cat err.txt)"
  # The suite's own reader and sox both take the header as written.
  "$SN_BIN/SnList" broken.wav >list.txt 2>&1 || true
  grep -Eq '^Number of samples +1000$' list.txt || fail "SnList after SIG$sig: $(cat list.txt)"
  [ "$(soxi -s broken.wav)" = 1000 ] || fail "frames after SIG$sig: $(soxi -s broken.wav)"
  cmp -s <(sox in.wav -t raw - trim 0 1000s) <(sox broken.wav -t raw -) || fail "samples after SIG$sig"
done
echo ok
