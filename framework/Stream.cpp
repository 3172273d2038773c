#include "framework/Stream.h"

TAStream::TAStream() = default;

TAStream::~TAStream() {
  // A subclass's destructor closes with its own Close first; this only
  // catches a base object.
  BaseClose();
}

int TAStream::Close() { return BaseClose(); }

int TAStream::ReadFrame(TSampleVector &) { return 0; }

int TAStream::WriteFrame(const TSampleVector &) { return 0; }

uint32_t TAStream::ReadFrames(double *, uint32_t) { return 0; }

uint32_t TAStream::WriteFrames(const double *, uint32_t) { return 0; }

void TAStream::GetInputLevels(TSampleVector &rms, TSampleVector &peak) {
  rmsIn.CopyTo(rms);
  peakIn.CopyTo(peak);
}

void TAStream::GetOutputLevels(TSampleVector &rms, TSampleVector &peak) {
  rmsOut.CopyTo(rms);
  peakOut.CopyTo(peak);
}

int TAStream::SetMeters(uint32_t window, uint32_t hold) {
  if (openMode != omClosed) return 0;
  rmsWindow = window;
  peakHold = hold;
  return 1;
}

void TAStream::FinishOpen(int32_t mode, uint32_t rate, int16_t depth, uint16_t channelCount,
                          uint32_t bytesPerFrame, uint32_t mask, const char *name) {
  sampleRate = rate;
  bitDepth = depth;
  channels = channelCount;
  frameBytes = bytesPerFrame;
  fullScale = (depth > 0 && depth <= 32) ? uint32_t(1) << (depth - 1) : 1;
  channelMask = mask;
  framesRead.store(0, std::memory_order_release);
  framesWritten.store(0, std::memory_order_release);
  openMode = mode;
  active.store(1, std::memory_order_release);
  fileName = name ? name : "";
  writeFailed = false;
  readFailed = false;
  if (mode & omRead) {
    rmsIn.Resize(channels);
    peakIn.Resize(channels);
    rmsMeterIn.Reset(sampleRate, rmsWindow);
    peakMeterIn.Reset(sampleRate, peakHold);
  }
  if (mode & omWrite) {
    rmsOut.Resize(channels);
    peakOut.Resize(channels);
    rmsMeterOut.Reset(sampleRate, rmsWindow);
    peakMeterOut.Reset(sampleRate, peakHold);
    InitDither(*this);
  }
}

int TAStream::BaseClose() {
  if (openMode & omRead) {
    rmsMeterIn.Free();
    peakMeterIn.Clear();
  }
  if (openMode & omWrite) {
    rmsMeterOut.Free();
    peakMeterOut.Clear();
  }
  errorHistory.reset();
  noiseTable.Reset();
  ditherAmplitude = 0.0;
  ditherType = dtNone;
  ditherPdf = dpRect;
  channels = 0;
  sampleRate = 0;
  frameBytes = 0;
  bitDepth = 0;
  channelMask = 0;
  openMode = omClosed;
  active.store(0, std::memory_order_release);
  framesRead.store(0, std::memory_order_release);
  framesWritten.store(0, std::memory_order_release);
  fullScale = 1;
  fileName.clear();
  fileName.shrink_to_fit();
  return 1;
}

bool ValidStreamFormat(uint32_t rate, int32_t depth, uint32_t channelCount,
                       uint32_t bytesPerSample, uint32_t extraBytes) {
  if (rate == 0 || !ValidBitDepth(depth)) return false;
  if (channelCount < 1 || channelCount > 65535) return false;
  return uint64_t(channelCount) * bytesPerSample + extraBytes <= kMaxFrameBytes;
}
