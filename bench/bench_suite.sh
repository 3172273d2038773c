#!/usr/bin/env bash
# Every console tool against the sox command that does the same job, in one
# run, on one 10-minute stereo 16-bit 44.1 kHz WAVE file (a 1 kHz sine and
# pink noise; BENCH_MINUTES changes the length). The file is made with sox
# once and kept in BENCH_DATA (default /tmp/sonitra-bench) for later runs.
#
# Each job runs BENCH_RUNS times (default 5), ours and the peer taking
# turns, so that a change in the load of a shared machine falls on both
# alike; the table holds the medians of the wall and CPU (user + system)
# times, their ratios ours / peer (below 1 is faster) and the load average
# when the job started. The machine's core count and its load at the start
# and the end head and close the table. On a machine shared with other work
# the wall times move by tens of percent with the load: prefer figures
# measured at a low load, and read the CPU ratio beside the wall ratio.
#
# SnPassThru has no job without an audio device and is left out.
#   bench/bench_suite.sh            (SN_BIN: the programs, default build/bin)
#   BENCH_ONLY=regex bench/bench_suite.sh   runs the jobs whose name matches
. "$(dirname "$0")/bench_common.bash"
runs=${BENCH_RUNS:-5}
data=${BENCH_DATA:-/tmp/sonitra-bench}
only=${BENCH_ONLY:-.}
seconds=$((minutes * 60))
bench_begin SnAutoGain SnBlend SnBranch SnBundle SnChain SnChanMap SnCompare SnDifEq SnDistrib \
  SnDownmix SnExcerpt SnGainMap SnMeasure SnOffsetBal SnOverload SnPeakFit SnQuadrature \
  SnRateConv SnShave SnShaveHead SnSincRate SnSquash SnSynth SnUnbundle SnWiden SnCoefGen \
  SnGridText

mkdir -p "$data"
input=$data/sine1k_pink_${minutes}min.wav
if [ ! -s "$input" ]; then
  # Pink noise at about -16 dBFS RMS with a 1 kHz sine at -12 dBFS in both
  # channels; no sample clips.
  sox -D -q -r 44100 -c 2 -n -b 16 "$data/make.$$.wav" synth "$seconds" pinknoise vol 0.25 \
    synth "$seconds" sine mix 1000 vol 0.5
  mv "$data/make.$$.wav" "$input"
fi
other=$data/sine1k_pink_${minutes}min_b.wav
if [ ! -s "$other" ]; then
  # The second input of the two-input jobs: the first with its channels
  # swapped and a little quieter.
  sox -D -q "$input" "$data/make.$$.wav" remix 2 1 vol 0.8
  mv "$data/make.$$.wav" "$other"
fi
ln -s "$input" in.wav
ln -s "$other" b.wav
sox -D -q in.wav left.wav remix 1
sox -D -q in.wav right.wav remix 2

# The filters of the biquad and matrix jobs, in sox's terms too.
"$bin/SnCoefGen" -bell -sr 44100 -band 2000:-9:1.5 -filter bell.dft >/dev/null
read -r -a biquad <<<"$(biquads bell.dft | head -n 1)"
printf '2 2\n0.5 0.5\n0.5 -0.5\n' >ms.txt
"$bin/SnGridText" ms.txt ms.mtx >/dev/null
printf '0 1\n%d 0.25\n%d 1\n' $((seconds / 2)) "$seconds" >fade.txt

# One run: "wall cpu" in seconds.
measure() {
  /usr/bin/time -f "%e %U %S" -o time.txt bash -c "$1" >/dev/null 2>&1 ||
    { echo "failed: $1" >&2; exit 1; }
  awk '{printf "%.3f %.3f", $1, $2 + $3}' time.txt
}
median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2)}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", (b > 0 ? a / b : 0)}'; }

echo "cores: $(nproc)   load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "input: $minutes min stereo 16-bit 44.1 kHz (1 kHz sine and pink noise); median of $runs alternating runs"
printf '%-44s | %8s %8s %6s | %8s %8s %6s | %5s\n' "" "ours" "peer" "ratio" "ours" "peer" "ratio" ""
printf '%-44s | %8s %8s %6s | %8s %8s %6s | %5s\n' "job" "wall s" "wall s" "wall" "cpu s" "cpu s" "cpu" "load"

# job NAME "OUR COMMAND" "PEER COMMAND"
job() {
  [[ $1 =~ $only ]] || return 0
  local load ow=() oc=() tw=() tc=() w c i
  load=$(cut -d' ' -f1 /proc/loadavg)
  for ((i = 0; i < runs; ++i)); do
    read -r w c <<<"$(measure "$2")"; ow+=("$w"); oc+=("$c")
    read -r w c <<<"$(measure "$3")"; tw+=("$w"); tc+=("$c")
  done
  local mow moc mtw mtc
  mow=$(printf '%s\n' "${ow[@]}" | median); moc=$(printf '%s\n' "${oc[@]}" | median)
  mtw=$(printf '%s\n' "${tw[@]}" | median); mtc=$(printf '%s\n' "${tc[@]}" | median)
  printf '%-44s | %8.2f %8.2f %6s | %8.2f %8.2f %6s | %5s\n' "$1" "$mow" "$mtw" \
    "$(ratio "$mow" "$mtw")" "$moc" "$mtc" "$(ratio "$moc" "$mtc")" "$load"
}

