#!/usr/bin/env bash
# One stop request (SIGTERM as timeout and kill send it, or Ctrl+C) ends a
# run whose input waits for data that does not come: a FIFO or named pipe
# whose writer went silent after a part of the audio. The tool ends by
# itself, as on any user break (exit 0, "User break (Ctrl+C signal)"), and
# its WAVE output holds a valid header over the frames it wrote, which are
# the start of the audio. A WAVE input cannot be a FIFO (its chunks are read
# by position): waiting for a writer to open one ends on the stop as well.
set -euo pipefail
. "$SN_SOURCE/tests/e2e/support/common.sh"
cd "$work"
export HOME="$work"

# 40 s of 16-bit stereo at 8 kHz: more than the readers' 1 MiB buffers, so
# frames flow before the wait.
sox -D -n -r 8000 -b 16 -c 2 src.wav synth 40 sine 440 sine 660 vol 0.4
sox src.wav -t raw src.raw
flac -s -o src.flac src.wav
"$SN_BIN/SnRateConv" -i:wav src.wav -o:tab src.tab -sro 8000 >/dev/null 2>&1
"$SN_BIN/SnRateConv" -i:wav src.wav -stdout -sro 8000 2>/dev/null | grep -v '^#STD.AUD.CLOSE' >src.std ||
  true
[ -s src.tab ] && [ -s src.std ] || fail "sources"

# wait_gone PID: true when the process ends within 10 s.
wait_gone() {
  for _ in $(seq 100); do
    kill -0 "$1" 2>/dev/null || return 0
    sleep 0.1
  done
  return 1
}

# check_wave NAME: a canonical header whose RIFF and data sizes match the
# file, at least one frame, and the frames the start of the audio.
check_wave() {
  local f=$1.wav size riff data
  size=$(stat -c %s "$f")
  [ "$size" -ge 44 ] && [ "$(head -c 40 "$f" | tail -c 4)" = data ] || fail "$1: no WAVE header"
  riff=$(od -An -tu4 -j4 -N4 "$f" | tr -d ' ')
  data=$(od -An -tu4 -j40 -N4 "$f" | tr -d ' ')
  [ "$riff" = $((size - 8)) ] && [ "$data" = $((size - 44)) ] ||
    fail "$1: sizes $riff/$data in a file of $size bytes"
  [ "$data" -ge 4 ] && [ $((data % 4)) = 0 ] || fail "$1: $data data bytes"
  cmp -s -n "$data" <(tail -c +45 "$f") src.raw || fail "$1: frames are not the start of the audio"
}

# stop_waiting NAME SIGNAL SOURCE INPUT...: the tool reads SOURCE through a
# FIFO whose writer then stays silent, and gets one SIGNAL once the writer
# has given everything.
stop_waiting() {
  local name=$1 signal=$2 source=$3; shift 3
  rm -f feed fed; mkfifo feed
  ( cat "$source"; : >fed; exec sleep 120 ) >feed 2>/dev/null &
  local feeder=$!
  sn_at_exit "kill $feeder 2>/dev/null"
  if [ "$1" = -stdin ]; then
    "$SN_BIN/SnRateConv" "$@" -o:wav "$name.wav" -sro 8000 <feed >/dev/null 2>"$name.err" &
  else
    "$SN_BIN/SnRateConv" "$@" -o:wav "$name.wav" -sro 8000 </dev/null >/dev/null 2>"$name.err" &
  fi
  local tool=$!
  sn_at_exit "kill -KILL $tool 2>/dev/null"
  for _ in $(seq 300); do
    [ -e fed ] && break
    sleep 0.05
  done
  [ -e fed ] || fail "$name: the tool did not take the feed"
  sleep 0.5
  kill -"$signal" "$tool"
  wait_gone "$tool" || fail "$name: still waiting 10 s after one SIG$signal"
  local rc=0
  wait "$tool" || rc=$?
  kill "$feeder" 2>/dev/null || true
  [ "$rc" = 0 ] || fail "$name: exit $rc: $(cat "$name.err")"
  [ "$(cat "$name.err")" = "$(printf '\nUser break (Ctrl+C signal)')" ] || fail "$name: $(cat "$name.err")"
  check_wave "$name"
  echo "ok $name"
}

stop_waiting raw TERM src.raw -i:raw feed -sr 8000 -c 2 -bi 16
stop_waiting raw-int INT src.raw -i:raw feed -sr 8000 -c 2 -bi 16
stop_waiting tab TERM src.tab -i:tab feed -sr 8000 -c 2 -bi 16
stop_waiting flac TERM src.flac -i:flac feed
stop_waiting stdin TERM src.std -stdin

# A named pipe whose writer waits on a silent FIFO itself after sending its
# first blocks.
rm -f feed fed; mkfifo feed
( cat src.raw; : >fed; exec sleep 120 ) >feed 2>/dev/null &
feeder=$!
sn_at_exit "kill $feeder 2>/dev/null"
"$SN_BIN/SnRateConv" -i:raw feed -sr 8000 -c 2 -bi 16 -o:pipe sn_stop_wait_$$ -sro 8000 \
  >/dev/null 2>writer.err &
writer=$!
sn_at_exit "kill -KILL $writer 2>/dev/null"
# The reader starts once the writer serves the name.
for _ in $(seq 600); do
  grep -q "@sonitra/pipe/$(id -u)/sn_stop_wait_$$\$" /proc/net/unix && break
  sleep 0.05
done
"$SN_BIN/SnRateConv" -i:pipe sn_stop_wait_$$ -o:wav pipe.wav -sro 8000 >/dev/null 2>pipe.err &
reader=$!
sn_at_exit "kill -KILL $reader 2>/dev/null"
for _ in $(seq 300); do
  [ -e fed ] && break
  sleep 0.05
