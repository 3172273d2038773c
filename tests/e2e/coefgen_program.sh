#!/usr/bin/env bash
# SnCoefGen as a user meets it: usage, exit codes, messages, the listing,
# the default rate from the settings file and the .dft file it writes.
set -euo pipefail
bin=${SN_BIN:?}/SnCoefGen
. "$SN_SOURCE/tests/e2e/support/common.sh"
export HOME=$work/home
mkdir -p "$HOME"
cd "$work"

# run EXPECTED_CODE ARGS...: output in out.txt and err.txt
run() {
  local want=$1; shift
  local code=0
  "$bin" "$@" >out.txt 2>err.txt || code=$?
  [ "$code" = "$want" ] || { cat out.txt err.txt >&2; fail "exit $code, wanted $want: $*"; }
}

# Without arguments: banner and usage, exit 1.
run 1
cat >want.txt <<'TXT'
SnCoefGen version 2.1 (build: Mar 29 2016) - digital filter designer


SnCoefGen -type [parameters] [-filter file.dft]

Types and parameters:

Low-pass/High-pass filter:
 -LPF|HPF          type (low-pass/high-pass)
 -sr sample_rate   sample rate

 -Butter           Butterworth (flat) approximation
 -Cheby            Chebychev (I) approximation

 -fpass f          passband cut-off frequency
 -fstop f          stopband cut-off frequency
 -amax dB-value    maximum passband ripples in dB
 -amin dB-value    minimum stopband attenuation in dB

Band-pass/Band-stop filter:
 -BPF|BSF          type (band-pass/band-stop)
 -sr sample_rate   sample rate

 -Butter           Butterworth (flat) approximation
 -Cheby            Chebychev (I) approximation

 -fpass f1 f2      passband cut-off frequencies
 -fstop f1 f2      stopband cut-off frequencies
 -amax dB-value    maximum passband ripples in dB
 -amin dB-value    minimum stopband attenuation in dB

Bell filter:
 -BELL             type
 -sr sample_rate   sample rate
 -band f:g[:Q]     list of frequency:gain in dB:Q-factor (optional)

Notch filter:
 -Notch            type
 -sr sample_rate   sample rate
 -f  frequency     notch frequency
 -Q  value         Q-factor


 -filter file.dft  output digital filter coefficient file

TXT
cmp want.txt out.txt || { diff want.txt out.txt >&2; fail "usage text"; }
[ ! -s err.txt ] || fail "usage wrote to standard error"

# Unknown type, unknown parameter: message on standard error only.
run 1 -h
[ "$(cat err.txt)" = "Filter type is not specified!" ] || fail "unknown type message"
[ ! -s out.txt ] || fail "unknown type printed a listing"
run 1 -notch -f 1000 -bogus -filter never.dft
[ "$(cat err.txt)" = "Unknown parameter: -bogus" ] || fail "unknown parameter message"
[ ! -s out.txt ] && [ ! -e never.dft ] || fail "unknown parameter designed"

# A check failure and a degenerate design.
run 1 -lpf -fpass 1000 -amax 1 -amin 40
[ "$(cat err.txt)" = "*** -fstop cut-off frequency not specified!" ] || fail "check message"
run 1 -lpf -fpass 1000 -fstop 1000 -amax 1 -amin 40
[ "$(cat err.txt)" = "*** -fpass and -fstop frequencies must differ!" ] || fail "equal edges"
[ ! -s out.txt ] || fail "degenerate design printed a listing"

