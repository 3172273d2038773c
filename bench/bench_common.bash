#!/usr/bin/env bash
# The one prologue of every benchmark script, sourced first:
#   . "$(dirname "$0")/bench_common.bash"
#   bench_begin PROGRAM...
# Sourcing it sets -euo pipefail and gives $root (the source tree), $bin (the
# built programs: SN_BIN, default build/bin of the source tree) and $minutes
# (BENCH_MINUTES, default 10). bench_begin stops the script unless the named
# programs are built and sox is there, then works in a fresh folder $dir that
# goes at exit, with HOME inside it so that no user settings take part.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$(realpath -m "${SN_BIN:-$root/build/bin}")
minutes=${BENCH_MINUTES:-10}

bench_begin() {
  local p
  for p in "$@"; do
    [ -x "$bin/$p" ] || { echo "missing $bin/$p: build first" >&2; exit 1; }
  done
  command -v sox >/dev/null || { echo "sox is needed" >&2; exit 1; }
  dir=$(mktemp -d)
  trap 'rm -rf "$dir"' EXIT
  cd "$dir"
  export HOME="$dir"
}

# best COMMAND... -> "wall cpu": the run with the best wall time of
# $BENCH_RUNS (default 3); the CPU time includes child processes.
best() {
  local result="" line
  for _ in $(seq 1 "${BENCH_RUNS:-3}"); do
    /usr/bin/time -f "%e %U %S" -o "${TMPDIR:-/tmp}/bench_time.$$" "$@" >/dev/null 2>&1
    line=$(awk '{printf "%.2f %.2f", $1, $2 + $3}' "${TMPDIR:-/tmp}/bench_time.$$")
    if [ -z "$result" ] ||
      awk -v a="$line" -v b="$result" 'BEGIN{split(a,x," ");split(b,y," ");exit !(x[1]<y[1])}'; then
      result=$line
    fi
  done
  rm -f "${TMPDIR:-/tmp}/bench_time.$$"
  echo "$result"
}

# compare LABEL PEER "OUR COMMAND" "PEER COMMAND": one line with both times
# and the ratios (ours / peer; below 1 is faster).
compare() {
  local label=$1 peer=$2 ow oc tw tc
  read -r ow oc <<<"$(best bash -c "$3")"
  read -r tw tc <<<"$(best bash -c "$4")"
  printf '%-34s %6.2f s wall %6.2f s cpu | %-8s %6.2f s wall %6.2f s cpu | ratio wall %.2f cpu %.2f\n' \
    "$label" "$ow" "$oc" "$peer" "$tw" "$tc" \
    "$(awk -v a="$ow" -v b="$tw" 'BEGIN{print (b > 0 ? a / b : 0)}')" \
    "$(awk -v a="$oc" -v b="$tc" 'BEGIN{print (b > 0 ? a / b : 0)}')"
}

now() { date +%s.%N; }
# The smaller of a running best and the time since a start: min BEST START END
min_elapsed() { echo "e=$3-$2; if (e < $1) e else $1" | bc -l; }

# The coefficients of every section of a .dft file, one "b0 b1 b2 a0 a1 a2"
# line per section in sox's order, from the exact bit patterns.
biquads() {
  /usr/bin/python3 - "$1" <<'PY'
import struct, sys
f = [l.strip()[1:] for l in open(sys.argv[1]) if l.startswith("#") and not l.upper().startswith("#BIN")]
i = 0
while i < len(f):
    sides = []
    for _ in range(2):
        n = int(f[i], 16)
        v = [struct.unpack(">d", bytes.fromhex(h))[0] for h in f[i + 1:i + 1 + n]]
        sides.append(v + [0.0] * (3 - n))
        i += 1 + n
    print(" ".join(repr(x) for x in sides[0] + sides[1]))
PY
}
