#pragma once

// Wave input by buffers: the caller queues buffers, the input fills them in order from the sound
// input (SoundInput) on a thread of its own and signals an event for each one it has filled. One
// input can be open at a time; a second open is answered "allocated".

#include "platform/graph/formats.h"
#include "platform/multimedia/mixer_api.h"

namespace fw {
class Event;
}

struct WaveInHandle;
using HWAVEIN = WaveInHandle*;

inline constexpr UINT WAVE_MAPPER = 0xFFFFFFFF;
inline constexpr DWORD CALLBACK_NULL = 0;
inline constexpr DWORD CALLBACK_EVENT = 0x00050000;
inline constexpr MMRESULT WAVERR_STILLPLAYING = 33;
inline constexpr DWORD WHDR_DONE = 1;
inline constexpr DWORD WHDR_PREPARED = 2;
inline constexpr DWORD WHDR_INQUEUE = 16;

struct WAVEHDR {
    char* lpData;
    DWORD dwBufferLength;
    DWORD dwBytesRecorded;
    DWORD_PTR dwUser;
    DWORD dwFlags;
    DWORD dwLoops;
    WAVEHDR* lpNext;
    DWORD_PTR reserved;
};

UINT waveInGetNumDevs();
// With CALLBACK_EVENT, `callback` is a fw::Event* that is set whenever a buffer is done.
MMRESULT waveInOpen(HWAVEIN* input, UINT device, const WAVEFORMATEX* format, DWORD_PTR callback,
                    DWORD_PTR instance, DWORD flags);
// WAVERR_STILLPLAYING while buffers are queued; the input stays open then.
MMRESULT waveInClose(HWAVEIN input);
MMRESULT waveInPrepareHeader(HWAVEIN input, WAVEHDR* header, UINT size);
MMRESULT waveInUnprepareHeader(HWAVEIN input, WAVEHDR* header, UINT size);
MMRESULT waveInAddBuffer(HWAVEIN input, WAVEHDR* header, UINT size);
MMRESULT waveInStart(HWAVEIN input);
MMRESULT waveInStop(HWAVEIN input);
// Stops and hands every queued buffer back as done.
MMRESULT waveInReset(HWAVEIN input);
