# Sourced at the start of an end-to-end script: a fresh work directory
# ($work) that goes at exit, and fail, which ends the script with a message.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
