#pragma once
// SnChanMap: remixes the channels of one stream through a chain of complex
// channel matrices (".mtx" files), each optionally followed by a list of
// per-channel delays in milliseconds; further delay lists may follow the
// last matrix.

#include <vector>

#include "framework/StreamCmdApp.h"
#include "utilities/common/MixerMatrix.h"

class TAStream;

// Tap lengths above this are refused: the transformer's history grows with
// it and its cost per frame too, far beyond any use.
constexpr int32_t kMaxTapLength = 1 << 20;
// Longest "-delay" value once made relative, in milliseconds.
constexpr double kMaxDelayMs = 60000.0;

struct TChanMapParams : TProcessParams {
  int32_t tap = 1024;
  int32_t matrixCount = 0;
  const TMixerMatrix *matrices = nullptr;  // borrowed from the tool
  int32_t delayCount = 0;
  const TSampleVector *delays = nullptr;   // borrowed from the tool
};

class TSnChanMap : public TStreamCmdApp {
public:
  TSnChanMap();

  std::string UsageText() override;

  void LoadDefaults() override;
  // "-tap n", "-matrix file1.mtx [...]", "-delay d1[:d2...] [...]".
  std::vector<TOption> ToolOptions() override;
  int CheckToolOptions() override;
  // The last matrix's output count, else the input's.
  uint16_t OutputChannels(uint16_t inputChannels) override;
  // Makes every delay list relative to its smallest value.
  int Prepare() override;
  // The mixer's transformers and delay lines for the input within the
  // state limit.
  int CheckInput(const TAStream &input) override;
  // What the mixer keeps for an input of `channels` at `rate`: its frame
  // width, transformers and delay frames, and the values they take.
  struct TMixerState {
    double width = 0.0, transformers = 0.0, tapLength = 0.0, delayFrames = 0.0;
    double Values() const { return width * (transformers * 8.0 * tapLength + delayFrames); }
  };
  TMixerState StateFor(uint16_t channels, uint32_t rate);
  int Process() override;

  static int ProcessFrames(TAStream *input, TAStream *output, TProcessParams *params);
  // The mixer's frame width: the widest of the streams and the matrices.
  static uint32_t MixerWidth(uint32_t inChannels, uint32_t outChannels, int32_t matrixCount,
                             const TMixerMatrix *matrices);

  int32_t loadError = 0;
  int32_t tap = 1024;
  std::vector<TMixerMatrix> matrices;
  std::vector<TSampleVector> delays;

private:
  int LoadMatrixFile(const char *fileName);
};