# The notch listing: description, one section of 3 + 3 coefficients, the
# closing dashed line; the keyword in any case; "-filter" last writes nothing.
run 0 -NOTCH -sr 48000 -f 1000
cp out.txt upper.txt
run 0 -notch -sr 48000 -f 1000 -filter
cmp upper.txt out.txt || fail "lower-case keyword"
ls ./*.dft >/dev/null 2>&1 && fail "-filter without a name wrote a file"
dashes=';-----------------------------------------------------------'
head -6 out.txt >head.txt
printf '\n;Notch filter\n;sample rate =     48000 Hz\n;f-notch     =      1000 Hz\n;Q           =       100\n\n' >want.txt
cmp want.txt head.txt || { diff want.txt head.txt >&2; fail "notch description"; }
sed -n 7,8p out.txt | tr '\n' '|' | grep -qxF "$dashes|3                             ; number of a-coefficient|" || fail "a count line"
sed -n 9p out.txt | grep -Eq '^[+-][0-9]\.[0-9]{16}E[+-][0-9]{3}      ; a\[2\]$' || fail "value line"
sed -n 12,13p out.txt | tr '\n' '|' | grep -qxF "$dashes|3                             ; number of b-coefficient|" || fail "b count line"
[ "$(tail -n 3 out.txt | tr '\n' '|')" = "|$dashes||" ] || fail "listing end"
[ "$(wc -l <out.txt)" = 19 ] || fail "listing length"

# The file: the listing's numbers, the layout of a section, LF line ends.
run 0 -Notch -sr 48000 -f 1000 -filter a.dft -filter notch.dft
[ ! -e a.dft ] || fail "only the last -filter counts"
[ "$(head -2 notch.dft | tr '\n' '|')" = "#BINARY.01||" ] || fail "marker"
[ "$(tail -n 1 notch.dft)" = ";End of file" ] || fail "end line"
grep -q $'\r' notch.dft && fail "CR in the file"
diff <(grep -E '; [ab]\[' out.txt) <(grep -E '; [ab]\[' notch.dft) || fail "file and listing differ"
[ "$(grep -c '^#[0-9A-F]\{16\}$' notch.dft)" = 6 ] || fail "bit patterns"

# A file that cannot be written is an error, and no half file is left.
run 1 -notch -f 1000 -filter missing/dir.dft
grep -qF "*** cannot write filter file missing/dir.dft!" err.txt || fail "write failure message"
mkdir adir
run 1 -notch -f 1000 -filter adir
[ -d adir ] && [ -z "$(ls -A adir)" ] || fail "directory target touched"
[ -z "$(ls -A . | grep -v -e '\.txt$' -e '^notch\.dft$' -e '^adir$' -e '^home$')" ] || fail "temporary file left behind"

# Targets that are not plain files: a link keeps being a link and its file
# gets the coefficients; a FIFO is written into and stays a FIFO; a device
# is written in place (a full one is a write error), never replaced.
mkdir targets
(
  cd targets
  cp ../notch.dft real.dft
  ln -s real.dft link.dft
  ln -s new.dft dangling.dft
  run 0 -notch -sr 48000 -f 1000 -filter link.dft
  [ -L link.dft ] && [ -f real.dft ] || fail "link replaced"
  cmp -s real.dft ../notch.dft || fail "linked file not written"
  run 0 -notch -sr 48000 -f 1000 -filter dangling.dft
  [ -L dangling.dft ] && cmp -s new.dft ../notch.dft || fail "dangling link: its target not created"
  mkfifo pipe.dft
  cat pipe.dft >from_pipe.txt &
  reader=$!
  run 0 -notch -sr 48000 -f 1000 -filter pipe.dft
  wait "$reader"
  [ -p pipe.dft ] || fail "FIFO replaced"
  cmp -s from_pipe.txt ../notch.dft || fail "FIFO reader got other text"
  # Private device nodes (as root): the same devices as /dev/full and
  # /dev/null, so a fault here cannot harm the system's own.
  if mknod full c 1 7 2>/dev/null && mknod null c 1 3 && : 2>/dev/null >null; then
    run 1 -notch -sr 48000 -f 1000 -filter full
    grep -qxF "*** cannot write filter file full!" err.txt || fail "full device: message"
    [ -c full ] || fail "full device replaced"
    run 0 -notch -sr 48000 -f 1000 -filter null
    [ -c null ] || fail "null device replaced"
  fi
  [ -z "$(ls -A | grep -v -e '\.dft$' -e '\.txt$' -e '^full$' -e '^null$')" ] || fail "temporary file left: $(ls -A)"
)

# Default rate: 44100 without a settings file, else its "SampleRate".
run 0 -notch -f 1000
grep -qxF ';sample rate =     44100 Hz' out.txt || fail "default rate"
printf '; defaults\r\n[default]\r\nSampleRate = 96000\r\n' >"$HOME/Sonitra.ini"
run 0 -notch -f 1000
grep -qxF ';sample rate =     96000 Hz' out.txt || fail "rate from Sonitra.ini"
run 0 -notch -f 1000 -sr 8000
grep -qxF ';sample rate =      8000 Hz' out.txt || fail "-sr overrides"
printf '[Default]\nSampleRate=-5\n' >"$HOME/Sonitra.ini"
run 1 -notch -f 1000
grep -qF '*** sample rate must be a positive number!' err.txt || fail "negative rate from the settings file"

# A bell design with three bands: three sections in frequency order.
run 0 -bell -sr 48000 -band 1000:6 200:-3:2 -band 5000:2:0.7 -filter bell.dft
[ "$(grep -c '^#BINARY.01$' bell.dft)" = 3 ] || fail "bell sections"
grep -A3 ';bands:' out.txt | tail -n 3 >bands.txt
printf ';           200 Hz  -3 dB (Q=   2)\n;          1000 Hz  +6 dB (Q=   1)\n;          5000 Hz  +2 dB (Q= 0.7)\n' >want.txt
cmp want.txt bands.txt || { diff want.txt bands.txt >&2; fail "bell bands"; }
echo "coefgen program: all checks passed"
