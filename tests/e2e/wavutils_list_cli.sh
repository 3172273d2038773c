#!/usr/bin/env bash
# SnList on the command line: usage, help, patterns, table header, odd files.
set -euo pipefail
. "$SN_SOURCE/tests/e2e/support/common.sh"
cd "$work"
L="$SN_BIN/SnList"

"$L" >usage.txt || fail "no argument: exit code"
cat >want.txt <<'TXT'
SnList version 3.2 (build: Mar 29 2016) - WAVE file info lister

SnList  [-options] file1.wav [file2.wav ...]

options
 -help          display help
 -tab           list in table format
 -noheader      suppress header printing
 -stat          calculate wave statistics
 -film          set up frame rate to 23.976 fps (default)
 -pal           set up frame rate to 25 fps
 -ntsc          set up frame rate to 29.97 fps
 -fps:N         set up frame rate to N fps

TXT
cmp -s usage.txt want.txt || { diff usage.txt want.txt; fail "usage text"; }

mkdir d
sox -V1 -n -r 44100 -c 2 -b 16 d/b.wav synth 1 sine 440
sox -V1 -n -r 8000 -c 1 -b 8 d/a.wav synth 2 sine 440
sox -V1 -n -r 8000 -c 1 -b 16 d/c.wav synth 0.5 sine 440
mkdir d/dir.wav
echo "not audio" >d/text.wav

# The shell expands nothing here: the pattern is expanded in sorted order,
# directories left out; a file that is not WAVE is named as such.
"$L" "$PWD/d/*.wav" >out.txt
[ "$(grep -c '^File name' out.txt)" = 4 ] || fail "four blocks"
[ "$(grep '^File name' out.txt | awk '{print $3}' | tr '\n' ' ')" = "a.wav b.wav c.wav text.wav " ] || fail "order"
[ "$(grep -c '^$' out.txt)" = 4 ] || fail "an empty line after each block"
grep -A1 '^File name  *text.wav$' out.txt | grep -qx 'Format type              not wav-file' || fail "not wav-file"
grep -qx 'SMPTE 23.976 fps         00:00:02:00' out.txt || fail "default frame rate"

# Absolute paths are files, not options; the shell's own expansion works too.
"$L" -pal "$PWD"/d/b.wav d/c.wav missing.wav >out.txt
[ "$(grep -c '^File name' out.txt)" = 2 ] || fail "a missing file prints nothing"
grep -qx 'SMPTE 25 fps             00:00:01:00' out.txt || fail "-pal"

"$L" -H d/a.wav >out.txt
head -2 out.txt | grep -qx "SnList displays technical information about wav-file." || fail "help line"
grep -qx 'File name                a.wav' out.txt || fail "help then listing"

"$L" -tab 'd/[ab].wav' d/c.wav >out.txt
[ "$(wc -l <out.txt)" = 4 ] || fail "one header line and three rows"
[ "$(grep -c '^File name' out.txt)" = 1 ] || fail "one header"
"$L" -tab -noheader d/*.wav >out.txt
[ "$(wc -l <out.txt)" = 4 ] && ! grep -q '^File name' out.txt || fail "-noheader"

# A header with zeros where divisors belong: listed as far as it goes.
python3 - <<'PY'
import struct
fmt = struct.pack("<HHIIHH", 1, 0, 0, 0, 0, 16)
body = b"WAVE" + b"fmt " + struct.pack("<I", 16) + fmt + b"data" + struct.pack("<I", 4) + b"\1\2\3\4"
open("d/zero.wav", "wb").write(b"RIFF" + struct.pack("<I", len(body)) + body)
PY
"$L" -stat d/zero.wav d/a.wav >out.txt || fail "zero header: exit code"
grep -qx 'Channels                 0' out.txt || fail "zero header listed"
! grep -q 'Number of samples.*inf\|nan' out.txt || fail "no division by zero"
grep -qx 'File name                a.wav' out.txt || fail "goes on after the zero header"

if [ -c /dev/full ]; then
  set +e; "$L" d/a.wav >/dev/full 2>err.txt; code=$?; set -e
  [ "$code" = 1 ] && grep -qx '\*\*\*  File write error!' err.txt || fail "lost listing must not end with 0"
fi
echo OK