done
sleep 0.5
kill -TERM "$reader"
wait_gone "$reader" || fail "pipe: still waiting 10 s after one SIGTERM"
rc=0
wait "$reader" || rc=$?
[ "$rc" = 0 ] || fail "pipe: exit $rc: $(cat pipe.err)"
[ "$(cat pipe.err)" = "$(printf '\nUser break (Ctrl+C signal)')" ] || fail "pipe: $(cat pipe.err)"
check_wave pipe
echo "ok pipe"

# WAVE: a FIFO without a writer holds the open; the stop ends the wait and
# the run, with no output made.
rm -f feed; mkfifo feed
"$SN_BIN/SnRateConv" -i:wav feed -o:wav wav.wav -sro 8000 >/dev/null 2>wav.err &
tool=$!
sn_at_exit "kill -KILL $tool 2>/dev/null"
# The request goes once the tool catches SIGTERM and waits in the open (a
# slow start, such as a sanitizer build's on a busy machine, takes longer
# than any fixed pause).
for _ in $(seq 600); do
  caught=$(awk '/^SigCgt:/ { print $2 }' "/proc/$tool/status" 2>/dev/null || true)
  [ -n "$caught" ] && (((16#$caught >> 14) & 1)) && [ "$(cut -d' ' -f1 "/proc/$tool/syscall" 2>/dev/null)" = 257 ] &&
    break
  sleep 0.05
done
kill -TERM "$tool"
wait_gone "$tool" || fail "wav: still waiting 10 s after one SIGTERM"
rc=0
wait "$tool" || rc=$?
[ "$rc" = 1 ] && grep -q 'User break (Ctrl+C signal)' wav.err && grep -q 'Cannot open input!' wav.err ||
  fail "wav: exit $rc: $(cat wav.err)"
[ ! -e wav.wav ] || fail "wav: an output was made"
echo "ok wav"

# Waits that no data ends. check_break NAME CODE OPEN: the tool ended by
# itself, with the user-break line and then, for a wait inside an open, the
# open's failure with the interrupted wait as its cause.
check_break() {
  local name=$1 want=$2 open=${3:-} rc=0 label
  wait_gone "$tool" || fail "$name: still waiting 10 s after one stop request"
  wait "$tool" || rc=$?
  [ "$rc" = "$want" ] || fail "$name: exit $rc: $(cat "$name.err")"
  local expected
  expected=$(printf '\nUser break (Ctrl+C signal)')
  if [ -n "$open" ]; then
    label=${open#*|}
    expected+=$(printf '\n***  %s\n***  %s: Interrupted system call' "${open%%|*}" "$label")
  fi
  [ "$(cat "$name.err")" = "$expected" ] || fail "$name: stderr $(cat "$name.err")"
  echo "ok $name"
}

# wait_caught PID [SYSCALL]: the tool has its stop handlers in place (and
# waits in the system call of that number).
wait_caught() {
  local caught _
  for _ in $(seq 600); do
    caught=$(awk '/^SigCgt:/ { print $2 }' "/proc/$1/status" 2>/dev/null || true)
    [ -n "$caught" ] && (((16#$caught >> 14) & 1)) &&
      { [ -z "${2:-}" ] || [ "$(cut -d' ' -f1 "/proc/$1/syscall" 2>/dev/null)" = "$2" ]; } && return 0
    sleep 0.05
  done
  fail "the tool did not come to its wait"
}

# A pipe writer whose reader never comes (a mistyped name): Ctrl+C, SIGTERM
# or a hang-up ends the wait in accept (syscall 288), and no reader is
# served afterwards.
for signal in INT TERM HUP; do
  name=sn_no_reader_${signal}_$$
  "$SN_BIN/SnRateConv" src.wav -o:pipe "$name" -sro 8000 >/dev/null 2>"accept-$signal.err" &
  tool=$!
  sn_at_exit "kill -KILL $tool 2>/dev/null"
  wait_caught "$tool" 288
  kill -"$signal" "$tool"
  check_break "accept-$signal" 1 "Cannot open output!|pipe \\\\.\\pipe\\$name"
  ! grep -q "@sonitra/pipe/$(id -u)/$name\$" /proc/net/unix || fail "accept-$signal: the name is still served"
done

# Standard input that never ends a line, before the opening line and inside
# a data line: the stream of bytes never breaks a wait, so the request is
# taken up between reads. A data line cut so keeps the frames before it.
"$SN_BIN/SnRateConv" -stdin -o:wav endless-open.wav </dev/zero >/dev/null 2>endless-open.err &
tool=$!
sn_at_exit "kill -KILL $tool 2>/dev/null"
wait_caught "$tool"
sleep 0.3
kill -TERM "$tool"
check_break endless-open 1 "Cannot open input!|standard input"
[ ! -e endless-open.wav ] || fail "endless-open: an output was made"

"$SN_BIN/SnRateConv" -stdin -o:wav endless-data.wav -sro 8000 < <(head -n 3 src.std; exec cat /dev/zero) \
  >/dev/null 2>endless-data.err &
tool=$!
sn_at_exit "kill -KILL $tool 2>/dev/null"
wait_caught "$tool"
sleep 0.3
kill -TERM "$tool"
check_break endless-data 0
[ "$(stat -c %s endless-data.wav)" = 52 ] && cmp -s -n 8 <(tail -c +45 endless-data.wav) src.raw ||
  fail "endless-data: not the two frames before the endless line"
echo "ok endless-data frames"

# A hang-up (the terminal closed) ends a waiting run as SIGTERM does.
stop_waiting raw-hup HUP src.raw -i:raw feed -sr 8000 -c 2 -bi 16
