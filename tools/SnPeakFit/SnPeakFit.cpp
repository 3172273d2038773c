#include "tools/SnPeakFit/SnPeakFit.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <vector>

#include "framework/StreamUsage.h"
#include "framework/Stream.h"
#include "framework/core/Errors.h"
#include "framework/core/Numbers.h"
#include "tools/common/BlockLoop.h"
#include "tools/common/CopyStreamRange.h"
#include "tools/common/FirstPass.h"
#include "tools/common/ToolHelp.h"

TSnPeakFit::TSnPeakFit() {
  name = "SnPeakFit";
  version = "3.2";
  description = "WAVE file normalizer";
  inKinds = kRereadableInputs;
  outKinds = skAnyOutput;
  topology = tpOneToOne;
}

std::string TSnPeakFit::UsageText() {
  std::string usage;
  usage = OneToOneUsageHead(name, inKinds, outKinds, ghAll & ~ghDither);
  usage += "\n";
  usage += " " + OffsetHelp() + "\n";
  usage += "                     (offset is applied before gain adjustment!)\n";
  usage += OptionLines(ToolOptions());
  usage += "\n";
  usage += DefaultsUsage({DefaultSampleRateLine(), DefaultBitDepthLine(), DefaultChannelsLine(),
                          DefaultChannelMaskLine(), DefaultOffsetLine(), "amplitude        is 1"});
  usage += "Output name can be omitted.\n";
  usage += "Application then only determines the normalization gain.\n";
  usage += "\n";
  return usage;
}

// "-a" is the frame's gain option, parsed as the frame parses it; here it
// names the level the peak is brought to.
std::vector<TOption> TSnPeakFit::ToolOptions() {
  return {
      GainOption().Help("-a [dB] ampl      target maximum amplitude"),
  };
}

void TSnPeakFit::LoadDefaults() {
  TStreamCmdApp::LoadDefaults();
  TSampleVector full;
  TSampleVector::ParseList("1", ':', full);
  SetDefaultGain(full);
  factor = 1.0;
}

int TSnPeakFit::CheckToolOptions() {
  SwitchDitherOff();
  return 0;
}

int TSnPeakFit::ScanLevels(TAStream *input, const TSampleVector &offset, TSampleVector &minimum,
                           TSampleVector &maximum, const TStopFlag &stop) {
  const uint32_t channels = input->Channels();
  for (uint32_t c = 0; c < channels; ++c) {
    minimum.data[c] = DBL_MAX;
    maximum.data[c] = -DBL_MAX;
  }
  const bool addOffset = offset.Count() > 0;
  const uint32_t blockFrames = BlockFrames(channels);
  std::vector<double> block(size_t(blockFrames) * channels);
  for (;;) {
    const uint32_t n = input->ReadFrames(block.data(), blockFrames, &stop);
    if (n == 0) break;
    const double *v = block.data();
    for (uint32_t i = 0; i < n; ++i, v += channels) {
      for (uint32_t c = 0; c < channels; ++c) {
        // A value that is not finite has no level: it counts as 0, so the
        // gain comes from the finite peak.
        double x = addOffset ? v[c] + offset.Repeated(c) : v[c];
        if (!std::isfinite(x)) x = 0.0;
        if (x < minimum.data[c]) minimum.data[c] = x;
        if (x > maximum.data[c]) maximum.data[c] = x;
      }
    }
    if (stop) input->Deactivate();
  }
  return 0;
}

int TSnPeakFit::Prepare() {
  if (!inputs.empty()) {
    if (!UsesStdio()) PrintInputs();
    const TProcessParams run;
    const TStopFlag &stop = *run.stop;
    bool damaged = false;
    double peak = 0.0;
    int16_t depth = 0;
    const int result = RunFirstPass(*this, "SnPeakFit", [&](TAStream &input) {
      const uint32_t channels = input.Channels();
      TSampleVector minimum, maximum;
      minimum.Resize(channels);
      maximum.Resize(channels);
      ScanLevels(&input, offset, minimum, maximum, stop);
      damaged = input.ReadFailed();
      for (uint32_t c = 0; c < channels; ++c)
        peak = std::max(peak, std::max(std::fabs(minimum.data[c]), std::fabs(maximum.data[c])));
      depth = input.BitDepth();
    });
    if (result != 0) return result;
    const double full = depth > 0 ? std::ldexp(1.0, depth - 1) - 1.0 : 1.0;
    factor = peak > 0.0 ? full / peak : 1.0;
    if (damaged) {
      // A pass that stopped at damaged data did not see the whole input: its
      // peak is no basis for a gain.
      AddError(nullptr, "SnPeakFit", ecFileRead, __LINE__);
      return ecFileRead;
    }

    FILE *to = ResultFile();
    std::fputs("\n", to);
    if (!stop) {
      if (depth > 0) {
        // An input without frames leaves the peak at the largest double;
        // the line then shows the largest 32-bit value.
        const double shown = std::min(std::trunc(peak), 4294967295.0);
        std::fprintf(to, "Peak amplitude = %lu/%lu\n", static_cast<unsigned long>(shown),
                     static_cast<unsigned long>(full));
      } else {
        std::fprintf(to, "Peak amplitude = %lg/1.0\n", peak);
      }
      // The gain that the copy applies to the first channel: an empty "-a"
      // list leaves the gain out of the copy, so the level stays as it is.
      const double first = gain.Count() > 0 ? gain.data[0] : 1.0;
      std::fprintf(to, "Gain           = %lg\n", factor * first);
      std::fputs("\n", to);
      // A gain of 0 would silence the copy, one that is not finite fill it
      // with overloads: neither is a normalization.
      for (uint32_t k = 0; k < std::max<uint32_t>(gain.Count(), 1); ++k) {
        const double applied = factor * (gain.Count() > 0 ? gain.data[k] : 1.0);
        if (applied == 0.0 || !std::isfinite(applied)) {
          AddError(SnFormat("Invalid normalization gain: %lg", applied), "SnPeakFit", 1,
                   __LINE__);
          return 1;
        }
      }
    }
  }
  if (outputs.empty()) EndProcess(0);
  return 0;
}

int TSnPeakFit::Process() {
  TCopyRangeParams params;
  if (*params.stop) return 0;
  params.offset = offset;
  if (gain.Count() > 0) {
    params.gain = gain.ScaledCopy(factor);
  } else {
    TSampleVector::ParseList("1", ':', params.gain);
    params.gain.Scale(factor);
  }
  params.start = 0;
  params.length = 0;
  return ProcessStreams(CopyStreamRange, &params);
}
