# The one prologue of every end-to-end shell script, sourced first:
#   set -euo pipefail
#   . "$SN_SOURCE/tests/e2e/support/common.sh"
# It gives a fresh work directory ($work) that goes at exit, sn_at_exit for
# more clean-up (a background process to stop), fail, which ends the script
# with a message, and python3 as the interpreter that has numpy and scipy.
work=$(mktemp -d)
sn_exit_steps=()
sn_at_exit() { sn_exit_steps+=("$1"); }
sn_run_exit_steps() {
  local step
  for step in "${sn_exit_steps[@]}"; do eval "$step" || true; done
  chmod -R u+w "$work" 2>/dev/null || true
  rm -rf "$work"
}
trap sn_run_exit_steps EXIT
# sn_on_fail: what a test adds to a failure's message (the device tests: the
# audio server's state); nothing by default.
sn_on_fail() { :; }
fail() { echo "FAIL: $*" >&2; sn_on_fail >&2; exit 1; }

# CTest hands over the interpreter it chose (Debian's, with python3-numpy and
# python3-scipy from scripts/deps.sh); a python3 that comes first on PATH may
# lack them.
SN_PYTHON=${SN_PYTHON:-/usr/bin/python3}
python3() { "$SN_PYTHON" "$@"; }

# sn_start_xvfb [SCREEN]: starts an X server of the test's own (Xvfb, no
# window manager) and sets $xvfb to its process and $display to its name
# (":N"); the last one started goes at exit. sn_stop_xvfb ends it before.
xvfb=
sn_xvfb_registered=
sn_start_xvfb() {
  if [ -z "$sn_xvfb_registered" ]; then
    sn_at_exit '[ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null'
    sn_xvfb_registered=1
  fi
  rm -f "$work/display"
  Xvfb -displayfd 3 -nolisten tcp -screen 0 "${1:-1024x768x24}" 3>"$work/display" 2>"$work/xvfb.err" &
  xvfb=$!
  local i
  for i in $(seq 1 600); do [ -s "$work/display" ] && break; sleep 0.05; done
  [ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.err")"
  display=":$(head -1 "$work/display")"
}
sn_stop_xvfb() {
  [ -z "$xvfb" ] || { kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; } || true
  xvfb=
}
