#!/usr/bin/env bash
# The README's examples that need an audio device run as written on the
# private JACK server, whose first device is the one they name.
set -euo pipefail
. "$SN_SOURCE/tests/e2e/support/common.sh"
. "$SN_SOURCE/tests/e2e/support/jack_env.sh"
sn_test_begin
[ "$(sn_device_number system)" = 1 ] || fail "device 1 is not the server's system device"
python3 "$SN_SOURCE/tests/e2e/support/readme_blocks.py" "$SN_SOURCE/README.md" "$SN_BIN" "$work" \
  --only-devices
