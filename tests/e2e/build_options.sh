#!/usr/bin/env bash
# The build configures without its optional libraries: without Qt 6 the
# dialog programs, the VU-meter window and their tests are left out, and
# without libsamplerate SnSincRate and its tests; everything else stays.
set -euo pipefail
. "$SN_SOURCE/tests/e2e/support/common.sh"

# A pkg-config that knows no libsamplerate, as on a machine without it.
cat >"$work/pkg-config" <<'SH'
#!/bin/sh
for a in "$@"; do case $a in samplerate*) exit 1 ;; esac; done
exec /usr/bin/pkg-config "$@"
SH
chmod +x "$work/pkg-config"

PKG_CONFIG="$work/pkg-config" cmake -S "$SN_SOURCE" -B "$work/b" -G Ninja \
  -DCMAKE_DISABLE_FIND_PACKAGE_Qt6=ON >"$work/configure.log" 2>&1 ||
  fail "configure: $(tail -20 "$work/configure.log")"

targets=$(ninja -C "$work/b" -t targets all 2>/dev/null | sed 's/:.*//')
has() { grep -qx "$1" <<<"$targets"; }
for gone in bin/SnCapture bin/SnInspect bin/SnSincRate bin/test_gui bin/test_capture bin/test_sincrate \
    bin/bench_sincrate_lib; do
  ! has "$gone" || fail "$gone is still built"
done
for kept in bin/SnRateConv bin/SnBlend bin/SnCoefGen bin/test_frame bin/test_streams; do
  has "$kept" || fail "$kept is missing"
done

ctest --test-dir "$work/b" -N -R 'e2e\.(inspect_xvfb|jack_vumeter)' >"$work/list" 2>&1
[ "$(grep -c '(Disabled)' "$work/list")" = 2 ] || fail "dialog tests not disabled: $(cat "$work/list")"
echo ok
