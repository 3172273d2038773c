#!/usr/bin/env bash
# Installs the Debian packages the suite needs when they are missing.
# Sourced by demo.sh and test.sh; "build" installs what building needs,
# "test" also what the tests need.
set -euo pipefail

sn_build_packages=(
  build-essential     # compiler and C/C++ runtime
  cmake ninja-build   # build system
  pkg-config          # finds PortAudio, libFLAC and libsamplerate
  portaudio19-dev     # audio-device streams (ALSA and JACK host APIs)
  libasound2-dev libjack-jackd2-dev  # to silence ALSA's and JACK's diagnostics
  libflac-dev         # FLAC input stream
  libsamplerate0-dev  # the resampler tool
  qt6-base-dev        # dialog layer, VU-meter window, GUI programs
  libxcb1-dev         # asks whether an X display answers before Qt starts
)
sn_test_packages=(
  libgtest-dev libgmock-dev  # unit tests
  jackd2              # a real audio server (dummy driver) for device tests
  sox                 # independent reader and writer of WAVE files
  valgrind            # memory errors inside the GUI library, where the sanitizers do not see
  flac                # independent FLAC encoder and decoder
  python3 python3-numpy python3-scipy  # reference filter designs, e2e checks
  libbenchmark-dev    # benchmarks
  ffmpeg              # AVI and BMP files for the information viewer
  xvfb xdotool xclip  # black-box runs of the dialog programs
  xauth               # Xvfb's display authority
  strace              # holds a system call back, to place a signal in a narrow window
  clang               # fuzz targets (libFuzzer)
  libclang-rt-14-dev  # libFuzzer and sanitizer runtimes for clang
)

sn_install_missing() {
  local missing=()
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

sn_deps() {
  sn_install_missing "${sn_build_packages[@]}"
  if [ "${1:-build}" = test ]; then
    sn_install_missing "${sn_test_packages[@]}"
  fi
}
