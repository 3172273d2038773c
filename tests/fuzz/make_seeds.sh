#!/usr/bin/env bash
# Writes the seed corpora of the fuzz targets: small files made by sox, flac
# and the suite's own programs, plus a few lines of text typed here.
#   tests/fuzz/make_seeds.sh OUT_DIR BIN_DIR
# OUT_DIR gets one folder per target (fuzz_wave/, fuzz_flac/, ...); BIN_DIR
# holds the suite's programs (SnRateConv, SnSynth, SnCoefGen, SnGridText).
set -euo pipefail
out=${1:?output directory}
bin=${2:?program directory}
mkdir -p "$out"
out=$(cd "$out" && pwd)
bin=$(cd "$bin" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"

for t in wave riff wavinfo hdrfix flac std tab pipe settings dft mtx gridtext gainlist freqlist levellist inspect; do
  mkdir -p "$out/fuzz_$t"
done
put() { cp "$2" "$out/fuzz_$1/$(basename "$2")"; }
# text TARGET NAME FORMAT: a seed typed here (printf format, no arguments).
text() { printf "$3" >"$out/fuzz_$1/$2"; }

# WAVE: every depth and layout the suite reads, a few frames each.
sox -V1 -n -r 8000 -c 1 -b 8 -e unsigned u8.wav synth 16s sine 440
sox -V1 -n -r 44100 -c 2 -b 16 s16.wav synth 12s sine 440 sine 550
sox -V1 -n -r 48000 -c 1 -b 24 s24.wav synth 10s sine 1000
sox -V1 -n -r 96000 -c 2 -b 32 s32.wav synth 5s sine 1000
sox -V1 -n -r 48000 -c 2 -b 32 -e floating-point f32.wav synth 5s sine 1000
sox -V1 -n -r 48000 -c 1 -b 64 -e floating-point f64.wav synth 4s sine 1000
sox -V1 -n -r 48000 -c 6 -b 16 ext6.wav synth 3s sine 1000
sox -V1 -n -r 22050 -c 3 -b 24 ext3.wav synth 3s sine 1000
# The suite's own writer: extensible with a mask, float, odd data size.
"$bin/SnSynth" -f 1000 -length smpl 9 -c 2 -sr 48000 -bo 16 sn16.wav >/dev/null
"$bin/SnSynth" -f 1000 -length smpl 5 -c 1 -sr 8000 -bo -32 snf32.wav >/dev/null
"$bin/SnSynth" -f 1000 -length smpl 3 -c 1 -sr 8000 -bo 8 snodd.wav >/dev/null
# A "LIST" chunk before the data and a chunk after it.
python3 - <<'PY'
import struct
d = open("s16.wav", "rb").read()
fmt_end = 12 + 8 + struct.unpack("<I", d[16:20])[0]
info = b"INFO" + b"ICMT" + struct.pack("<I", 5) + b"fuzz\0\0"
extra = b"LIST" + struct.pack("<I", len(info)) + info
tail = b"junk" + struct.pack("<I", 3) + b"abc\0"
body = d[12:fmt_end] + extra + d[fmt_end:] + tail
open("list.wav", "wb").write(b"RIFF" + struct.pack("<I", 4 + len(body)) + b"WAVE" + body)
PY
for f in *.wav; do
  for t in wave riff wavinfo hdrfix; do put $t "$f"; done
done
for f in s16.wav f32.wav ext6.wav; do put inspect "$f"; done

# The viewer's other types: a BMP, and AVI files with video alone and with
# a sound stream, a few tiny frames each.
ffmpeg -v error -f lavfi -i color=c=red:s=4x4 -frames:v 1 small.bmp
ffmpeg -v error -f lavfi -i testsrc=s=8x8:r=5 -t 0.4 -c:v rawvideo -pix_fmt bgr24 video.avi
ffmpeg -v error -f lavfi -i testsrc=s=8x8:r=5 -f lavfi -i sine=f=440:r=8000 -t 0.4 \
  -c:v rawvideo -pix_fmt bgr24 -c:a pcm_s16le av.avi
for f in small.bmp video.avi av.avi; do put inspect "$f"; done

# FLAC: depths, channel counts and small blocks, so one seed holds many frames.
sox -V1 -n -r 44100 -c 1 -b 8 s8.wav synth 40s sine 440
sox -V1 -n -r 48000 -c 8 -b 16 s8ch.wav synth 10s sine 440
flac -s -f --no-padding --blocksize=16 -o s16.flac s16.wav 2>/dev/null
flac -s -f --no-padding --blocksize=16 -o s24.flac s24.wav 2>/dev/null
flac -s -f --no-padding --blocksize=32 -o s8.flac s8.wav 2>/dev/null
flac -s -f --no-padding --blocksize=16 -o ext6.flac ext6.wav 2>/dev/null
flac -s -f --no-padding --blocksize=16 -o s8ch.flac s8ch.wav 2>/dev/null
flac -s -f --no-padding --blocksize=16 --no-md5-sum -o nomd5.flac s16.wav 2>/dev/null
for f in *.flac; do put flac "$f"; done

# Standard-stream and tab text as the suite writes them.
"$bin/SnRateConv" s16.wav -stdout >std16.txt
"$bin/SnRateConv" ext6.wav -stdout >std6.txt
"$bin/SnRateConv" f32.wav -stdout >stdf.txt
"$bin/SnRateConv" s16.wav -o:tab tab16.txt >/dev/null
"$bin/SnRateConv" f32.wav -o:tab tabf.txt >/dev/null
for f in std*.txt; do put std "$f"; done
# The first byte of a tab seed is the channel count less one.
for f in tab16.txt tabf.txt; do { printf '\001'; cat "$f"; } >"$out/fuzz_tab/$f"; done
{ printf '\000'; printf '1.5\n-2e3\n\n0.25\t7\n'; } >"$out/fuzz_tab/hand.txt"

# Named-pipe transfers: the 12-byte header, whole frames of doubles, the
# end mark (or none, as a writer of plain frames sends).
python3 - "$out/fuzz_pipe" <<'PY'
import struct, sys
d = sys.argv[1]
def seed(name, rate, depth, channels, mask, frames, end=b"END!"):
    block = b""
    for i in range(frames):
        block += struct.pack("<%dd" % channels, *[float(i * (c + 1)) for c in range(channels)])
    data = struct.pack("<IhHI", rate, depth, channels, mask)
    data += block + end
    open(f"{d}/{name}", "wb").write(data)
seed("s16", 44100, 16, 2, 3, 4)
seed("f32", 48000, -32, 1, 0, 3)
seed("ext6", 48000, 24, 6, 0x3F, 2)
seed("empty", 8000, 8, 1, 0, 0)
seed("plain", 44100, 16, 2, 0, 3, end=b"")
seed("cut", 44100, 16, 2, 0, 3, end=b"\0" * 15)
PY

# Settings files.
text settings ini1 '[Default]\nSampleRate=48000\nBitDepth=24\nNumberChannels=6\nAudioBuffer=200\nUseLogar=0\n'
text settings ini2 '\xef\xbb\xbf; comment\r\n[default]\r\n samplerate = 96000 \r\nbitdepth=-32\r\n[Recorder]\r\nLastFile=a.wav\r\n'
text settings ini3 '[Default]\nSampleRate=99999999999999999999\nBitDepth=12x\nNumberChannels=-1\n'
# A second mark belongs to the first line, which is then no section.
text settings ini4 '\xef\xbb\xbf\xef\xbb\xbf[Default]\nSampleRate=22050\n'

# Filter and matrix files as the suite writes them.
"$bin/SnCoefGen" -LPF -sr 48000 -fpass 1000 -fstop 2000 -amax 1 -amin 40 -filter lpf.dft >/dev/null
"$bin/SnCoefGen" -BPF -Cheby -sr 48000 -fpass 100 300 -fstop 500 -amax 1 -amin 40 -filter bpf.dft >/dev/null
for f in *.dft; do put dft "$f"; done
text dft hand.dft '2\n0.5\n0.5\n1\n1\n'
printf '2 3\n1 0 0 1 0.5 0.5\n0 0 0 0 0.1 -0.1\n' >m.txt
"$bin/SnGridText" m.txt m.mtx >/dev/null
"$bin/SnGridText" -gen sqdec sqdec.mtx >/dev/null
"$bin/SnGridText" -gen sqenc sqenc.mtx >/dev/null
for f in *.mtx; do put mtx "$f"; done
put gridtext m.txt
text gridtext short.txt '4 2\n1 0.5\n'

# Gain, frequency and level lists.
text gainlist steps.txt '0 1\n0.5 0.5 0.25\n1.5\t0\n'
text gainlist late.txt '2 1 1\n1 0.5\n# comment\n'
text freqlist tones.txt '100 200\n1000\t5000\n'
text freqlist stop.txt '440 880 x 1000\n'
text levellist default '\000-10:2:-50:1'
text levellist expand '\001-20:0.5:-60:1:-80'
