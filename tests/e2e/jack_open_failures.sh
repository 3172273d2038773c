#!/usr/bin/env bash
# A stream that cannot be opened: the open's own line, and under it one line
# that names the stream (file, pipe, standard input, device number and name;
# which input or output among several) and the cause. One table: files,
# pipes, standard input and devices of the private JACK server (2 in and
# 2 out at 48000 Hz each).
set -euo pipefail
. "$SN_SOURCE/tests/e2e/support/common.sh"
. "$SN_SOURCE/tests/e2e/support/jack_env.sh"
sn_test_begin
cd "$work"
sn_devices sys=system
count=$(timeout -k 2 30 "$SN_BIN/SnRateConv" -help 2>/dev/null | grep -c '^Device index:')

sox -n -r 44100 -c 2 -b 16 in.wav synth 0.2 sine 440
sox -n -r 48000 -c 2 -b 16 in48.wav synth 0.2 sine 440
flac -s -o in.flac in.wav
sox in.wav -e u-law mulaw.wav
sox in.wav -e a-law alaw.wav
# RF64: the 64-bit form of WAVE, as ffmpeg writes it on request.
ffmpeg -loglevel error -i in.wav -rf64 always rf64.wav
printf 'just some text\n' >text.wav
: >empty.wav
mkdir folder.wav
printf 'RIFF\x04\x00\x00\x00AVI ' >avi.wav
printf '#STD.AUD.OPEN: 44100 16 0 X0\n' >badline.txt
# A WAVE file of the suite's generator, which the FLAC decoder's frame search
# gets through to the end without a word.
"$SN_BIN/SnSynth" synth.wav -f 440 1000 -length 0.5 -sr 44100 -c 2 -bo 16 >/dev/null
python3 - <<'PY'
import struct
def chunk(name, data):
    return name + struct.pack("<I", len(data)) + data + b"\0" * (len(data) & 1)
def wave(*chunks):
    body = b"WAVE" + b"".join(chunks)
    return b"RIFF" + struct.pack("<I", len(body)) + body
pcm = struct.pack("<HHIIHH", 1, 2, 44100, 176400, 4, 16)
frames = bytes(400)
# A recording killed before its sizes were written.
open("unfinished.wav", "wb").write(b"RIFF" + bytes(4) + b"WAVE" + chunk(b"fmt ", pcm) + b"data" + bytes(4) + frames)
# An extensible header whose extension holds 10 of its 22 bytes.
ext = struct.pack("<HHIIHHH", 0xFFFE, 2, 44100, 176400, 4, 16, 10) + bytes(10)
open("shortext.wav", "wb").write(wave(chunk(b"fmt ", ext), chunk(b"data", frames)))
open("datafirst.wav", "wb").write(wave(chunk(b"data", frames), chunk(b"fmt ", pcm)))
# A FLAC file cut 4 bytes into its first frame: after the metadata blocks.
data = open("in.flac", "rb").read()
at = 4
while True:
    last, size = data[at] & 0x80, int.from_bytes(data[at + 1:at + 4], "big")
    at += 4 + size
    if last:
        break
open("firstframe.flac", "wb").write(data[:at + 4])
PY

# case WANTED PROGRAM ARGS... [< input]: exit 1 and exactly the lines WANTED
# (each "***  " line of the tool) on standard error.
case_of() {
  local want=$1 rc=0
  shift
  rm -f out.wav
  "$SN_BIN/$1" "${@:2}" >stdout 2>err || rc=$?
  [ "$rc" = 1 ] || fail "$*: exit $rc, stderr $(cat err)"
  [ "$(cat err)" = "$want" ] || fail "$*: stderr
$(cat err)
wanted
$want"
}
in_line='***  Cannot open input!'
out_line='***  Cannot open output!'

# Files.
case_of "$in_line
***  missing.wav: No such file or directory" SnRateConv missing.wav out.wav </dev/null
case_of "$in_line
***  folder.wav: Is a directory" SnRateConv folder.wav out.wav </dev/null
case_of "$in_line
***  text.wav: not a WAVE file" SnRateConv text.wav out.wav </dev/null
case_of "$in_line
***  empty.wav: an empty file, not a WAVE file" SnRateConv empty.wav out.wav </dev/null
case_of "$in_line
***  avi.wav: a RIFF file of form \"AVI \", not a WAVE file" SnRateConv avi.wav out.wav </dev/null
case_of "$in_line
***  in.flac: a FLAC file: use -i:flac" SnRateConv in.flac out.wav </dev/null
case_of "$in_line
***  rf64.wav: an RF64 file, which the suite does not read" SnRateConv rf64.wav out.wav </dev/null
case_of "$in_line
***  mulaw.wav: format tag 7 (µ-law), which the suite does not read (only PCM and IEEE float)" \
  SnRateConv mulaw.wav out.wav </dev/null
case_of "$in_line
***  alaw.wav: format tag 6 (A-law), which the suite does not read (only PCM and IEEE float)" \
  SnRateConv alaw.wav out.wav </dev/null
case_of "$in_line
***  in.wav: a WAVE file, not a FLAC file: give it without -i:flac" SnRateConv -i:flac in.wav out.wav </dev/null
case_of "$in_line
***  synth.wav: a WAVE file, not a FLAC file: give it without -i:flac" \
  SnRateConv -i:flac synth.wav out.wav </dev/null
