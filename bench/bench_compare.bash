#!/usr/bin/env bash
# Sourced by the benchmarks that time a tool against the peer that does the
# same job, each in one run on the same input.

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
