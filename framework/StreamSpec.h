#pragma once
// What the command line names as a stream, before anything is opened.

#include <cstdint>
#include <string>
#include <vector>

// Bits of a stream kind; tools declare one mask of them for inputs and one
// for outputs.
enum TStreamKind : uint32_t {
  skNull = 1,    // output only
  skDevice = 2,  // audio device
  skStdio = 4,   // standard input or output
  skPipe = 8,    // named pipe
  skWav = 16,    // WAVE file
  skRaw = 32,    // headerless file
  skTab = 64,    // tab-separated text file
  skFlac = 128,  // FLAC file, input only
};

// Kinds that name something on disk or a pipe (compared against each other).
constexpr uint32_t skFileLike = skPipe | skWav | skRaw | skTab | skFlac;  // 0xF8
// Kinds one process can read only once at a time.
constexpr uint32_t skSharedSource = skDevice | skStdio | skPipe;  // 0x0E
// Every kind that carries a name.
constexpr uint32_t skNamed = 0xFE;
// Every kind a side can open: all but the null stream for inputs, all but
// FLAC for outputs.
constexpr uint16_t skAnyInput = skDevice | skStdio | skPipe | skWav | skRaw | skTab | skFlac;
constexpr uint16_t skAnyOutput = skNull | skDevice | skStdio | skPipe | skWav | skRaw | skTab;

enum TStreamDirection : uint32_t {
  sdAny = 0,  // placed by AssignStreams
  sdInput = 1,
  sdOutput = 2,
};

enum TTopology : uint16_t {
  tpOneToMany = 1,  // splitter, tee (0 behaves as this)
  tpOneToOne = 2,
  tpManyToOne = 3,  // mixer, merger, concatenator, difference detector
};

struct TStreamSpec {
  uint32_t kind = 0;  // one TStreamKind bit; 0 = none
  TStreamDirection direction = sdAny;
  // File name, pipe path, "*dev:NNNN" for a device, "*stdio", or empty for
  // the null output.
  std::string name;
  uint32_t lostBuffers = 0;  // device streams, stored after processing
};

using TStreamSpecs = std::vector<TStreamSpec>;

// "*dev:%04u" of a 0-based device index (printed unsigned, so -1 gives
// "*dev:4294967295").
std::string DeviceSpecName(int index);
// The index of a "*dev:" name, or -1 when the name has another form.
int DeviceIndexFromSpec(const std::string &name);
// 1 when spec is a device and the list holds a device of exactly that name.
int IsDuplexDevice(const TStreamSpecs &list, const TStreamSpec &spec);
