#pragma once
// The recorder's pipeline: one device stream kept open while the dialog shows
// the device, its callback (levels, test tone, copying into a ring of four
// record buffers) and a writer thread per recording that saves the buffers
// into a WAVE file in the device's own sample format.
//
// Three threads share TRecorderState: the dialog thread (opens and closes the
// stream, starts and stops recordings and the tone, polls the levels), the
// audio callback and the writer. Every word two of them share is an atomic
// with release/acquire ordering; the callback never allocates, locks or
// waits, and the ring's storage and the meters' state are made when the
// stream opens.
//
// A recording runs through four phases held in one word: the dialog asks for
// it (rpStarting), the callback begins filling (rpRecording), the dialog asks
// it to end (rpStopping), and the callback hands over its partial buffer and
// goes idle (rpIdle). The writer takes buffers strictly in ring order and
// hands each back only once written, so the callback never fills a buffer
// that is being written: when the writer falls a whole ring behind, the
// frames that find no free buffer are dropped and counted as lost buffers.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <portaudio.h>
#include <string>
#include <thread>

#include "framework/CallbackGate.h"
#include "framework/DeviceStream.h"
#include "framework/core/Meters.h"
#include "framework/core/SampleCoding.h"
#include "framework/core/SampleVector.h"

enum TRecordPhase : uint32_t {
  rpIdle = 0,
  rpStarting = 1,
  rpRecording = 2,
  rpStopping = 3,
};

// How a writer ended (0 while it runs or after a normal end).
enum TWriterResult : int {
  wrNone = 0,
  wrSizeLimit = 1,  // the data chunk reached the largest size a WAVE file holds
  wrBadParams = -1,
  wrCannotCreate = 102,  // the error list's "Cannot create file!"
  wrWriteError = 106,    // "File write error!"
};

struct TWriterParams {
  uint32_t sampleRate = 0;
  uint16_t channels = 0;
  int16_t bitDepth = 0;
  uint32_t channelMask = 0;  // 0: none
  std::string fileName;
  // Largest data chunk in bytes; 0 means the largest a RIFF file can hold.
  uint64_t dataLimit = 0;
};

// The library's close of a stream, run beside the dialog thread: a device
// that stops answering holds it in the library until it answers again, and
// must not hold the program with it. The closing thread sets `done` last.
struct TStreamCloser {
  std::atomic<bool> done{false};
  int result = 0;
};

struct TRecorderState;
using TRecorderGate = TCallbackGateOf<TRecorderState>;

struct TRecorderState {
  TRecorderState() = default;
  TRecorderState(const TRecorderState &) = delete;
  TRecorderState &operator=(const TRecorderState &) = delete;

  // Format of the open stream; set by the dialog thread while no callback runs.
  uint32_t sampleRate = 0;
  uint16_t channels = 0;
  int16_t bitDepth = 0;
  unsigned long sampleFormat = 0;
  uint32_t frameBytes = 0;
  TSampleCodec codec;  // the stream's stored samples

  // Test tone; written by the dialog before it sets testToneActive.
  std::atomic<double> toneLevel{0.0};      // 1/32767 of full scale, 0..32767
  std::atomic<double> toneFrequency{0.0};  // Hz
  std::atomic<int16_t> toneChannelMask{0};
  std::atomic<uint64_t> toneCounter{0};
  std::atomic<bool> testToneActive{false};
  TDither toneDither;  // plain rounding of the (already whole) tone samples

  // Levels: the callback writes them, the dialog polls them.
  TSampleVector samples;  // the last decoded input frame (callback only)
  TLevelVector rmsLevels;
  TLevelVector peakLevels;
  TRMSMeter rmsMeter;
  TPeakMeter peakMeter;

  // The record ring: lostBuffers counts per recording.
  uint32_t capacity = 0;  // frames per record buffer
  TAudioRing ring;
  std::atomic<uint32_t> phase{rpIdle};
  std::atomic<double> recordStartTime{0.0};
  std::atomic<int> writerResult{wrNone};
  std::thread writer;

  void *stream = nullptr;  // the open PortAudio stream
  // What the library's callbacks come through while a stream is open.
  TRecorderGate *gate = nullptr;
  // Callbacks since the open, watched by the dialog thread for a device
  // that stopped calling back.
  std::atomic<uint64_t> callbacks{0};
  uint64_t watchedCallbacks = 0;
  std::chrono::steady_clock::time_point watchedSince;
  // A close that did not end in time, still in the library (or ended since).
  std::shared_ptr<TStreamCloser> pendingClose;

