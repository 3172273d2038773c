#pragma once
// The first pass of the two-pass tools (normalizer, trimmer): the input is
// read once to the end before the copy reads it again, so it must be a file.

#include <cstdint>

#include "framework/Stream.h"
#include "framework/StreamCmdApp.h"
#include "framework/StreamSpec.h"

// The input kinds that can be read twice.
constexpr uint16_t kRereadableInputs = skWav | skRaw | skTab | skFlac;

// Opens the tool's input with Ctrl+C hooked, hands it to `scan`, closes it
// and releases the hook (which reports a break; the stop request stays set
// for the tool to see). 0, or the open's code after "Cannot open input!" is
// recorded under `unit`.
template <class Scan>
int RunFirstPass(TStreamCmdApp &tool, const char *unit, Scan &&scan) {
  tool.HookUserBreak(RequestUserBreak);
  int result;
  {
    TStreamPtr input;
    result = tool.OpenInput(0, input);
    if (result != 0) tool.AddOpenError("Cannot open input!", unit, result, __LINE__);
    else scan(*input);
  }
  tool.HookUserBreak(nullptr);
  return result;
}
