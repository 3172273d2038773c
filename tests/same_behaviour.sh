#!/usr/bin/env bash
# Checks that two builds of the suite behave the same: run before and after
# a change that must not alter what any program does, with the earlier
# build's bin directory kept aside.
#   tests/same_behaviour.sh OLD_BIN NEW_BIN [CASE_REGEX]
# Every case runs once with each build, in a directory of its own that holds
# copies of the same inputs, and everything it leaves is compared byte for
# byte: standard output, standard error, exit code and every file it wrote.
# The cases cover the usage of all 30 console programs, every tool on files,
# every stream kind (WAVE, raw, text, FLAC, named pipe, standard streams,
# null), refusals, Ctrl+C in the middle of a stream, and, when jackd is
# there, devices on a private JACK server (dummy driver). A difference is
# printed as a unified diff of the first file that differs; the script ends
# with the count of cases and differences, and fails on any difference.
# SN_KEEP=1 keeps the work directory for a closer look.
set -uo pipefail
[ $# -ge 2 ] || { sed -n '2,15p' "$0" >&2; exit 2; }
old=$(realpath "$1")
new=$(realpath "$2")
only=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
for b in "$old" "$new"; do
  [ -x "$b/SnRateConv" ] || { echo "no programs in $b" >&2; exit 2; }
done
command -v sox >/dev/null || { echo "sox is needed" >&2; exit 2; }

work=$(mktemp -d)
server_pid=
cleanup() {
  [ -z "$server_pid" ] || kill "$server_pid" 2>/dev/null
  [ "${SN_KEEP:-0}" = 1 ] && echo "kept $work" || rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
mkdir in old new
export HOME="$work/home"
mkdir "$HOME"
export LC_ALL=C

cases=0
diffs=0
failed=()

# --- Inputs, made once with sox (and the old build's own tools) ------------
(
  cd in
  sox -D -R -n -r 44100 -b 16 -c 2 st16.wav synth 1.5 sine 440 sine 1000 vol 0.5
  sox -D -R -n -r 44100 -b 24 -c 2 st24.wav synth 1.2 sine 300 pinknoise vol 0.4
  sox -D -R -n -r 48000 -b 16 -c 1 mono.wav synth 1 sine 500 vol 0.3
  sox -D -R -n -r 48000 -b 16 -c 1 mono2.wav synth 1.3 sine 700 vol 0.3
  sox -D -R -n -r 44100 -b 16 -c 6 six.wav synth 0.6 sine 200 sine 300 sine 400 sine 500 sine 600 sine 700 vol 0.3
  sox -D -R -n -r 44100 -e float -b 32 -c 2 f32.wav synth 0.8 sine 440 whitenoise vol 0.7
  sox -D -R -n -r 44100 -b 8 -c 1 u8.wav synth 0.5 sine 250 vol 0.6
  sox -D -R -n -r 44100 -b 16 -c 2 speech.wav synth 2 sine 300 sine 310 vol 0.05 \
    pad 0.3 0.3
  sox -D -R -n -r 44100 -b 16 -c 2 loud.wav synth 1 sine 1000 vol 0.99
  sox -D -R -n -r 48000 -b 16 -c 2 st48.wav synth 1 sine 880 sine 660 vol 0.5
  sox st16.wav -t raw st16.raw
  flac -s -f -o st24.flac st24.wav 2>/dev/null
  "$old/SnRateConv" st16.wav -o:tab st16.tab >/dev/null 2>&1
  "$old/SnRateConv" st16.wav -stdout 2>/dev/null >st16.txt
  "$old/SnRateConv" st16.wav -stdout 2>/dev/null | head -n 1001 >part.txt
  "$old/SnRateConv" st16.wav -stdout 2>/dev/null | head -n 20000 >cut.txt
  head -c 100000 st24.flac >cut.flac
  head -c 30000 st16.wav >cut.wav
  printf 'not a wave file\n' >text.wav
  printf '0 1.0\n0.5 0.25\n1.0 1.0\n' >fade.txt
  printf '2 2\n0.5 0.5\n0.5 -0.5\n' >ms.txt
  printf '300\n500 0.5\n' >freqs.txt
  "$old/SnGridText" ms.txt ms.mtx >/dev/null 2>&1
  "$old/SnGridText" -gen sqdec sqdec.mtx >/dev/null 2>&1
  "$old/SnCoefGen" -lpf -sr 44100 -fpass 1000 -fstop 2000 -amax 1 -amin 40 -filter lp.dft >/dev/null 2>&1
  "$old/SnCoefGen" -notch -sr 44100 -f 50 -Q 10 -filter hum.dft >/dev/null 2>&1
  "$old/SnCoefGen" -bell -sr 44100 -band 1000:6:2 -filter bell.dft >/dev/null 2>&1
  sox -D -R -n -r 44100 -b 16 -c 1 gain.wav synth 1.5 sine 2 vol 0.5
)

# --- Running a case ---------------------------------------------------------
# One side of a case: the command runs under bash with the build's programs
# first on PATH, in old/NAME or new/NAME; stdout, stderr and the exit code
# stay there as files.
side() {  # side BIN DIR COMMAND
  local bin=$1 dir=$2 cmd=$3
  mkdir -p "$dir"
  cp -a in/. "$dir/"
  (
    cd "$dir"
    PATH="$bin:$PATH" timeout -k 5 120 bash -c "$cmd" >_stdout 2>_stderr </dev/null
    echo $? >_rc
  )
}

# Compares what the two sides left; prints the first difference. Links are
# compared as links: a case may leave one that points nowhere.
compare() {  # compare NAME
  local name=$1 f
  cases=$((cases + 1))
  if diff -rq --no-dereference "old/$name" "new/$name" >_diff 2>&1; then
    rm -rf "old/$name" "new/$name"
    return
  fi
  diffs=$((diffs + 1))
  failed+=("$name")
  echo "DIFF $name"
  sed 's/^/    /' _diff | head -5
  f=$(awk '/^Files /{print $2; exit}' _diff)
  if [ -n "$f" ]; then
    f=${f#old/}
    if grep -qI . "old/$f" 2>/dev/null; then
      diff -u "old/$f" "new/$f" | head -20 | sed 's/^/    /'
    else
      cmp "old/$f" "new/$f" | head -2 | sed 's/^/    /'
    fi
  fi
}

want() { [ -z "$only" ] || [[ $1 =~ $only ]]; }

# t NAME COMMAND: one case.
t() {
  want "$1" || return 0
  side "$old" "old/$1" "$2"
  side "$new" "new/$1" "$2"
  compare "$1"
}

# Ctrl+C in the middle of a stream: the command reads "$feed" as its
# standard input, which gives a fixed part of a stream and then waits; once
# the tool has taken it (its output has stood still for a second), SIGINT.
# What it wrote by then, its messages and its exit code are compared.
break_side() {  # break_side BIN DIR FEED COMMAND
  local bin=$1 dir=$2 feed=$3 cmd=$4 pid size last _
  mkdir -p "$dir"
  cp -a in/. "$dir/"
  (
    cd "$dir"
    mkfifo _feed
    (cat "$feed"; exec sleep 30) >_feed 2>/dev/null &
    local writer=$!
    PATH="$bin:$PATH" bash -c "exec $cmd" <_feed >_stdout 2>_stderr &
    pid=$!
    last=-1
    for _ in $(seq 1 100); do
      sleep 0.3
      size=$(du -bs --exclude=_feed . 2>/dev/null | cut -f1)
      [ "$size" = "$last" ] && break
      last=$size
    done
    sleep 0.5
    kill -INT "$pid" 2>/dev/null
    wait "$pid"
    echo $? >_rc
    kill "$writer" 2>/dev/null
    wait "$writer" 2>/dev/null
    rm -f _feed
  )
}

tb() {  # tb NAME FEED COMMAND
  want "$1" || return 0
  break_side "$old" "old/$1" "$2" "$3"
  break_side "$new" "new/$1" "$2" "$3"
  compare "$1"
}

# --- Usage of every console program ----------------------------------------
console="SnAutoGain SnBlend SnBranch SnBundle SnChain SnChanMap SnCompare SnDifEq SnDistrib
  SnDownmix SnExcerpt SnGainMap SnMeasure SnOffsetBal SnOverload SnPassThru SnPeakFit
  SnQuadrature SnRateConv SnShave SnShaveHead SnSincRate SnSquash SnSynth SnUnbundle SnWiden
  SnCoefGen SnGridText SnList SnHdrFix"
for p in $console; do
  t "usage_$p" "$p"
  t "badopt_$p" "$p -nosuchoption x.wav y.wav"
done

# --- Every tool on files ----------------------------------------------------
t rateconv_up 'SnRateConv st16.wav o.wav -sro 48000'
t rateconv_down24 'SnRateConv st24.wav o.wav -sro 32000 -bo 24'
t rateconv_gain 'SnRateConv st16.wav o.wav -a dB -6 -dc 10:-10 -bo F32'
t rateconv_dither 'SnRateConv f32.wav o.wav -bo 16 -dither tri && SnRateConv st24.wav p.wav -bo 8 -dither ath'
t rateconv_exists 'SnRateConv st16.wav st24.wav; SnRateConv st16.wav o.wav; SnRateConv st16.wav o.wav'
t rateconv_itself 'SnRateConv st16.wav ./st16.wav -overwrite'
t downmix 'SnDownmix st16.wav m.wav && SnDownmix six.wav b.wav -co 2 -a 1:0.5'
t widen 'SnWiden st16.wav w.wav -w 1.5 && SnWiden st16.wav l.wav -mono -1 && SnWiden st16.wav s.wav -swap'
t quadrature 'SnQuadrature st16.wav iq.wav -tap 256 && SnQuadrature mono.wav d.wav'
t squash 'SnSquash speech.wav a.wav -compress -10:2:-50:1 && SnSquash speech.wav b.wav -expand -20:2 -reflevel dB -6 && SnSquash speech.wav c.wav'
t autogain 'SnAutoGain speech.wav a.wav -reflevel dB -12 && SnAutoGain speech.wav b.wav -rms 10:100:500'
t offsetbal 'SnOffsetBal speech.wav a.wav -avg 50:300:300 && SnOffsetBal st16.wav b.wav -dc 300:-300'
t gainmap 'SnGainMap speech.wav a.wav -alist fade.txt -linear && SnGainMap speech.wav b.wav -alist fade.txt -stepped && SnGainMap st16.wav c.wav -awave gain.wav'
t peakfit 'SnPeakFit speech.wav; SnPeakFit speech.wav a.wav -a dB -1 && SnPeakFit loud.wav b.wav -a 0.5'
t difeq 'SnDifEq st16.wav a.wav -filter lp.dft hum.dft && SnDifEq st24.wav b.wav -filter bell.dft -bo F64'
t chanmap 'SnChanMap st16.wav a.wav -matrix ms.mtx -delay 0:20 && SnChanMap st16.wav b.wav -matrix sqdec.mtx'
t sincrate 'SnSincRate st16.wav a.wav -sro 48000 && SnSincRate mono.wav b.wav -speed FILM2PAL && SnSincRate st16.wav c.wav -sro 22050 -contype 2'
t sincrate_six 'SnSincRate six.wav a.wav -sro 48000 -contype 1'
t synth 'SnSynth a.wav -f 440 1000 -length 0.5 -c 2 && SnSynth b.wav -sweep 100 10000 -length 1 -a dB -3 && SnSynth d.wav -square 0.3 -f 100 -length 0.2 && SnSynth f.wav -flist freqs.txt -length 0.2 -separator 0.1'
t synth_kinds 'SnSynth -o:raw a.raw -f 440 -length 0.1 && SnSynth -o:tab a.tab -f 440 -length 0.05 -c 1 && SnSynth -f 440 -length 0.1 -stdout >a.txt && SnSynth -triangle -f 50 -length 0.1 -o:wav t.wav -bo F32 && SnSynth -dirac -length 0.01 d.wav'
# Noise is seeded from the clock: only its format and length are compared.
t synth_noise 'for n in pink white brown; do SnSynth $n.wav -$n -length 0.3 -c 1 -bo 24 && SnList -tab $n.wav && rm $n.wav; done'
t measure 'SnMeasure st16.wav && SnMeasure speech.wav -length 1 -repeat 0.5 -prefix sp -output levels.txt && SnMeasure st16.wav -start 0.5 -null'
t overload 'SnOverload loud.wav -clip 3 && SnOverload loud.wav -clip 1 -output clips.txt && SnOverload st16.wav'
t distrib 'SnDistrib st16.wav -output h.txt && SnDistrib st16.wav -lowbyte -output l.txt'
t excerpt 'SnExcerpt st16.wav a.wav -start 0.5 -length 0.5 -lpad 0.25 -rpad smpl 100 && SnExcerpt st16.wav b.wav -start smpl 1000 -length smpl 5000 && SnExcerpt st16.wav c.wav -start 0:00.7'
t shave 'SnShave speech.wav a.wav -lead 100 -trail 10 && SnShave speech.wav b.wav && SnShave speech.wav c.wav -threshold 100'
t shavehead 'SnShaveHead speech.wav a.wav -lead 4800 -threshold 3 && SnShaveHead speech.wav b.wav'
t blend 'SnBlend -i:wav st16.wav -i:wav st24.wav -o:wav a.wav && SnBlend -i:wav st16.wav -i:wav st24.wav -o:wav b.wav -start 0.2 -length 0.5 -a dB -3'
t bundle 'SnBundle -i:wav mono.wav -i:wav mono2.wav -o:wav a.wav -cmask x3 && SnBundle -i:wav st16.wav -i:wav st24.wav -o:wav b.wav'
t chain 'SnChain -i:wav st16.wav -i:flac st24.flac -i:wav st16.wav -o:wav a.wav && SnChain -i:wav mono.wav -i:wav mono2.wav -o:wav b.wav'
t compare 'SnCompare st16.wav st16.wav; SnCompare -i:wav st16.wav -i:wav st24.wav -o:wav d.wav; SnCompare st16.wav st16.wav'
t unbundle 'SnUnbundle six.wav -pair && SnUnbundle six.wav -o:wav front.wav -o:wav rest.wav -co 2:4 && SnUnbundle st16.wav'
t branch 'SnBranch st16.wav -o:wav a.wav -o:wav b.wav -null && SnBranch st24.wav -o:wav k.wav -stdout >s.txt'
t many_refused 'SnBlend -i:wav st16.wav -i:wav st48.wav -o:wav a.wav; SnBundle -i:wav st16.wav -i:wav missing.wav -o:wav b.wav; SnChain -i:wav st16.wav -o:wav st16.wav; SnBlend -i:wav st16.wav -o:wav c.wav'
t streams_refused 'SnChain -i:wav st16.wav -i:raw st16.raw -sr 44100 -c 2 -bi 16 -o:wav a.wav; SnBranch st16.wav -o:wav b.wav -o:raw b.raw; SnUnbundle st16.wav -o:wav c.wav -o:tab c.tab; SnSynth -stdin d.wav; SnBundle -i:wav st16.wav -i:tab st16.tab -o:wav e.wav'
t squash_mode_last 'SnSquash speech.wav a.wav -expand -20:2 -compress && SnSquash speech.wav b.wav -compress'
t multi_cut 'for c in "SnBlend -stdin -i:wav st16.wav -o:wav a.wav" "SnBundle -stdin -i:wav st16.wav -o:wav b.wav" "SnChain -i:flac cut.flac -i:wav st16.wav -o:wav c.wav" "SnCompare -i:flac cut.flac -i:wav st16.wav -o:wav d.wav" "SnBranch -stdin -o:wav e.wav -o:wav f.wav" "SnUnbundle -i:flac cut.flac -o:wav g.wav -o:wav h.wav"; do $c <cut.txt; echo "$? $c"; done'
# Sizes beyond the state limit (an address-space limit keeps a build without
# the check from filling the machine's memory), values that are not finite,
# and outputs over inputs.
t limits_refused 'ulimit -v 4000000; SnSquash st16.wav a.wav -rms 100000000; SnOffsetBal st16.wav b.wav -avg 99999999999; SnRateConv st16.wav c.wav -a 1e400; SnRateConv st16.wav d.wav -a dB 1e400; SnDownmix st16.wav e.wav -dc 1:1e400'
t limits_files 'printf "1\n1e400\n1\n1\n" >inf.dft; SnDifEq st16.wav a.wav -filter inf.dft; printf "1 1\n1e400\n" >inf.txt; SnGridText inf.txt inf.mtx; SnGainMap st16.wav gain.wav -awave gain.wav -overwrite; ln -s x.wav l.wav; SnBranch st16.wav -o:wav x.wav -o:wav l.wav'
t passthru_nodev 'SnPassThru st16.wav o.wav; SnPassThru -i:dev 1 -o:dev 1'

# --- Stream kinds --------------------------------------------------------------
t kind_raw 'SnRateConv st16.wav -o:raw a.raw && SnRateConv -i:raw st16.raw -sr 44100 -c 2 -bi 16 -o b.wav && SnDownmix -i:raw st16.raw -sr 44100 -c 2 -bi 16 -o:raw m.raw'
t kind_tab 'SnRateConv st16.wav -o:tab a.tab && SnRateConv -i:tab st16.tab -sr 44100 -c 2 -bi 16 b.wav && SnWiden -i:tab st16.tab -o:tab w.tab -w 0.5'
t kind_flac 'SnRateConv -i:flac st24.flac a.wav && SnMeasure -i:flac st24.flac && SnRateConv -i:flac cut.flac b.wav'
t kind_stdio 'SnRateConv st16.wav -stdout >a.txt && SnRateConv -stdin b.wav <st16.txt && SnRateConv st16.wav -stdout | SnDownmix -stdin -stdout | SnWiden -stdin c.wav -w 0'
t kind_stdio_cut 'SnRateConv -stdin a.wav <cut.txt; SnMeasure -stdin <cut.txt; SnRateConv -stdin b.wav <st16.wav'
t kind_pipe 'SnRateConv st16.wav -o:pipe sameb_one & sleep 0.5; SnRateConv -i:pipe sameb_one a.wav; wait'
t kind_pipe_none 'SnRateConv -i:pipe sameb_nobody a.wav'
t kind_null 'SnRateConv st16.wav -null; SnMeasure st16.wav -null'
t kind_devstdout 'SnRateConv st16.wav -o:raw /dev/stdout | od -An -tx1 | head -3 && SnRateConv -i:raw /dev/stdin -sr 44100 -c 2 -bi 16 a.wav <st16.raw'
t kind_u8_f32 'SnRateConv u8.wav a.wav -bo 16 && SnRateConv f32.wav b.wav -bo F64 && SnRateConv f32.wav -o:tab c.tab'
t open_fail 'SnRateConv missing.wav a.wav; SnRateConv text.wav b.wav; SnRateConv st24.flac c.wav; SnRateConv cut.wav d.wav; SnRateConv st16.wav nodir/e.wav'
t times_refused 'SnExcerpt st16.wav a.wav -start 1m30s; SnExcerpt st16.wav b.wav -length 0.00001; SnMeasure st16.wav -length 0.00001; SnExcerpt st16.wav c.wav -start 0:0.5 -length 0'
t formats_refused 'SnRateConv st16.wav a.wav -bo 7x; SnRateConv -i:raw st16.raw -sr 0 -c 2 -bi 16 b.wav; SnRateConv st16.wav c.wav -sro abc; SnRateConv st16.wav d.wav -dither nosuch'
t vumeter_nodisplay 'DISPLAY= WAYLAND_DISPLAY= SnRateConv st16.wav a.wav -vumeter'
t vumeter_offscreen 'export QT_QPA_PLATFORM=offscreen; SnRateConv st16.wav a.wav -vumeter; SnSynth b.wav -f 440 -length 0.5 -vumeter:Tone; SnRateConv st16.wav -null -vumeter'

# --- Utilities --------------------------------------------------------------
t coefgen 'SnCoefGen -hpf -sr 48000 -fpass 2000 -fstop 1000 -amax 1 -amin 60 -cheby -filter h.dft && SnCoefGen -bpf -sr 44100 -fpass 900 1100 -fstop 800 1200 -amax 1 -amin 30 -filter b.dft; SnCoefGen -lpf -sr 44100'
t gridtext 'SnGridText ms.txt a.mtx && SnGridText -gen sqenc b.mtx && SnGridText -gen nosuch c.mtx; SnGridText missing.txt d.mtx'
t list 'SnList st16.wav st24.wav six.wav f32.wav && SnList -tab -stat -pal st16.wav mono.wav && SnList -noheader -fps:30 st24.wav; SnList missing.wav text.wav'
t hdrfix 'cp st16.wav x.wav && SnHdrFix x.wav; cp f32.wav y.wav && SnHdrFix y.wav; SnHdrFix text.wav missing.wav'

# --- Ctrl+C in the middle of a stream ----------------------------------------
for tool in SnRateConv SnDownmix SnWiden SnSquash SnAutoGain SnOffsetBal SnQuadrature \
  SnDifEq SnExcerpt SnShaveHead SnSincRate; do
  extra=
  case $tool in
    SnDifEq) extra='-filter lp.dft' ;;
    SnSincRate) extra='-sro 48000' ;;
  esac
  tb "break_$tool" part.txt "$tool -stdin o.wav $extra"
done
tb break_measure part.txt 'SnMeasure -stdin'
tb break_stdout part.txt 'SnRateConv -stdin -stdout'
tb break_blend part.txt 'SnBlend -i:wav st16.wav -stdin -o:wav o.wav'
tb break_bundle part.txt 'SnBundle -i:wav st16.wav -stdin -o:wav o.wav'
tb break_chain part.txt 'SnChain -stdin -i:wav st16.wav -o:wav o.wav'
tb break_branch part.txt 'SnBranch -stdin -o:wav a.wav -o:wav b.wav'
tb break_unbundle part.txt 'SnUnbundle -stdin -o:wav a.wav -o:wav b.wav'
tb break_compare part.txt 'SnCompare -stdin -i:wav st16.wav -o:wav d.wav'
tb break_shave part.txt 'SnShave -stdin o.wav'

# --- Devices on a private JACK server ------------------------------------------
if command -v jackd >/dev/null && want dev_; then
  export JACK_DEFAULT_SERVER="sonitra_same_$$"
  export JACK_NO_START_SERVER=1 JACK_NO_AUDIO_RESERVATION=1
  setsid jackd --no-realtime --sync -t 10000 -n "$JACK_DEFAULT_SERVER" -X loopback -d dummy \
    -r 48000 -p 256 </dev/null >jackd.log 2>&1 &
  server_pid=$!
  for _ in $(seq 1 100); do
    jack_lsp >/dev/null 2>&1 && break
    sleep 0.1
  done
  # Device numbers by name from the -help list.
  dev() {
    "$old/SnRateConv" -help 2>/dev/null | awk -v want="$1" '
      /^Device index:/ { idx = $3 }
      /^Device name:/ { sub(/^Device name: +/, ""); if ($0 == want) { print idx; exit } }'
  }
  sys=$(dev system)
  loop=$(dev loopback)
  if [ -n "$sys" ] && [ -n "$loop" ]; then
    t dev_help 'SnRateConv -help; SnSynth -help'
    t dev_play "SnRateConv st48.wav -o:dev $sys && SnSynth -o:dev $loop -f 440 -length 0.3 -sr 48000"
    t dev_record "SnExcerpt -i:dev $sys -sr 48000 -c 2 -length smpl 4800 a.wav && SnExcerpt -i:dev $loop -sr 48000 -c 2 -length smpl 2400 -bo F32 b.wav"
    t dev_refused "SnRateConv st16.wav -o:dev $sys; SnRateConv st48.wav -o:dev 99; SnExcerpt -i:dev $sys -sr 44100 -c 2 -length 0.1 a.wav; SnPassThru st16.wav -o:dev $loop -i:dev $loop -o p.wav"
    t dev_passthru "SnPassThru st48.wav -o:dev $sys -i:dev $sys -o p.wav; echo \$?; SnList -tab p.wav | cut -f1-4; rm -f p.wav"
    t dev_multi "SnBlend -i:wav st48.wav -i:wav st48.wav -o:dev $sys && SnUnbundle st48.wav -o:dev $sys -o:wav r.wav"
  else
    echo "no JACK devices: device cases left out" >&2
  fi
fi

echo "$cases cases, $diffs differ${failed:+: ${failed[*]}}"
[ "$diffs" = 0 ]
