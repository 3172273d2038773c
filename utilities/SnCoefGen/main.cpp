// SnCoefGen: designs one digital filter from the command line, lists its
// coefficients and, on request, saves them as a ".dft" file.

#include "framework/core/Errors.h"
#include "framework/core/Version.h"
#include "utilities/SnCoefGen/Filter.h"

#include <cstdio>
#include <memory>
#include <string>
#include <strings.h>

namespace {

// Writes the help text to standard output, one block per filter family; each puts adds its own
// newline after its block.
void PrintUsage() {
  std::puts("\nSnCoefGen -type [parameters] [-filter file.dft]\n\nTypes and parameters:\n");
  std::puts("Low-pass/High-pass filter:\n"
            " -LPF|HPF          type (low-pass/high-pass)\n"
            " -sr sample_rate   sample rate\n"
            "\n"
            " -Butter           Butterworth (flat) approximation\n"
            " -Cheby            Chebychev (I) approximation\n"
            "\n"
            " -fpass f          passband cut-off frequency\n"
            " -fstop f          stopband cut-off frequency\n"
            " -amax dB-value    maximum passband ripples in dB\n"
            " -amin dB-value    minimum stopband attenuation in dB\n");
  std::puts("Band-pass/Band-stop filter:\n"
            " -BPF|BSF          type (band-pass/band-stop)\n"
            " -sr sample_rate   sample rate\n"
            "\n"
            " -Butter           Butterworth (flat) approximation\n"
            " -Cheby            Chebychev (I) approximation\n"
            "\n"
            " -fpass f1 f2      passband cut-off frequencies\n"
            " -fstop f1 f2      stopband cut-off frequencies\n"
            " -amax dB-value    maximum passband ripples in dB\n"
            " -amin dB-value    minimum stopband attenuation in dB\n");
  std::puts("Bell filter:\n"
            " -BELL             type\n"
            " -sr sample_rate   sample rate\n"
            " -band f:g[:Q]     list of frequency:gain in dB:Q-factor (optional)\n");
  std::puts("Notch filter:\n"
            " -Notch            type\n"
            " -sr sample_rate   sample rate\n"
            " -f  frequency     notch frequency\n"
            " -Q  value         Q-factor\n");
  std::puts("\n -filter file.dft  output digital filter coefficient file\n");
}

// Matches the first argument against the table case-insensitively, so "-notch" and "-NOTCH" both
// give a notch filter; null when nothing matches. Low- and high-pass share one class, as do
// band-pass and band-stop, so only the stored type tells them apart.
std::unique_ptr<CFilter> CreateFilter(const char *keyword) {
  static const struct {
    const char *keyword;
    int32_t type;
  } kTypes[] = {{"-LPF", ftLowPass}, {"-HPF", ftHighPass}, {"-BPF", ftBandPass},
                {"-BSF", ftBandStop}, {"-BELL", ftBell},    {"-NOTCH", ftNotch}};
  for (const auto &t : kTypes) {
    if (strcasecmp(keyword, t.keyword) != 0) continue;
    std::unique_ptr<CFilter> filter;
    switch (t.type) {
      case ftLowPass:
      case ftHighPass: filter = std::make_unique<CLoHiFilter>(); break;
      case ftBandPass:
      case ftBandStop: filter = std::make_unique<CBandFilter>(); break;
      case ftBell: filter = std::make_unique<CBellFilter>(); break;
      // Only ftNotch reaches here, since the table holds no other type.
      default: filter = std::make_unique<CNotchFilter>(); break;
    }
    // Set before RunCoefGen calls Init and parses the parameters.
    filter->type = t.type;
    return filter;
  }
  return nullptr;
}

}  // namespace

static int RunCoefGen(int argc, char **argv) {
  // Without arguments the banner and usage are printed and the exit code is 1.
  if (argc < 2) {
    std::printf("SnCoefGen version 2.1" SN_BUILD_STAMP " - digital filter designer\n\n");
    PrintUsage();
    return 1;
  }
  std::unique_ptr<CFilter> filter = CreateFilter(argv[1]);
  if (!filter) {
    std::fputs("Filter type is not specified!\n", stderr);
    return 1;
  }
  // Init runs before the argument loop, so whatever it sets comes before every parsed parameter.
  filter->Init();

  std::string fileName;
  for (int i = 2; i < argc; ++i) {
    // The filter gets the first chance at each argument; only what it does not take is tested
    // against "-filter", and anything else ends the run.
    if (filter->ParseArg(argc, argv, i)) continue;
    if (strcasecmp(argv[i], "-filter") == 0) {
      // A "-filter" with nothing after it leaves no file requested.
      if (i + 1 < argc) fileName = argv[++i];
      continue;
    }
    std::fprintf(stderr, "Unknown parameter: %s\n", argv[i]);
    return 1;
  }
  // A nonzero Check ends the run with exit code 1 before anything is designed.
  if (filter->Check()) return 1;
  filter->Design();
  // Non-finite sections are rejected before the Holds test and before anything is listed or saved.
  if (!filter->SectionsFinite()) {
    std::fputs("*** the design exceeds the range of double precision numbers!\n", stderr);
    return 1;
  }
  // Never a file that rings without end or misses what was asked for.
  if (!filter->Holds()) {
    std::fputs("*** the design cannot be carried in double precision numbers: "
               "move the edges or relax -amax and -amin!\n", stderr);
    return 1;
  }

  // The listing opens with an empty line. Describe and then ListCoefficients append to it with
  // "\n" as the line separator, and one puts prints it all.
  std::string listing = "\n";
  filter->Describe(listing, "\n");
  filter->ListCoefficients(listing, "\n");
  std::puts(listing.c_str());

  // A file that cannot be written is an error: the user relies on it.
  if (!fileName.empty() && !filter->SaveDft(fileName)) {
    std::fprintf(stderr, "*** cannot write filter file %s!\n", fileName.c_str());
    return 1;
  }
  return 0;
}

int main(int argc, char **argv) {
  // The exit code is whatever RunCoefGen returns, run inside SnMainGuardingMemory.
  return SnMainGuardingMemory([&] { return RunCoefGen(argc, argv); });
}
