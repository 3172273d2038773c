#!/usr/bin/env bash
# Standard output and input named as files ("/dev/stdout", "/proc/self/fd/1",
# "/dev/stdin") carry the audio alone, as "-stdout" and "-stdin" do: raw PCM
# piped into sox and ffmpeg comes out sample-exact, with no banner or stream
# lines inside, and no "-overwrite" is needed for the pipe or an empty
# redirected file, while a redirected file that holds data stays protected.
set -euo pipefail
for p in sox ffmpeg; do
  command -v "$p" >/dev/null || { echo "$p is missing (scripts/deps.sh installs it)" >&2; exit 1; }
done
. "$SN_SOURCE/tests/e2e/support/common.sh"
cd "$work"
export HOME="$work"
R="$SN_BIN/SnRateConv"
samples() { sox "$1" -t raw -; }

sox -n -r 44100 -b 16 -c 2 in.wav synth 1.5 sine 440 sine 1000 noise gain -3

# Raw PCM to sox and ffmpeg through the pipe on standard output.
for out in /dev/stdout /proc/self/fd/1; do
  rm -f sox.wav ff.wav
  "$R" in.wav -o:raw "$out" 2>err.txt | sox -t raw -r 44100 -e signed -b 16 -c 2 - sox.wav ||
    fail "$out into sox: $(cat err.txt)"
  cmp -s <(samples in.wav) <(samples sox.wav) || fail "$out into sox: samples differ"
  "$R" in.wav -o:raw "$out" 2>err.txt |
    ffmpeg -nostdin -loglevel error -f s16le -ar 44100 -ac 2 -i - -c:a pcm_s16le ff.wav ||
    fail "$out into ffmpeg: $(cat err.txt)"
  cmp -s <(samples in.wav) <(samples ff.wav) || fail "$out into ffmpeg: samples differ"
done
echo "ok raw PCM on /dev/stdout and /proc/self/fd/1 read exactly by sox and ffmpeg"

# Standard output sent to a file: a WAVE file written through /dev/stdout is
# the tool's output alone.
"$R" in.wav -o /dev/stdout >redirected.wav 2>err.txt || fail "WAVE to /dev/stdout: $(cat err.txt)"
cmp -s <(samples in.wav) <(samples redirected.wav) || fail "WAVE to /dev/stdout: samples differ"
echo "ok WAVE through /dev/stdout into a redirected file"

# A file that holds data (appended to) is refused without -overwrite and
# keeps its content.
printf 'keep' >kept.raw
rc=0
"$R" in.wav -o:raw /dev/stdout >>kept.raw 2>err.txt || rc=$?
[ "$rc" = 1 ] && grep -q 'Output file already exists!' err.txt || fail "appended file: exit $rc, $(cat err.txt)"
[ "$(cat kept.raw)" = keep ] || fail "appended file changed"
echo "ok a redirected file with data is kept"

# Standard input under its name: raw PCM from sox, and the banner stays out
# of a standard output that is the audio.
sox in.wav -t raw - | "$R" -i:raw /dev/stdin -sr 44100 -c 2 -bi 16 -o:raw /dev/stdout 2>err.txt >copy.raw ||
  fail "/dev/stdin to /dev/stdout: $(cat err.txt)"
cmp -s <(samples in.wav) copy.raw || fail "/dev/stdin to /dev/stdout: samples differ"
# A WAVE output beside it: the tool prints nothing at all on standard output.
sox in.wav -t raw - | "$R" -i:raw /dev/stdin -sr 44100 -c 2 -bi 16 back.wav >said.txt 2>err.txt ||
  fail "/dev/stdin to a file: $(cat err.txt)"
[ ! -s said.txt ] || fail "banner with standard input: $(cat said.txt)"
cmp -s <(samples in.wav) <(samples back.wav) || fail "/dev/stdin: samples differ"
echo "ok raw PCM from /dev/stdin"

# A plain file output still gets the banner and the stream lines.
"$R" in.wav plain.wav >said.txt
grep -q '^SnRateConv version' said.txt && grep -q '^out: plain.wav$' said.txt ||
  fail "banner of a plain run: $(cat said.txt)"
echo "ok banner of a plain run"

# Tools whose result is text (reports, the peak, the length verdict) while
# standard output carries the audio: the text goes to standard error, and
# the audio on standard output is byte for byte what the same run writes to
# a file.
sox -n -r 44100 -b 16 -c 2 short.wav synth 0.5 sine 440 gain -3
for run in "SnMeasure in.wav|^44100	16	66150	2	" "SnDistrib in.wav|^min	" "SnOverload in.wav|" \
  "SnPeakFit in.wav|^Peak amplitude = "; do
  IFS='|' read -r cmd said <<<"$run"
  read -r -a args <<<"$cmd"
  rm -f file.raw
  "$SN_BIN/${args[0]}" "${args[@]:1}" -o:raw file.raw >/dev/null 2>&1 || fail "$cmd to a file"
  "$SN_BIN/${args[0]}" "${args[@]:1}" -o:raw /dev/stdout >piped.raw 2>err.txt || fail "$cmd: $(cat err.txt)"
  cmp -s file.raw piped.raw || fail "$cmd: text inside the audio on standard output"
  [ -z "$said" ] || grep -q "$said" err.txt || fail "$cmd: result missing on standard error: $(cat err.txt)"
done
"$SN_BIN/SnCompare" in.wav short.wav -stdout >diff.txt 2>err.txt || fail "SnCompare -stdout: $(cat err.txt)"
grep -q '^in.wav is longer than short.wav$' err.txt || fail "SnCompare verdict: $(cat err.txt)"
! grep -q 'longer' diff.txt || fail "SnCompare verdict inside the audio"
"$R" -stdin -o diff.wav <diff.txt >/dev/null 2>err.txt || fail "SnCompare's stream: $(cat err.txt)"
echo "ok text results go to standard error while standard output carries audio"
