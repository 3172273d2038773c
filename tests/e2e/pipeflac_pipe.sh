#!/usr/bin/env bash
# Two real SnRateConv processes exchange audio through a named pipe: the
# output equals the input sample for sample (16-bit, 24-bit, float, and a
# file many pipe buffers long). A reader without a writer fails at once; a
# second writer on a waiting name is refused without taking the first one's
# reader; a reader that goes away fails the writer; a writer killed while it
# waits for input fails the reader; bad headers and cut frames from a raw
# peer are refused or reported. Raw peers that speak the plain layout (the
# header, then the frames' doubles) read the tools' stream unshifted and
# are read whole by the tools, with or without the end mark.
set -euo pipefail
. "$SN_SOURCE/tests/e2e/support/common.sh"
pids=()
sn_at_exit 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done'
cd "$work"
conv="$SN_BIN/SnRateConv"
tag="sn$$"

# True once a writer listens on the pipe (the name folded to lower case).
uid=$(id -u)
listening() {
  local sockets
  sockets=$(</proc/net/unix)$'\n'
  [[ $sockets == *"@sonitra/pipe/$uid/${1,,}"$'\n'* ]]
}
wait_listening() {
  local i
  for ((i = 0; i < 1000; ++i)); do
    listening "$1" && return 0
    sleep 0.03
  done
  fail "no writer listens on $1"
}

same_samples() { cmp -s <(sox "$1" -t raw -) <(sox "$2" -t raw -); }

# A reader started before its writer fails at once and creates nothing (a
# reader that waited for a writer would be stopped by the timeout: 124).
set +e
timeout 60 "$conv" -i:pipe "$tag-early" early.wav >out.txt 2>err.txt
rc=$?
set -e
[ "$rc" = 1 ] || fail "reader without writer: exit code $rc"
grep -q "Cannot open input!" err.txt || fail "reader without writer: $(cat err.txt)"
[ ! -e early.wav ] || fail "reader without writer created its output"
echo "ok reader first fails at once"

transfer() {
  local label=$1 name=$2 readname=$3 format=$4 effects=$5
  # shellcheck disable=SC2086
  sox -D -q $format -n "in_$label.wav" $effects
  "$conv" "in_$label.wav" -o:pipe "$name" >/dev/null 2>"werr_$label.txt" &
  local writer=$!
  pids+=("$writer")
  wait_listening "$name"
  "$conv" -i:pipe "$readname" "out_$label.wav" >/dev/null 2>"rerr_$label.txt" ||
    fail "$label: reader failed: $(cat "rerr_$label.txt")"
  wait "$writer" || fail "$label: writer failed: $(cat "werr_$label.txt")"
  same_samples "in_$label.wav" "out_$label.wav" || fail "$label: samples differ"
  [ "$(soxi -b "out_$label.wav") $(soxi -e "out_$label.wav")" = "$(soxi -b "in_$label.wav") $(soxi -e "in_$label.wav")" ] || fail "$label: depth changed"
  [ "$(soxi -r "out_$label.wav")" = "$(soxi -r "in_$label.wav")" ] || fail "$label: rate changed"
  echo "ok $label: $(soxi -s "out_$label.wav") frames"
}

# The reader may spell the name in other case or with the full prefix.
transfer s16 "$tag-A" "\\\\.\\pipe\\$tag-a" "-r 44100 -c 2 -b 16" "synth 2 sine 440 sine 660 vol 0.7"
transfer s24 "$tag-b" "$tag-B" "-r 48000 -c 3 -b 24" "synth 2 whitenoise vol 0.9"
transfer f32 "$tag-c" "$tag-c" "-r 96000 -c 1 -e floating-point -b 32" "synth 1 sine 1000 vol 0.9"
# About 21 MiB through the pipe: many 1 MiB blocks and a rest.
transfer big "$tag-d" "$tag-d" "-r 44100 -c 2 -b 24" "synth 31.3 whitenoise vol 0.9"

# A name that points at another machine is refused.
sox -D -q -n -r 8000 -c 1 -b 16 small.wav synth 0.1 sine 100
if "$conv" small.wav -o:pipe '\\host\pipe\x' >/dev/null 2>err.txt; then fail "remote pipe accepted"; fi
grep -q "Cannot open output!" err.txt || fail "remote pipe: $(cat err.txt)"
echo "ok remote pipe names are refused"

