#!/usr/bin/env bash
# The README's examples run as written, in order, in an empty directory with
# the built programs on PATH, and its program table names every program.
# The blocks that need an audio device run in jack_readme_devices.sh.
set -euo pipefail
. "$SN_SOURCE/tests/e2e/support/common.sh"
python3 "$SN_SOURCE/tests/e2e/support/readme_blocks.py" "$SN_SOURCE/README.md" "$SN_BIN" "$work"
