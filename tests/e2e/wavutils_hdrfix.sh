#!/usr/bin/env bash
# SnHdrFix on sox files: standard 44-byte header, data unchanged, sox still
# reads it; refusals and failures leave the source byte for byte as it was.
set -euo pipefail
. "$SN_SOURCE/tests/e2e/support/common.sh"
cd "$work"
H="$SN_BIN/SnHdrFix"
banner="SnHdrFix version 2.1 (build: Mar 29 2016) - WAVE file header standardizer"

# A sox PCM file given an 18-byte "fmt " and a LIST chunk.
decorate() {
  python3 - "$1" <<'PY'
import struct, sys
path = sys.argv[1]
d = open(path, "rb").read()
assert d[12:16] == b"fmt " and struct.unpack("<I", d[16:20])[0] == 16
pos = d.index(b"data", 12)
info = b"INFO" + b"ICMT" + struct.pack("<I", 5) + b"hello" + b"\0"
body = (b"WAVE" + b"fmt " + struct.pack("<I", 18) + d[20:36] + b"\0\0"
        + b"LIST" + struct.pack("<I", len(info)) + info + d[pos:])
open(path, "wb").write(b"RIFF" + struct.pack("<I", len(body)) + body)
PY
}
# Prints the data bytes of a WAVE file.
data_of() {
  python3 - "$1" <<'PY'
import struct, sys
d = open(sys.argv[1], "rb").read()
pos = d.index(b"data", 12)
n = struct.unpack("<I", d[pos + 4:pos + 8])[0]
sys.stdout.buffer.write(d[pos + 8:pos + 8 + n])
PY
}
no_temporaries() {
  ! ls | grep -q '\.[0-9][0-9][0-9]\.wav$' || fail "temporary file left: $(ls)"
}

# --- the standard case ------------------------------------------------------
sox -V1 -R -n -r 44100 -c 2 -b 16 song.wav synth 0.7 sine 440 sine 660
decorate song.wav
chmod 640 song.wav
cp -p song.wav orig.wav
data_of orig.wav >orig.data
sox orig.wav -t raw orig.raw
"$H" song.wav >out.txt
printf '%s\n\nsong.wav\n' "$banner" | cmp -s - out.txt || { cat out.txt; fail "output lines"; }
python3 - <<'PY' || fail "standard header"
import struct
d = open("song.wav", "rb").read()
o = open("orig.wav", "rb").read()
assert d[0:4] == b"RIFF" and struct.unpack("<I", d[4:8])[0] == len(d) - 8
assert d[8:16] == b"WAVEfmt " and struct.unpack("<I", d[16:20])[0] == 16
assert d[20:36] == o[20:36], "format fields copied"
assert d[36:40] == b"data" and struct.unpack("<I", d[40:44])[0] == len(d) - 44
PY
data_of song.wav | cmp -s - orig.data || fail "data bytes changed"
sox song.wav -t raw new.raw && cmp -s orig.raw new.raw || fail "sox reads other samples"
[ "$(stat -c %a song.wav)" = 640 ] || fail "permission bits $(stat -c %a song.wav)"
no_temporaries

# Odd data size keeps its pad byte; 8-bit mono.
sox -V1 -R -r 8000 -n -r 8000 -c 1 -b 8 odd.wav synth 3s sine 100
cp odd.wav odd0.wav
"$H" odd.wav >/dev/null
[ "$(stat -c %s odd.wav)" = 48 ] || fail "odd data: size $(stat -c %s odd.wav)"
cmp -s <(sox odd.wav -t raw -) <(sox odd0.wav -t raw -) || fail "odd data samples"

# --- refusals: the source stays byte for byte ------------------------------
sox -V1 -n -r 8000 -c 1 -b 32 -e floating-point float.wav synth 0.1 sine 100
sox -V1 -n -r 8000 -c 1 -b 24 ext.wav synth 0.1 sine 100
printf 'just text, no RIFF here' >text.wav
python3 - <<'PY'
import struct
fmt = struct.pack("<HHIIHH", 1, 1, 8000, 16000, 2, 16)
def wave(chunks):
    body = b"WAVE" + b"".join(chunks)
    return b"RIFF" + struct.pack("<I", len(body)) + body
