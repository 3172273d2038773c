#!/usr/bin/env bash
# Raw, tab-separated and standard-stream copies through SnRateConv, chained
# with the shell's pipes; "-timing".
set -euo pipefail
command -v sox >/dev/null || { echo "sox is missing (scripts/deps.sh installs it)" >&2; exit 1; }
. "$SN_SOURCE/tests/e2e/support/common.sh"
cd "$work"
R="$SN_BIN/SnRateConv"
samples() { sox "$1" -t raw -; }

sox -n -r 48000 -b 24 -c 6 in.wav synth 0.1 sine 200 sine 300 noise gain -2

# Standard streams: the opening line carries rate, depth, channels and mask;
# a chain of three tools passes every value exactly and prints no banner.
"$R" in.wav -stdout >std.txt
head -1 std.txt | grep -qx '#STD.AUD.OPEN: 48000 24 6 X0000003F' || fail "opening line: $(head -1 std.txt)"
[ "$(tail -1 std.txt)" = "#STD.AUD.CLOSE" ] || fail "closing line"
[ "$(grep -c '^#STD.AUD.DATA:' std.txt)" = 4800 ] || fail "data lines"
"$R" in.wav -stdout | "$R" -stdin -stdout | "$R" - -o out.wav >log.txt
[ ! -s log.txt ] || fail "output on stdout with standard streams: $(cat log.txt)"
cmp -s <(samples in.wav) <(samples out.wav) || fail "standard-stream chain"
[ "$(od -An -tu4 -j40 -N4 out.wav | tr -d ' ')" = 63 ] || fail "mask through the chain"

# Raw: the format comes from the options.
"$R" in.wav -o:raw out.raw >/dev/null
cmp -s <(samples in.wav) out.raw || fail "raw output"
"$R" -i:raw out.raw -sr 48000 -bi 24 -c 6 -o raw.wav >/dev/null
cmp -s <(samples in.wav) <(samples raw.wav) || fail "raw input"
[ "$(soxi -r raw.wav)" = 48000 ] || fail "raw rate"

# Tab-separated: integers on the scale of the depth, read back exactly.
"$R" in.wav -o:tab out.txt >/dev/null
[ "$(wc -l <out.txt)" = 4800 ] || fail "tab lines"
[ "$(head -1 out.txt | awk -F'\t' '{print NF}')" = 6 ] || fail "tab columns"
"$R" -i:tab out.txt -sr 48000 -bi 24 -c 6 -o tab.wav >/dev/null
cmp -s <(samples in.wav) <(samples tab.wav) || fail "tab round trip"
# Float tab values are written with 20 significant digits.
printf '0.1\t-0.25\n' >f.txt
"$R" -i:tab f.txt -sr 8000 -bi F64 -c 2 -o:tab g.txt >/dev/null
[ "$(cat g.txt)" = "$(printf '0.10000000000000000555\t-0.25')" ] || fail "float tab: $(cat g.txt)"

# Full-scale float scaled to 32 bits is clamped before it becomes an integer.
printf '1\t-1\n' >full.txt
"$R" -i:tab full.txt -sr 8000 -bi F32 -c 2 -bo 32 -o:tab int.txt >/dev/null
[ "$(cat int.txt)" = "$(printf '2147483647\t-2147483648')" ] || fail "32-bit tab clamp: $(cat int.txt)"

# "-timing" reports on standard error.
"$R" in.wav -o t.wav -timing >/dev/null 2>err.txt
grep -qx 'SnRateConv: 00:00:0[0-9]' err.txt || fail "timing line: $(cat err.txt)"

# An input that is no WAVE file is refused, and no output is made.
echo "not a wave file" >bad.wav
set +e
"$R" bad.wav -o x.wav >out.log 2>err.txt; rc=$?
set -e
[ $rc = 1 ] && grep -qx '\*\*\*  Cannot open input!' err.txt || fail "bad input: $rc $(cat err.txt)"
[ ! -e x.wav ] || fail "output made for a bad input"
echo ok