  // The callback's own bookkeeping (no other thread touches it while a
  // callback may run; AbandonRecordStream takes it over once none can).
  bool cbRecording = false;
  bool cbWaiting = false;    // holds no buffer: the next one was not free
  uint32_t cbDropping = 0;   // frames still to drop as the current lost buffer
};

// The one state of the program.
TRecorderState &RecorderState();

// Frames per record buffer: about one second, a multiple of 1024 (the rate
// with its low 10 bits cleared), and never less than 1024.
uint32_t RecordCapacity(uint32_t rate);

// The parameters of the recording side of a stream (the playing side takes
// the same): the device's low input latency, no host-specific part.
PaStreamParameters RecordStreamParameters(const PaDeviceInfo &info, int device,
                                          uint16_t channels, unsigned long format);

// Sets the state up for a stream of this format: levels, meters (with their
// storage) and the ring, empty. 0 or a PortAudio code (-9997 rate 0, -9998
// no channels, -9995 no sample format for the depth).
int PrepareRecorder(TRecorderState &s, uint32_t rate, uint16_t channels, int16_t bitDepth);

// Opens and starts the stream on a device, for input and output (the test
// tone) or, when the device cannot play that many channels, input only.
// 0 or a PortAudio code; -9996 for a device that does not exist, paTimedOut
// while an earlier close is still in the library (RecordStreamStillClosing).
int OpenRecordStream(TRecorderState &s, uint32_t rate, int device, uint16_t channels,
                     int16_t bitDepth);
// Ends a recording still running, closes the stream and frees the meters.
// The close returns within a few seconds even when the device does not
// answer: the library's close is then let go, as AbandonRecordStream lets a
// stream go, and goes on by itself; the result is then paTimedOut.
int CloseRecordStream(TRecorderState &s);
// True while a close that was let go is still in the library after waiting
// a few seconds more for it: its device still does not answer, and no new
// stream is opened beside it.
bool RecordStreamStillClosing(TRecorderState &s);
// True when the open stream's device went away (its audio server died): the
// library stopped the stream by itself, or no callback came for several
// seconds. For the dialog thread, which then abandons the stream.
bool RecordStreamGone(TRecorderState &s);
// Lets go of a stream whose device went away, without waiting for it: no
// callback reaches the state any more, a recording ends at once with the
// frames that came (its writer closes the file with a valid header), the
// meters are freed, and the library's stream is left to the end of the
// process unclosed (closing it would wait for the dead device). Returns the
// writer's result (wrNone when no recording ran).
int AbandonRecordStream(TRecorderState &s);
// Seconds of stream time, 0 without an open stream.
double RecordStreamTime(const TRecorderState &s);

// The audio callback; public for tests that drive it with synthetic buffers.
int RecordStreamCallback(const void *input, void *output, unsigned long frames,
                         const PaStreamCallbackTimeInfo *timeInfo, PaStreamCallbackFlags flags,
                         void *user);

// Switches the test tone. The level is bounded to 0..32767, a frequency that
// is not a finite number plays silence.
void SetTestTone(TRecorderState &s, bool on, double level, double frequency, int16_t mask);

// Creates "<base>_NNNN.wav" for the first number from 1 to 9999 whose name is
// free, exclusively, so that no file is ever overwritten, even by a race.
// Returns the descriptor (name set) or -1 with errno (EEXIST: all taken).
int CreateRecordingFile(const std::string &base, std::string &name);

// Starts a recording into the file `fd` (the writer owns it from here on).
// False when the thread cannot start; the file is then removed.
bool StartRecording(TRecorderState &s, const TWriterParams &params, int fd);
// Asks the recording to end, waits for the writer and returns its result.
int StopRecording(TRecorderState &s);
bool RecordingActive(const TRecorderState &s);

// The writer: the WAVE header, the buffers in ring order while recording,
// the rest after the callback handed over its last buffer, and the sizes.
// A failed write ends the file at the last whole block written, with a
// header that states it; the result says why it ended.
int WaveWriterThread(TRecorderState &s, TWriterParams params, int fd);
