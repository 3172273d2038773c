#!/usr/bin/env bash
# SnSincRate and SnQuadrature work on every channel of a block side by side
# on worker threads, and SnSquash and SnAutoGain run their detector on a
# thread of its own, while the calling thread reads and writes. A channel
# that took another's samples, a block lost, written twice or read before it
# was filled shows here as a difference: each channel of a 6-channel run
# must come out exactly as that channel run alone. Under
# ThreadSanitizer these are the threaded runs it watches, a write to a
# closed pipe included.
set -euo pipefail
. "$SN_SOURCE/tests/e2e/support/common.sh"
cd "$work"

channels=6
signals=()
for ((c = 1; c <= channels; c++)); do signals+=(sine $((300 * c + 37))); done
# About six blocks of the converter's and of the Hilbert filter's.
sox -D -q -r 44100 -c "$channels" -n -b 16 in.wav synth 2.3 "${signals[@]}" vol 0.6 \
  synth 2.3 pinknoise mix vol 0.7

# f32 samples of channel $2 of WAVE file $1 on standard output.
channel() { sox -V1 -D "$1" -t f32 - remix "$2"; }

for rate in 48000 22050; do
  "$SN_BIN/SnSincRate" in.wav all.wav -sro "$rate" -bo F32 -overwrite >/dev/null
  for ((c = 1; c <= channels; c++)); do
    sox -D in.wav one.wav remix "$c"
    "$SN_BIN/SnSincRate" one.wav alone.wav -sro "$rate" -bo F32 -overwrite >/dev/null
    # A state of all the channels ends a few frames later than one of one.
    bytes=$(channel alone.wav 1 | wc -c)
    [ "$(channel all.wav "$c" | wc -c)" -ge "$bytes" ] || fail "SnSincRate -> $rate: channel $c is short"
    cmp -s -n "$bytes" <(channel all.wav "$c") <(channel alone.wav 1) ||
      fail "SnSincRate -> $rate: channel $c differs from its conversion alone"
  done
  echo "ok SnSincRate $channels channels -> $rate"
done

for taps in 64 1024; do
  "$SN_BIN/SnQuadrature" in.wav -o all.wav -tap "$taps" -bo F32 -overwrite >/dev/null
  for ((c = 1; c <= channels; c++)); do
    sox -D in.wav one.wav remix "$c"
    "$SN_BIN/SnQuadrature" one.wav -o alone.wav -tap "$taps" -bo F32 -overwrite >/dev/null
    cmp -s <(channel all.wav "$c") <(channel alone.wav 1) ||
      fail "SnQuadrature -tap $taps: in-phase channel $c differs from the channel alone"
    cmp -s <(channel all.wav $((channels + c))) <(channel alone.wav 2) ||
      fail "SnQuadrature -tap $taps: quadrature channel $c differs from the channel alone"
  done
  echo "ok SnQuadrature $channels channels, $taps taps"
done

# The dynamics tools take blocks of a fixed number of values, so a mono
# file goes in blocks six times longer than a 6-channel one. With the same
# signal in every channel every channel gets the gain of the mono run, so a
# block lost, doubled, taken out of turn or cut short at the end shows
# wherever the two runs' block ends differ.
sox -D in.wav mono.wav remix 1
sox -D mono.wav same.wav remix 1 1 1 1 1 1
for tool in SnSquash SnAutoGain; do
  "$SN_BIN/$tool" mono.wav alone.wav -bo F32 -overwrite >/dev/null
  "$SN_BIN/$tool" same.wav all.wav -bo F32 -overwrite >/dev/null
  for ((c = 1; c <= channels; c++)); do
    cmp -s <(channel all.wav "$c") <(channel alone.wav 1) ||
      fail "$tool: channel $c of $channels differs from the mono run"
  done
  echo "ok $tool $channels channels and mono"
done

# A reader that goes away: the tools end with the write error, not hang.
for cmd in "SnSincRate in.wav -stdout -sro 48000" "SnQuadrature in.wav -stdout" "SnSquash in.wav -stdout"; do
  set +o pipefail
  status=$( (timeout 60 $SN_BIN/$cmd 2>/dev/null; echo $? >status) | head -c 5000 >/dev/null; cat status)
  set -o pipefail
  [ "$status" = 1 ] || fail "$cmd into a closed pipe: exit status $status"
  echo "ok $cmd into a closed pipe"
done

# Threads the system refuses: with a default thread stack of 1 GB, an
# address space of 0.9 GB leaves room for no thread and one of 2.2 GB for
# some. The calling thread or the threads there are take the jobs over, and
# the output is the one of an unlimited run. Sanitizer builds reserve
# terabytes of address space and cannot run under such a limit.
if (ulimit -v 1000000 && "$SN_BIN/SnRateConv" mono.wav probe.wav >/dev/null 2>&1); then
  for cmd in "SnSincRate in.wav OUT -sro 48000" "SnQuadrature in.wav -o OUT -tap 1024" \
    "SnSquash in.wav OUT" "SnAutoGain in.wav OUT" "SnRateConv in.wav OUT -sro 48000"; do
    $SN_BIN/${cmd/OUT/free.wav} -overwrite >/dev/null
    for space in 900000 2200000; do
      rc=0
      (ulimit -s 1000000 && ulimit -v "$space" && exec $SN_BIN/${cmd/OUT/tight.wav} -overwrite) \
        >/dev/null 2>err.txt || rc=$?
      [ "$rc" = 0 ] || fail "$cmd with ${space} kB of address space: exit $rc: $(cat err.txt)"
      cmp -s free.wav tight.wav || fail "$cmd with ${space} kB of address space: output differs"
    done
    echo "ok $cmd with threads refused"
  done
fi
