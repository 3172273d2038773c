#!/usr/bin/env bash
# SnCapture recording on an audio server that stops answering: Stop and
# Cancel, Ctrl+C, a hang-up, or the display lost end it within seconds with
# the take complete. The cases and their checks are jack_capture_frozen.sh's.
set -euo pipefail
SN_FROZEN_PART=take
. "$SN_SOURCE/tests/e2e/jack_capture_frozen.sh"
