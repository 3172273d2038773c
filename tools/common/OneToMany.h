#pragma once
// What the one-to-many tools (tee, splitter) share: their usage head and
// the run of their outputs, where an output may be the input itself (a
// duplex device) and is then closed once, with the input.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/StreamCmdApp.h"

// The tool's name, the input synopsis, two numbered output synopses (the
// second without "-stdout"), each followed by `outputSuffix`, "...",
// "[options]", and the input and output option lines up to and including
// the line end after the last output line.
std::string OneToManyUsageHead(const std::string &name, uint32_t kinds,
                               const std::string &outputSuffix);

// The run once the input is open: the app's outputs opened in order, output
// i with `formatOf(i)` (an output that names the input's own device is the
// input, a duplex stream), `loop` over them once all are open, and every
// output closed. 0; the failed open's code after "Cannot open output!";
// "File write error!" (106) when an output failed to write; or else "File
// read error!" (105, a device named) when the input ended on damaged data.
// Errors are recorded under `unit`.
int RunOutputs(TStreamCmdApp &app, const char *unit, const TStreamEnd<> &input,
               const std::function<TStreamFormat(size_t)> &formatOf,
               const std::function<void(const std::vector<TAStream *> &)> &loop);
