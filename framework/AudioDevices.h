#pragma once
// The audio-device layer as the frame sees it: the library-wide steps of a
// run. The device streams themselves live in DeviceStream.h.

#include <cstdint>
#include <cstdio>
#include <string>

// Initialises the audio library; 0 or a negative library code. Each
// successful call must be matched by one AudioLibraryTerminate. Before the
// first initialisation the ALSA and JACK libraries are told to keep their
// diagnostics off standard error, and JACK is told never to start a server.
int AudioLibraryInit();
// Undoes one successful AudioLibraryInit; does nothing when none is left.
// Once a stream was abandoned the library is left as it is (the process
// is about to end).
void AudioLibraryTerminate();
// Records that a stream whose device stopped calling back is left open:
// stopping or closing it (or terminating the library) would block in the
// library waiting for that device.
void AudioLibraryAbandonStream();
// True between a successful AudioLibraryInit and its AudioLibraryTerminate.
bool AudioLibraryReady();
// Prints the device list shown by "-help" to `out` (errors to standard
// error). Returns 0, or the negative library code when no list is available.
int ListDevices(FILE *out);
// Text of a negative audio-library code (for the error list).
const char *AudioErrorText(int code);
// Name of a device by its 0-based index; empty when there is no such device
// or the library is not initialised.
std::string GetDeviceName(int index);

// The directions of a device open, for DeviceOpenCause.
enum TDeviceUse : int { duRecord = 1, duPlay = 2, duDuplex = 3 };
// Why a device cannot be opened with this format, in words for the user:
// the index (0-based) is not one of the devices, or the device does not
// offer the channel count, sample depth or rate asked for, with what it
// offers; a bit depth of 0 is left out of the test. Without such a cause,
// the library's text of `error` (the code of the failed open; 0 when not
// known). The library must be initialised. `listHint` follows the count of
// devices where the index is not one of them: where the user finds the list.
std::string DeviceOpenCause(int index, TDeviceUse use, uint32_t rate, uint16_t channels,
                            int16_t bitDepth, int error, const char *listHint = " (-help lists them)");
// How a message names a device: "device N (name)" by its number in the
// "-help" list, or "device N" when there is no such device.
std::string DeviceLabel(int index);