b=$bin
job "SnAutoGain / sox compand" "$b/SnAutoGain in.wav out.wav -overwrite" \
  "sox -D in.wav sox.wav compand 0.001,0.3 6:-70,-70,-50,-50,-10,-5,0,-3 -0"
job "SnBlend of two / sox -m" "$b/SnBlend -i:wav in.wav -i:wav b.wav -o:wav out.wav -overwrite" \
  "sox -D -m in.wav b.wav sox.wav"
job "SnBranch to two / two sox copies" "$b/SnBranch in.wav -o:wav o1.wav -o:wav o2.wav -overwrite" \
  "sox -D in.wav s1.wav && sox -D in.wav s2.wav"
job "SnBundle of two mono / sox -M" \
  "$b/SnBundle -i:wav left.wav -i:wav right.wav -o:wav out.wav -overwrite" \
  "sox -D -M left.wav right.wav sox.wav"
job "SnChain of two / sox a b" "$b/SnChain -i:wav in.wav -i:wav b.wav -o:wav out.wav -overwrite" \
  "sox -D in.wav b.wav sox.wav"
job "SnChanMap 2x2 matrix / sox remix" "$b/SnChanMap in.wav out.wav -overwrite -matrix ms.mtx" \
  "sox -D in.wav sox.wav remix 1v0.5,2v0.5 1v0.5,2v-0.5"
job "SnCompare / sox -m -v 1 -v -1" \
  "$b/SnCompare -i:wav in.wav -i:wav b.wav -o:wav out.wav -overwrite" \
  "sox -D -m -v 1 in.wav -v -1 b.wav sox.wav"
job "SnDifEq one biquad / sox biquad" "$b/SnDifEq in.wav out.wav -overwrite -filter bell.dft" \
  "sox -D in.wav sox.wav biquad ${biquad[*]}"
job "SnDistrib / sox stats" "$b/SnDistrib in.wav -output hist.txt" "sox in.wav -n stats"
job "SnDownmix / sox remix -" "$b/SnDownmix in.wav -o out.wav -overwrite" "sox -D in.wav sox.wav remix -"
job "SnExcerpt middle half / sox trim" \
  "$b/SnExcerpt in.wav out.wav -start $((seconds / 4)) -length $((seconds / 2)) -overwrite" \
  "sox -D in.wav sox.wav trim $((seconds / 4)) $((seconds / 2))"
job "SnGainMap -linear fade / sox vol" \
  "$b/SnGainMap in.wav out.wav -alist fade.txt -linear -overwrite" "sox -D in.wav sox.wav vol 0.5"
job "SnMeasure / sox stats" "$b/SnMeasure in.wav" "sox in.wav -n stats"
job "SnOffsetBal / sox highpass -1 10" "$b/SnOffsetBal in.wav out.wav -overwrite" \
  "sox -D in.wav sox.wav highpass -1 10"
job "SnOverload / sox stats" "$b/SnOverload in.wav -output clips.txt" "sox in.wav -n stats"
job "SnPeakFit two passes / sox --norm" "$b/SnPeakFit in.wav out.wav -overwrite" \
  "sox -D --norm in.wav sox.wav"
job "SnQuadrature / sox hilbert -n 2047" "$b/SnQuadrature in.wav -o out.wav -overwrite" \
  "sox -D in.wav sox.wav hilbert -n 2047"
job "SnRateConv -sro 48000 / sox rate -v 48000" "$b/SnRateConv in.wav -o out.wav -sro 48000 -overwrite" \
  "sox -D in.wav sox.wav rate -v 48000"
job "SnShave / sox silence, both ends" "$b/SnShave in.wav out.wav -overwrite" \
  "sox -D in.wav sox.wav silence 1 1s 0 reverse silence 1 1s 0 reverse"
job "SnShaveHead / sox silence" "$b/SnShaveHead in.wav out.wav -overwrite" \
  "sox -D in.wav sox.wav silence 1 1s 0"
job "SnSincRate -sro 48000 / sox rate -v 48000" "$b/SnSincRate in.wav out.wav -sro 48000 -overwrite" \
  "sox -D in.wav sox.wav rate -v 48000"
job "SnSquash / sox compand" "$b/SnSquash in.wav out.wav -overwrite" \
  "sox -D in.wav sox.wav compand 0.001,0.3 6:-70,-70,-50,-50,-10,-5,0,-3 -0"
job "SnSynth 1 kHz sine / sox synth" \
  "$b/SnSynth -f 1000 -length $seconds -sr 44100 -c 2 -bo 16 out.wav -overwrite" \
  "sox -D -n -r 44100 -c 2 -b 16 sox.wav synth $seconds sine 1000"
job "SnUnbundle to two / two sox remix" \
  "$b/SnUnbundle in.wav -o:wav o1.wav -o:wav o2.wav -overwrite" \
  "sox -D in.wav s1.wav remix 1 && sox -D in.wav s2.wav remix 2"
job "SnWiden -w 2 / sox remix" "$b/SnWiden in.wav -o out.wav -w 2 -overwrite" \
  "sox -D in.wav sox.wav remix 1v0.75,2v-0.25 2v0.75,1v-0.25"
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
