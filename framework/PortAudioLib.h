#pragma once
// PortAudio is loaded when a run first names a device (or asks for the
// device list), not when a tool starts: a console tool that never touches a
// device does not pay for loading the audio libraries.

#include <portaudio.h>

struct TPortAudio {
  decltype(&Pa_Initialize) Initialize;
  decltype(&Pa_Terminate) Terminate;
  decltype(&Pa_GetDeviceCount) GetDeviceCount;
  decltype(&Pa_GetDeviceInfo) GetDeviceInfo;
  decltype(&Pa_GetErrorText) GetErrorText;
  decltype(&Pa_OpenStream) OpenStream;
  decltype(&Pa_StartStream) StartStream;
  decltype(&Pa_StopStream) StopStream;
  decltype(&Pa_CloseStream) CloseStream;
  decltype(&Pa_IsStreamStopped) IsStreamStopped;
  decltype(&Pa_IsStreamActive) IsStreamActive;
  decltype(&Pa_GetStreamInfo) GetStreamInfo;
  decltype(&Pa_GetStreamTime) GetStreamTime;
  decltype(&Pa_IsFormatSupported) IsFormatSupported;
  decltype(&Pa_GetHostApiInfo) GetHostApiInfo;
};

// The library's entry points, loaded on the first call; null when it cannot
// be loaded. ALSA's and JACK's diagnostics are silenced as it loads.
const TPortAudio *PortAudio();

// Both directions of an open on one device: the same device, channel count
// and sample format, each with the device's low latency.
inline void SetStreamParameters(PaStreamParameters &in, PaStreamParameters &out, int device,
                                const PaDeviceInfo &info, int channels, PaSampleFormat format) {
  in = out = PaStreamParameters{};
  in.device = out.device = device;
  in.channelCount = out.channelCount = channels;
  in.sampleFormat = out.sampleFormat = format;
  in.suggestedLatency = info.defaultLowInputLatency;
  out.suggestedLatency = info.defaultLowOutputLatency;
}