# A second writer on a waiting name is told the name is taken; the first
# writer still gets its reader and all its data.
"$conv" in_s16.wav -o:pipe "$tag-e" >/dev/null 2>werr_e.txt &
first=$!
pids+=("$first")
wait_listening "$tag-e"
if "$conv" small.wav -o:pipe "$tag-e" >/dev/null 2>err.txt; then fail "second writer accepted"; fi
[ "$(cat err.txt)" = "***  Output file already exists!
***  pipe \\\\.\\pipe\\$tag-e: another program already writes to this pipe" ] ||
  fail "second writer: $(cat err.txt)"
if "$conv" small.wav -o:pipe "$tag-e" -overwrite >/dev/null 2>err.txt; then fail "second writer with -overwrite succeeded"; fi
grep -q "Cannot open output!" err.txt || fail "second writer with -overwrite: $(cat err.txt)"
"$conv" -i:pipe "$tag-e" out_e.wav >/dev/null 2>rerr_e.txt || fail "reader after probe: $(cat rerr_e.txt)"
wait "$first" || fail "first writer failed: $(cat werr_e.txt)"
same_samples in_s16.wav out_e.wav || fail "the probed writer's data differ"
echo "ok a waiting writer keeps its reader"

# Raw peers on the pipe's socket address.
cat >peer.py <<'EOF'
import os, socket, struct, sys

def address(name):
    return "\0sonitra/pipe/%d/%s" % (os.getuid(), name.lower())

def serve(name, data):
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.bind(address(name))
    s.listen(1)
    c, _ = s.accept()
    s.close()
    c.sendall(data)
    c.close()

def vanish(name):
    c = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    c.connect(address(name))
    got = b""
    while len(got) < 12:
        part = c.recv(12 - len(got))
        if not part:
            break
        got += part
    c.close()
    sys.exit(0 if len(got) == 12 else 1)

def header(rate, depth, channels, mask=0):
    return struct.pack("<IhHI", rate, depth, channels, mask)

# A reader of the plain layout: the header, then whole frames of doubles; a
# part-frame at the end is dropped. The frames must be the 16-bit samples of
# the raw file, and the part-frame the end mark.
def plainread(name, raw):
    c = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    c.connect(address(name))
    got = bytearray()
    while True:
        part = c.recv(1 << 16)
        if not part:
            break
        got += part
    c.close()
    channels = struct.unpack_from("<H", got, 6)[0]
    body = got[12:]
    frame = 8 * channels
    whole = len(body) // frame * frame
    values = struct.unpack("<%dd" % (whole // 8), body[:whole])
    data = open(raw, "rb").read()
    samples = struct.unpack("<%dh" % (len(data) // 2), data)
    if list(values) != [float(v) for v in samples]:
        sys.exit("plain reader: %d values differ from %d samples" % (len(values), len(samples)))
    if bytes(body[whole:]) != b"END!":
        sys.exit("plain reader: the stream ends with %r" % bytes(body[whole:]))

if sys.argv[1] == "vanish":
    vanish(sys.argv[2])
elif sys.argv[1] == "plainread":
    plainread(sys.argv[2], sys.argv[3])
else:
    cases = {
        "empty": b"",
        "short5": header(44100, 16, 2)[:5],
        "short11": header(44100, 16, 2)[:11],
        "rate0": header(0, 16, 2),
        "chan0": header(44100, 16, 0),
        "chan8192": header(44100, 16, 8192),
        "depth0": header(44100, 0, 2),
        "depth33": header(44100, 33, 2),
        "depth-16": header(44100, -16, 2),
        "depth-65": header(44100, -65, 2),
        # One frame and a half.
        "cutframe": header(8000, 16, 2) + struct.pack("<dd", 100.0, -200.0) + b"\0" * 9,
        # Writers of the plain layout: frames and the end of the connection,
        # with no end mark, from a first sample with zero low bytes.
        "plain0": header(8000, -64, 1) + struct.pack("<3d", 0.0, 0.25, -0.75),
        "plain05": header(8000, -64, 1) + struct.pack("<3d", 0.5, 0.25, -0.75),
        "plain1": header(8000, -64, 1) + struct.pack("<3d", 1.0, 0.25, -0.75),
    }
    # One peer after the other, each on the prefix and its case's name.
    for kind in sys.argv[3:]:
        serve(sys.argv[2] + kind, cases[kind])
EOF

# The writer's reader takes the header and goes away: the writer ends with a
# write error instead of reporting success.
"$conv" in_big.wav -o:pipe "$tag-f" >/dev/null 2>werr_f.txt &
writer=$!
pids+=("$writer")
wait_listening "$tag-f"
python3 peer.py vanish "$tag-f" || fail "vanishing reader got no header"
if wait "$writer"; then fail "writer whose reader vanished exited 0"; fi
grep -q "File write error!" werr_f.txt || fail "vanished reader: $(cat werr_f.txt)"
echo "ok a vanished reader fails the writer"

kinds=(empty short5 short11 rate0 chan0 chan8192 depth0 depth33 depth-16 depth-65)
python3 peer.py serve "$tag-h" "${kinds[@]}" cutframe plain0 plain05 plain1 &
peer=$!
pids+=("$peer")
for kind in "${kinds[@]}"; do
  wait_listening "$tag-h$kind"
  if "$conv" -i:pipe "$tag-h$kind" "h_$kind.wav" >/dev/null 2>err.txt; then fail "header $kind accepted"; fi
  grep -q "Cannot open input!" err.txt || fail "header $kind: $(cat err.txt)"
  [ ! -e "h_$kind.wav" ] || fail "header $kind: output created"
done
echo "ok bad headers are refused"

wait_listening "$tag-hcutframe"
if "$conv" -i:pipe "$tag-hcutframe" cut.wav >/dev/null 2>err.txt; then fail "cut frame reported success"; fi
grep -q "File read error!" err.txt || fail "cut frame: $(cat err.txt)"
[ "$(soxi -s cut.wav)" = 1 ] || fail "cut frame: the whole frame before the cut is lost"
[ "$(sox cut.wav -t raw - | od -An -td2 | xargs)" = "100 -200" ] || fail "cut frame: wrong values"
echo "ok a frame cut in two keeps the frames before it and fails the run"

for first in 0 0.5 1; do
  kind=plain${first/./}
  wait_listening "$tag-h$kind"
  "$conv" -i:pipe "$tag-h$kind" "$kind.wav" >/dev/null 2>err.txt || fail "plain writer from $first: $(cat err.txt)"
  [ ! -s err.txt ] || fail "plain writer from $first: $(cat err.txt)"
  values=$(sox "$kind.wav" -t f64 - | od -An -tf8 -w8 | xargs)
  # A full-scale 1.0 comes back as 1 - 2^-31 from the float WAVE.
  awk -v want="$first 0.25 -0.75" -v got="$values" 'BEGIN {
    n = split(want, w); if (split(got, g) != n) exit 1
    for (i = 1; i <= n; ++i) if (g[i] - w[i] > 1e-9 || w[i] - g[i] > 1e-9) exit 1 }' ||
    fail "plain writer from $first: values $values"
done
wait "$peer" || fail "raw peer failed"
echo "ok a writer of plain frames with no end mark is read whole"

# A reader of the plain layout gets the tool's frames unshifted and only the
# end mark after them.
"$conv" in_s16.wav -o:pipe "$tag-p" >/dev/null 2>werr_p.txt &
writer=$!
pids+=("$writer")
wait_listening "$tag-p"
sox in_s16.wav -t raw in_s16.raw
python3 peer.py plainread "$tag-p" in_s16.raw || fail "plain reader"
wait "$writer" || fail "writer to a plain reader: $(cat werr_p.txt)"
echo "ok a reader of plain frames reads the tool's stream unshifted"

# A writer killed while it waits for input: its input is a FIFO that
# delivers exactly four blocks' worth of frames and then stalls. The writer
# holds back the last byte of what it sent, so the reader keeps the frames
# before that last one and reports the cut instead of a clean end.
sox -D -q -n -r 48000 -c 2 -b 16 -t raw part.raw synth 262144s whitenoise vol 0.5
mkfifo slow.raw
( cat part.raw; : >fed; exec sleep 60 ) >slow.raw 2>/dev/null &
pids+=($!)
"$conv" -i:raw slow.raw -sr 48000 -bi 16 -c 2 -o:pipe "$tag-k" >/dev/null 2>werr_k.txt &
writer=$!
pids+=("$writer")
wait_listening "$tag-k"
"$conv" -i:pipe "$tag-k" k.wav >/dev/null 2>rerr_k.txt &
reader=$!
pids+=("$reader")
# The writer has sent all it has once the feed is given and the writer waits
# in a read (system call 0) for more.
for _ in $(seq 600); do
  [ -e fed ] && [ "$(cut -d' ' -f1 "/proc/$writer/syscall" 2>/dev/null)" = 0 ] && break
  sleep 0.05
done
[ -e fed ] || fail "the writer did not take its feed"
sleep 0.3
set +e
{ kill -KILL "$writer"; wait "$writer"; } 2>/dev/null
wait "$reader"; rc=$?
set -e
[ "$rc" = 1 ] || fail "writer killed while waiting: reader exit $rc"
grep -qx '\*\*\*  File read error!' rerr_k.txt || fail "writer killed: $(cat rerr_k.txt)"
[ "$(soxi -s k.wav)" = 262143 ] || fail "writer killed: $(soxi -s k.wav) frames kept"
cmp -s <(head -c $((262143 * 4)) part.raw) <(sox k.wav -t raw -) || fail "writer killed: samples differ"
echo "ok a writer killed while waiting fails the reader and the whole frames are kept"
