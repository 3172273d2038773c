#!/usr/bin/env bash
# A stream option whose kind the tool does not take is refused like an
# unknown parameter: exit 1, one message naming the option and the tool,
# nothing on standard output and no output created. One-to-one,
# many-to-one and one-to-many tools alike.
set -euo pipefail
. "$SN_SOURCE/tests/e2e/support/common.sh"
export HOME="$work/home"
mkdir -p "$HOME"
cd "$work"

sox -n -r 44100 -c 2 -b 16 a.wav synth 0.1 sine 440
sox -n -r 44100 -c 2 -b 16 b.raw synth 0.1 sine 660

# tool | arguments | the refused option
cases=(
  "SnChain|-i:wav a.wav -i:raw b.raw -sr 44100 -c 2 -bi 16 -o:wav out.wav|-i:raw"
  "SnChain|a.wav -i:raw missing.raw -o:wav out.wav|-i:raw"
  "SnBlend|a.wav -i:tab b.tab -o:wav out.wav|-i:tab"
  "SnBundle|a.wav -i:raw b.raw -o:wav out.wav|-i:raw"
  "SnCompare|a.wav -i:raw b.raw out.wav|-i:raw"
  "SnBranch|a.wav -o:wav out.wav -o:raw out.raw|-o:raw"
  "SnUnbundle|a.wav -o:wav out.wav -o:tab out.tab|-o:tab"
  "SnQuadrature|-i:dev 1 -o:wav out.wav|-i:dev"
  "SnQuadrature|a.wav -o:dev 1|-o:dev"
  "SnSynth|-i:wav a.wav -o:wav out.wav|-i:wav"
  "SnSynth|-stdin -o:wav out.wav|-stdin"
)
for c in "${cases[@]}"; do
  IFS='|' read -r tool args option <<<"$c"
  rm -f out.* err outp
  rc=0
  # shellcheck disable=SC2086
  "$SN_BIN/$tool" $args >outp 2>err </dev/null || rc=$?
  [ "$rc" = 1 ] || fail "$tool $args: exit $rc"
  want="***  Stream option not supported by $tool: $option"
  [ "$(cat err)" = "$want" ] || fail "$tool $args: stderr '$(cat err)', wanted '$want'"
  [ ! -s outp ] || fail "$tool $args: printed $(head -c 200 outp)"
  ! ls out.* >/dev/null 2>&1 || fail "$tool $args: created $(ls out.*)"
done

# Every kind a tool takes is still taken.
"$SN_BIN/SnChain" a.wav -i:wav a.wav -o:wav out.wav >/dev/null 2>err || fail "SnChain wav: $(cat err)"
[ "$(soxi -s out.wav)" = "$(( 2 * $(soxi -s a.wav) ))" ] || fail "SnChain wav: wrong length"
echo "refused stream options: ${#cases[@]} cases"
