#!/usr/bin/env bash
# SnGridText on the command line: arguments, messages, exit codes, files.
set -euo pipefail
. "$SN_SOURCE/tests/e2e/support/common.sh"
cd "$work"
G="$SN_BIN/SnGridText"

# expect CODE STDERR-TEXT -- command...
expect() {
  local code=$1 err=$2; shift 3
  set +e
  "$@" >out.txt 2>err.txt
  local got=$?
  set -e
  [ "$got" = "$code" ] || fail "$* exited $got, wanted $code"
  [ "$(cat err.txt)" = "$err" ] || fail "$*: stderr '$(cat err.txt)', wanted '$err'"
}

expect 0 "" -- "$G"
head -1 out.txt | grep -qx "SnGridText version 1.0 (build: Mar 29 2016) - text to .mtx convertor" || fail banner
[ "$(wc -l <out.txt)" = 26 ] || fail "usage has $(wc -l <out.txt) lines"
grep -qx "    or  SnGridText  -gen type  \[output.mtx\]" out.txt || fail "usage line 2"
cp out.txt usage.txt

printf '2  4\n\n0.5 0.5\n0.5 -0.5\n1 0\n0 1\n\n1 0\n0 -1\n' >in.txt
# -h anywhere wins before any file is touched.
expect 0 "" -- "$G" in.txt new.mtx -HELP
cmp -s out.txt usage.txt || fail "-help text"
[ ! -e new.mtx ] || fail "-h created the output"

expect 0 "" -- "$G" in.txt m.mtx
[ ! -s out.txt ] || fail "conversion wrote to stdout"
grep -qx ";Channel mixer matrix" m.mtx || fail "default title"
grep -qx "#BFF0000000000000" m.mtx || fail "hex block"

# Generators: the first positional argument is the output wherever it stands.
expect 0 "" -- "$G" -gen sqdec1040 g.mtx
sed -n 3p g.mtx | grep -qx ";SQ-decoding matrix (10-40)" || fail "sqdec1040 title"
expect 0 "" -- "$G" first.mtx -GEN sqenc second.mtx
grep -qx ";SQ-encoding matrix" first.mtx || fail "sqenc to the first name"
[ ! -e second.mtx ] || fail "second name used with -gen"
expect 0 "" -- "$G" -gen sqdec
grep -qx ";SQ-decoding matrix (basic)" out.txt || fail "sqdec to stdout"
# An unknown type leaves the positional arguments as input and output.
expect 0 "" -- "$G" -gen nothing in.txt other.mtx
cmp -s other.mtx m.mtx || fail "unknown type"
# "-gen" at the end ends the parsing.
expect 1 "***  Missing input!" -- "$G" -gen

expect 1 "***  Missing input!" -- "$G" -x
expect 1 "***  Cannot open input!" -- "$G" missing.txt
expect 1 "***  Cannot open output!
***  nodir/out.mtx: No such file or directory" -- "$G" in.txt nodir/out.mtx
# A read-only file system: a mount of this test's own, seen by nothing else.
if [ "$(id -u)" = 0 ] && unshare --mount true 2>/dev/null; then
  mkdir ro
  set +e
  unshare --mount sh -c 'mount -t tmpfs -o ro tmpfs ro && exec "$@"' sh "$G" in.txt ro/out.mtx \
    >out.txt 2>err.txt
  got=$?
  set -e
  [ "$got" = 1 ] || fail "read-only output: exit $got"
  [ "$(cat err.txt)" = "***  Cannot open output!
***  ro/out.mtx: Read-only file system" ] || fail "read-only output: $(cat err.txt)"
else
  echo "skipped: a read-only mount needs root"
fi
# An input that is no matrix says why and leaves no output file behind.
size_msg="***  Cannot read matrix size (two numbers: inputs outputs)!"
printf 'two four\n' >nonnum.txt
: >empty.txt
printf '3\n' >onenum.txt
for bad in nonnum empty onenum; do
  expect 1 "$size_msg" -- "$G" $bad.txt bad.mtx
  [ ! -e bad.mtx ] || fail "$bad: output file left"
done
printf '70000 70000\n' >huge.txt
expect 1 "***  Matrix too large!" -- "$G" huge.txt bad.mtx
[ ! -e bad.mtx ] || fail "too large: output file left"
# A directory opens for reading but cannot be read.
mkdir adir
expect 1 "***  File read error!" -- "$G" adir bad.mtx
[ ! -e bad.mtx ] || fail "read error: output file left"
# An existing output is not touched by a refused input.
printf 'keep\n' >old.mtx
expect 1 "$size_msg" -- "$G" empty.txt old.mtx
[ "$(cat old.mtx)" = keep ] || fail "refused input changed an existing output"

# The input named as output would be emptied before it is read.
cp in.txt keep.txt
ln -s in.txt link.txt
expect 1 "***  Cannot convert file to itself!" -- "$G" in.txt link.txt
cmp -s in.txt keep.txt || fail "input changed"

# A file-size limit fails the write as a full disk does (the program ignores
# SIGXFSZ, which would kill it), and the cut matrix is taken away.
python3 -c "print(40, 40); [print(' '.join(['0.5'] * 40)) for _ in range(40)]" >wide.txt
set +e; (ulimit -f 1; exec "$G" wide.txt wide.mtx) 2>err.txt; code=$?; set -e
[ "$code" = 1 ] && [ "$(cat err.txt)" = "***  File write error!" ] || fail "size limit: exit $code: $(cat err.txt)"
[ ! -e wide.mtx ] || fail "size limit: a cut matrix was left"

if [ -c /dev/full ]; then
  expect 1 "***  File write error!" -- "$G" -gen sqenc /dev/full
  set +e; "$G" -gen sqenc >/dev/full 2>err.txt; code=$?; set -e
  [ "$code" = 1 ] && grep -qx "\*\*\*  File write error!" err.txt || fail "stdout write error"
  [ -c /dev/full ] || fail "the device was replaced"
fi
echo OK