case_of "$in_line
***  rf64.wav: an RF64 file, which the suite does not read" SnRateConv -i:flac rf64.wav out.wav </dev/null
case_of "$in_line
***  avi.wav: a RIFF file of form \"AVI \", not a FLAC file" SnRateConv -i:flac avi.wav out.wav </dev/null
case_of "$in_line
***  firstframe.flac: a FLAC file that ends within its first frame" \
  SnRateConv -i:flac firstframe.flac out.wav </dev/null
case_of "$in_line
***  unfinished.wav: a WAVE file whose RIFF and data sizes are 0, as an unfinished recording leaves them" \
  SnRateConv unfinished.wav out.wav </dev/null
case_of "$in_line
***  shortext.wav: an extensible WAVE format whose extension is cut short: 10 of its 22 bytes" \
  SnRateConv shortext.wav out.wav </dev/null
case_of "$in_line
***  datafirst.wav: a WAVE file whose format chunk comes after its data chunk" \
  SnRateConv datafirst.wav out.wav </dev/null
# A WAVE file is read by the positions of its chunks, which a pipe lacks.
case_of "$in_line
***  /dev/stdin: a WAVE input must be a file that can be read from its start, not a pipe" \
  SnRateConv -i:wav /dev/stdin out.wav < <(cat in.wav)
case_of "$in_line
***  nothing.raw: No such file or directory" SnRateConv -i:raw nothing.raw out.wav </dev/null
case_of "$in_line
***  nothing.txt: No such file or directory" SnRateConv -i:tab nothing.txt out.wav </dev/null
case_of "$out_line
***  nodir/out.wav: No such file or directory" SnRateConv in.wav nodir/out.wav </dev/null
case_of "$out_line
***  folder.wav: Is a directory" SnRateConv in.wav -o:raw folder.wav -overwrite </dev/null
# Several inputs or outputs: which one.
case_of "$in_line
***  input 2, missing.wav: No such file or directory" \
  SnBlend -i:wav in.wav -i:wav missing.wav -o:wav out.wav </dev/null
case_of "$in_line
***  input 3, mulaw.wav: format tag 7 (µ-law), which the suite does not read (only PCM and IEEE float)" \
  SnChain in.wav in.wav mulaw.wav out.wav </dev/null
case_of "$out_line
***  output 2, nodir/b.wav: No such file or directory" \
  SnBranch in.wav -o:wav a.wav -o:wav nodir/b.wav </dev/null
rm -f a.wav

# Pipes.
case_of "$in_line
***  pipe \\\\.\\pipe\\sn_nobody_writes: no program writes to this pipe (start the writer first)" \
  SnRateConv -i:pipe sn_nobody_writes out.wav </dev/null

# Standard input.
case_of "$in_line
***  standard input: it does not start with the line \"#STD.AUD.OPEN:\" of the suite's text stream but with a RIFF header (a WAVE file): name the file itself, or send it with another tool's -stdout" \
  SnRateConv -stdin out.wav <in.wav
case_of "$in_line
***  standard input: it does not start with the line \"#STD.AUD.OPEN:\" of the suite's text stream but with an RF64 header, which the suite does not read" \
  SnRateConv -stdin out.wav <rf64.wav
case_of "$in_line
***  standard input: it does not start with the line \"#STD.AUD.OPEN:\" of the suite's text stream but with a FLAC header: use -i:flac /dev/stdin" \
  SnRateConv -stdin out.wav <in.flac
case_of "$in_line
***  standard input: it does not start with the line \"#STD.AUD.OPEN:\" of the suite's text stream but with \"just some text\"" \
  SnRateConv -stdin out.wav <text.wav
case_of "$in_line
***  standard input: it is empty" SnRateConv -stdin out.wav </dev/null
case_of "$in_line
***  standard input: its opening line holds a format the stream cannot carry: 0 channels (1 to 8191 are carried)" \
  SnRateConv -stdin out.wav <badline.txt
case_of "$in_line
***  -: No such file or directory" SnRateConv -i:flac - out.wav <in.flac

# Devices.
case_of "$in_line
***  device 9: not one of the $count devices (-help lists them)" \
  SnRateConv -i:dev 9 -sr 48000 -c 2 out.wav </dev/null
case_of "$in_line
***  device $sys (system): the device does not offer 44100 Hz (it offers 48000 Hz)" \
  SnRateConv -i:dev "$sys" -sr 44100 -c 2 out.wav </dev/null
case_of "$in_line
***  device $sys (system): the device offers at most 2 input channels, not 8" \
  SnRateConv -i:dev "$sys" -sr 48000 -c 8 out.wav </dev/null
case_of "$out_line
***  device $sys (system): the device does not offer 44100 Hz (it offers 48000 Hz)" \
  SnRateConv in.wav -o:dev "$sys" </dev/null
case_of "***  Cannot open duplex device!
***  device $sys (system): the device does not offer 44100 Hz (it offers 48000 Hz)" \
  SnRateConv -i:dev "$sys" -o:dev "$sys" -sr 44100 -c 2 </dev/null
case_of "***  Cannot open duplex device!
***  device $sys (system): the device does not offer 44100 Hz (it offers 48000 Hz)" \
  SnPassThru in.wav -o:dev "$sys" -i:dev "$sys" -o out.wav </dev/null
case_of "$in_line
***  input 2, device $sys (system): the device offers at most 2 input channels, not 6" \
  SnBundle -i:wav in48.wav -i:dev "$sys" -sr 48000 -c 6 -o:wav out.wav </dev/null
echo "ok open failures"
