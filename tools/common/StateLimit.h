#pragma once
// The memory limit of a tool's per-run state (detector windows, filter
// histories, transformer and delay lines). What options and files ask for
// is checked against it once the input's rate and channels are known and
// before any output exists: a run never starts what no memory holds, and
// never spends minutes filling gigabytes before its first frame.

#include <cstdint>
#include <string>

#include "tools/common/EnvelopeFollower.h"

class TStreamCmdApp;
class TAStream;

// 2^27 values of 8 bytes: 1 GiB.
inline constexpr double kMaxStateValues = 134217728.0;

// 0 when `values` doubles fit the limit; otherwise 1 with
// "<what> would take more than 1 GiB of memory!" listed.
int CheckStateSize(TStreamCmdApp &app, double values, const std::string &what);

// The level detectors of "-rms"/"-avg": the window and its look-ahead half
// for every channel of `input`.
int CheckDetectorSize(TStreamCmdApp &app, const TAStream &input, const TDetectorTimes &times,
                      const char *option);
