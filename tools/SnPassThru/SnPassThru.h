#pragma once
// SnPassThru: the dubber. Plays its input stream to one audio device while a
// second thread records another device, or the same one, into its output
// stream: audio goes out through external equipment and comes back in.
//
// Threads: the main thread reads the input and writes the play device; the
// recording thread reads the record device and writes the output. On one
// duplex device both use the same device stream, each its own ring. The
// recording thread is started after everything is open and joined on every
// path before anything is closed.

#include <cstdint>

#include "framework/DeviceStream.h"
#include "framework/StreamCmdApp.h"

class TSnPassThru : public TStreamCmdApp {
public:
  TSnPassThru();

  std::string UsageText() override;

  void LoadDefaults() override;
  // "-co out_channels", "-i:dev index", "-o:dev index".
  std::vector<TOption> ToolOptions() override;
  // Dither is switched off: the play device gets the input as it is.
  int CheckToolOptions() override;
  // Checks that both devices and both files are named, then names the
  // record and play device streams, which the frame lists after the files.
  int Prepare() override;
  int Process() override;
  TStreamSpecs OwnInputs() const override;
  TStreamSpecs OwnOutputs() const override;

  // Records until the record stream reports its end (after it was stopped
  // and its buffers were drained), writing every frame to `output` with the
  // depth step. Returns 0.
  static int RecordFrames(TAStream *record, TAStream *output);

  // 0-based device indices; -1 while not given.
  int32_t recordDevice = -1;
  int32_t playDevice = -1;

private:
  // The record and play devices once Prepare has named them (kind 0
  // before), with the buffers each lost in the run.
  TStreamSpec recordSpec;
  TStreamSpec playSpec;
  // Opens one duplex device (owned by `play`, `record` a view of it) or the
  // play and the record device for the open input; 0 or an error code (the
  // error is added).
  int OpenDevices(const TAStream &input, TStreamEnd<TASIOStream> &play,
                  TStreamEnd<TASIOStream> &record);
  // Plays the input to the play device until it ends or `stop` is set.
  static void PlayFrames(TAStream *input, TASIOStream *play, const TStopFlag &stop);
};
