#pragma once
// The order in which both converters run their steps. A step is the work
// of every channel on about one block of the long filter: it runs on the
// workers, one task per channel, while the calling thread writes the output
// of the step before and reads the input of the step after, so that the
// streams are read and written while the cores filter. All reading and
// writing of the streams stays on the calling thread. The input read ahead
// and the output of a step are thus held twice, unless the run has no
// workers or that would pass the converter's memory bound: then the steps
// run one after the other, with the same code and the same results.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "rateconv/lib/ConverterCommon.h"
#include "rateconv/lib/RateConverter.h"
#include "rateconv/lib/WorkerPool.h"

// The stream side of a run: frames read into planes, counted, and the end
// of the input noted; a step's output written as far as the output is due.
class TStepIo {
public:
  // `delay`: output frames of filter delay to drop from the first steps.
  TStepIo(TFrameIo &io, const TConvertParams &params, int64_t delay)
      : planar(io, params), counter(params.inRate, params.outRate, delay) {}

  // Reads `count` frames into planes[c][0 ...]; zeros beyond the end of
  // the input.
  void Read(double *const *planes, int64_t count) { Count(planar.Read(planes, 0, count), count); }
  void Read(std::vector<TBuffer> &planes, int64_t count) {
    Count(planar.Read(planes, 0, count), count);
  }
  // Writes what is due of the `frames` frames a step left in `planes`;
  // true when that completes the output.
  bool Write(const std::vector<TBuffer> &planes, int64_t frames) {
    const TOutputCounter::TSlice slice = counter.Next(frames, ended, read);
    planar.Write(planes, slice.first, slice.count);
    return slice.finish;
  }

private:
  void Count(int64_t got, int64_t count) {
    read += uint64_t(got);
    if (got < count) ended = true;
  }

  TPlanarIo planar;
  TOutputCounter counter;
  uint64_t read = 0;
  bool ended = false;
};

class TStepSchedule {
public:
  // `extraBytes`: what overlapping the steps with the I/O adds to the
  // plan's `planBytes` (the second set of buffers). Without `workers` the
  // steps cannot run beside the I/O, and do not.
  TStepSchedule(int64_t planBytes, int64_t extraBytes, bool workers)
      : overlap(workers && planBytes <= kMaxConverterBytes - extraBytes) {}

  bool Overlap() const { return overlap; }
  // Sets of the buffers that alternate between steps.
  int Buffers() const { return overlap ? 2 : 1; }
  // The set the running step works in, and the one the calling thread
  // reads into or writes from beside it.
  int Running() const { return cur; }
  int Beside() const { return overlap ? 1 - cur : cur; }

  // Runs the steps until the output is complete. `steps` has:
  //   void Read()             the running step's input, unless read ahead;
  //   void Filter(size_t c)   channel c's share of the step, on a worker;
  //   bool Write(int64_t n)   writes the n frames of the step before from
  //                           the set Beside(); true when that completes
  //                           the output;
  //   void ReadAhead()        the next step's input, into the set Beside(),
  //                           while the step runs;
  //   int64_t EndStep()       once the step's tasks have run: moves on to
  //                           the next step and returns the frames made.
  template <class Steps>
  void Run(Steps &steps, TWorkerPool &workers, size_t channels) {
    const std::function<void(size_t)> filter = [&steps](size_t c) { steps.Filter(c); };
    int64_t pending = -1;  // frames of the step before not yet written
    for (;;) {
      steps.Read();
      workers.Start(channels, filter);
      bool finished = false;
      if (overlap) {
        if (pending >= 0) finished = steps.Write(pending);
        if (!finished) steps.ReadAhead();
      }
      workers.Wait();
      const int64_t made = steps.EndStep();
      if (finished) return;
      if (!overlap) {
        if (steps.Write(made)) return;
        continue;
      }
      pending = made;
      cur = 1 - cur;
    }
  }

private:
  const bool overlap;
  int cur = 0;
};