open("nodata.wav", "wb").write(wave([b"fmt " + struct.pack("<I", 16) + fmt]))
open("short.wav", "wb").write(wave([b"fmt " + struct.pack("<I", 16) + fmt, b"data" + struct.pack("<I", 1000) + b"\0" * 10]))
PY
sox -V1 -n -r 8000 -c 1 -b 16 ro.wav synth 0.1 sine 100
decorate ro.wav
chmod 444 ro.wav
for f in float ext text nodata short ro; do cp -p $f.wav $f.keep; done
"$H" float.wav ext.wav text.wav nodata.wav short.wav ro.wav >out.txt
cat >want.txt <<TXT
$banner

float.wav
***  Unsupported WAVE format!
ext.wav
***  Unsupported WAVE format!
text.wav
***  Incorrect file type!
nodata.wav
***  File read error!
short.wav
***  Incorrect WAVE file length.
ro.wav
***  File write error!
TXT
cmp -s out.txt want.txt || { diff out.txt want.txt; fail "refusal messages"; }
for f in float ext text nodata short ro; do cmp -s $f.wav $f.keep || fail "$f.wav changed"; done
no_temporaries

# --- failures while writing: the source stays --------------------------------
sox -V1 -R -n -r 48000 -c 2 -b 16 big.wav synth 3 whitenoise
decorate big.wav
cp big.wav big.keep
# A file-size limit makes the temporary file's writes fail (EFBIG); the
# program ignores SIGXFSZ itself, which would otherwise kill it.
(ulimit -f 256; "$H" big.wav) >out.txt
grep -qx '\*\*\*  File write error!' out.txt || { cat out.txt; fail "size limit: message"; }
cmp -s big.wav big.keep || fail "size limit: source changed"
no_temporaries

# A full file system (a private tmpfs), where the system allows one.
if unshare -rm true 2>/dev/null; then
  mkdir small
  cp big.keep small/big.wav
  SN_H="$H" unshare -rm sh -c 'mount -t tmpfs -o size=1100k none small && cp big.keep small/big.wav &&
    "$SN_H" small/big.wav >out.txt; cmp -s small/big.wav big.keep && echo same >same.txt;
    ls small >left.txt'
  grep -qx '\*\*\*  File write error!' out.txt || { cat out.txt; fail "full disk: message"; }
  [ -e same.txt ] || fail "full disk: source changed"
  [ "$(cat left.txt)" = big.wav ] || fail "full disk: left $(cat left.txt)"
fi

# A read-only directory (only meaningful where permissions bind us).
mkdir rodir
cp big.keep rodir/big.wav
chmod 555 rodir
if ! touch rodir/probe 2>/dev/null; then
  "$H" rodir/big.wav >out.txt
  grep -qx '\*\*\*  Cannot create file!' out.txt || { cat out.txt; fail "read-only directory: message"; }
  cmp -s rodir/big.wav big.keep || fail "read-only directory: source changed"
else
  rm -f rodir/probe
fi
chmod 755 rodir

# --- names ------------------------------------------------------------------
# Patterns are expanded here when the shell did not; "/" starts a path.
mkdir p
for n in c a b; do sox -V1 -n -r 8000 -c 1 -b 16 p/$n.wav synth 0.05 sine 100; done
mkdir p/d.wav
"$H" "$PWD/p/*.wav" >out.txt
printf '%s\n\na.wav\nb.wav\nc.wav\n' "$banner" | cmp -s - out.txt || { cat out.txt; fail "pattern order"; }
"$H" "$PWD/p/none*.wav" -x >out.txt
printf '%s\n\n' "$banner" | cmp -s - out.txt || fail "no match: banner only"
"$H" >out.txt
printf '%s\n\nSnHdrFix  file(s).wav\n\n' "$banner" | cmp -s - out.txt || fail "usage"

# A link: the file it names is standardized, the link stays a link.
sox -V1 -n -r 8000 -c 1 -b 16 target.wav synth 0.05 sine 100
decorate target.wav
ln -s target.wav link.wav
"$H" link.wav >/dev/null
[ -L link.wav ] || fail "link replaced"
[ "$(stat -c %s target.wav)" = $((44 + 800)) ] || fail "target not standardized"
echo OK
