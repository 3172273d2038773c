#pragma once
// The suite's settings file "Sonitra.ini" (section "Default"): defaults for
// raw, text and device streams, the device buffer length and the VU scale.
// Read anew on every call; nothing in the suite writes it.

#include <cstdint>
#include <string>

// "$HOME/Sonitra.ini", or "/etc/Sonitra.ini" without HOME.
std::string IniFileName();

struct TSettingsDefaults {
  uint32_t sampleRate = 44100;  // "SampleRate"
  int16_t bitDepth = 16;        // "BitDepth"
  uint16_t channels = 2;        // "NumberChannels"
  int32_t audioBufferMs = 0;    // "AudioBuffer"
};

// The file's values. A value no stream could use (rate not above 0, a bit
// depth outside 1..32, -32, -64, a channel count outside 1..channel limit, a
// negative buffer length) falls back to its built-in default, so a damaged
// file never reaches a stream.
TSettingsDefaults ReadSettingsDefaults();
// "UseLogar": non-zero selects the dB scale of the VU window (default 1).
int ReadUseLogScale();
