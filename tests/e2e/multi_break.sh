#!/usr/bin/env bash
# Ctrl+C in the many-to-one tools: one input arrives on standard input, 1000
# frames and then nothing more; the other is a file. SIGINT ends the run
# normally, and the output holds only frames that both inputs gave (at most
# those 1000), mixed (SnBlend, against "sox -m") or merged (SnBundle, against
# "sox -M"): no frame in which the waiting input is taken for silence.
set -euo pipefail
. "$SN_SOURCE/tests/e2e/support/common.sh"
cd "$work"
export HOME="$work"

sox -D -n -r 44100 -b 16 -c 2 a.wav synth 3 sine 440 sine 660 vol 0.4
sox -D -n -r 44100 -b 16 -c 2 b.wav synth 3 sine 1000 sine 150 vol 0.4
"$SN_BIN/SnRateConv" b.wav -stdout 2>/dev/null | head -n 1001 >part.txt || true
[ "$(wc -l <part.txt)" = 1001 ] || fail "feed"
sox b.wav b1000.wav trim 0 1000s

# interrupt NAME TOOL ARGS...: runs the tool with the feed on standard input,
# and Ctrl+C once it has taken the 1000 frames and waits for more.
interrupt() {
  local name=$1; shift
  rm -f feed; mkfifo feed
  ( cat part.txt; exec sleep 60 ) >feed 2>/dev/null &
  sn_at_exit "kill $! 2>/dev/null"
  "$@" <feed 2>"$name.err" &
  local tool=$!
  sn_at_exit "kill $tool 2>/dev/null"
  # The output's header is written once every stream is open; the frames
  # wait in the tool's block until the stop.
  for _ in $(seq 200); do
    [ -s "$name.wav" ] && break
    sleep 0.05
  done
  sleep 1
  kill -INT "$tool"
  local rc=0
  wait "$tool" || rc=$?
  [ "$rc" = 0 ] || fail "$name: exit $rc: $(cat "$name.err")"
  [ "$(cat "$name.err")" = "$(printf '\nUser break (Ctrl+C signal)')" ] || fail "$name: $(cat "$name.err")"
  frames=$(soxi -s "$name.wav")
  [ "$frames" -ge 1 ] && [ "$frames" -le 1000 ] || fail "$name: $frames frames, not 1 to 1000"
}

interrupt blend "$SN_BIN/SnBlend" -i:wav a.wav -stdin -o:wav blend.wav
sox -m a.wav b1000.wav -t raw - trim 0 "${frames}s" | od -An -v -td2 -w2 >want.txt
sox blend.wav -t raw - | od -An -v -td2 -w2 >got.txt
paste want.txt got.txt | awk '{ d = $1 - $2; if (d > 1 || d < -1) bad++ } END { exit bad > 0 }' ||
  fail "blend: samples differ from sox -m by more than one step"
echo "ok blend"

interrupt bundle "$SN_BIN/SnBundle" -i:wav a.wav -stdin -o:wav bundle.wav
cmp -s <(sox -M a.wav b1000.wav -t raw - trim 0 "${frames}s") <(sox bundle.wav -t raw -) ||
  fail "bundle: samples differ from sox -M"
echo "ok bundle"
