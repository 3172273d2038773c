#!/usr/bin/env bash
# Inputs that cannot be read and outputs cut short: a directory named as a
# raw or text input is refused at the open; a WAVE output stopped by the
# file-size limit fails the run with "File write error!" but keeps a valid
# header over the whole frames that reached the disk.
set -euo pipefail
. "$SN_SOURCE/tests/e2e/support/common.sh"
command -v sox >/dev/null || fail "sox is missing (scripts/deps.sh installs it)"
cd "$work"
R="$SN_BIN/SnRateConv"

sox -n -r 44100 -b 16 -c 2 in.wav synth 3 sine 440 sine 660

# A directory as a headerless input.
mkdir somedir
for kind in raw tab; do
  set +e
  "$R" "-i:$kind" somedir -sr 44100 -bi 16 -c 2 -o out.wav -overwrite >/dev/null 2>err.txt
  rc=$?
  set -e
  [ "$rc" = 1 ] || fail "$kind directory: exit $rc"
  grep -qx '\*\*\*  Cannot open input!' err.txt || fail "$kind directory: $(cat err.txt)"
done

# The file-size limit (in 1024-byte blocks) cuts the 24-bit output (6-byte
# frames) in the middle of a frame; the tool ignores SIGXFSZ itself (the
# shell leaves it at its default, which kills), so the write fails with
# EFBIG as on a full disk.
for limit in 64 301; do
  set +e
  (
    ulimit -f "$limit"
    exec "$R" in.wav -o cut.wav -bo 24 -overwrite
  ) >/dev/null 2>err.txt
  rc=$?
  set -e
  [ "$rc" = 1 ] || fail "limit $limit: exit $rc"
  grep -qx '\*\*\*  File write error!' err.txt || fail "limit $limit: $(cat err.txt)"
  frames=$(( (limit * 1024 - 44) / 6 ))
  [ "$(stat -c %s cut.wav)" = $((44 + frames * 6)) ] || fail "limit $limit: size $(stat -c %s cut.wav)"
  [ "$(soxi -s cut.wav)" = "$frames" ] || fail "limit $limit: sox reads $(soxi -s cut.wav) frames"
  cmp -s <(sox in.wav -b 24 -t raw - trim 0 "${frames}s") <(sox cut.wav -t raw -) \
    || fail "limit $limit: samples"
  # The suite reads it back as well.
  "$R" cut.wav -o back.wav -overwrite
  [ "$(soxi -s back.wav)" = "$frames" ] || fail "limit $limit: read back $(soxi -s back.wav)"
done
echo ok
