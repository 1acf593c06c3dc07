/*
 * Keeps one buffer going round between the wave input and a worker thread. On opens the input,
 * queues the buffer and starts the thread; ThreadMain queues it again once the driver has let go
 * of it; Off signals the thread, closes the input and joins. _thread doubles as the on/off state
 * and is tested without a lock, so On and Off must not run at the same time.
 */
#include "app/media/audio/wave_meter.h"

#include "platform/object/trace.h"
#include "platform/system/thread.h"

namespace fw {

namespace {
constexpr DWORD kBufferWaitMs = 1000;
// Longer than kBufferWaitMs, so a thread that has just begun a 1000 ms wait can still get back to
// the stop test in time.
constexpr DWORD kStopWaitMs = 1500;

WAVEFORMATEX MeterFormat() {
    return PcmWaveFormat(22050, 16, 2);
}
}  // namespace

WaveMeter::WaveMeter() = default;

WaveMeter::~WaveMeter() {
    if (_thread)
        Off();
}

bool WaveMeter::On() {
    if (_thread)
        return false;
    _buffer_done.ResetEvent();
    _stop.ResetEvent();
    _stopped.ResetEvent();
    const WAVEFORMATEX format = MeterFormat();
    const MMRESULT result = waveInOpen(&_input, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(&_buffer_done), 0,
                                       CALLBACK_EVENT);
    if (result == MMSYSERR_ALLOCATED) {
        TracePrintf("WaveMeter::On() - audio device already allocated\n");
        return false;
    }
    if (result != MMSYSERR_NOERROR)
        return false;
    _header = WAVEHDR{};
    _header.lpData = _buffer;
    _header.dwBufferLength = kBufferBytes;
    waveInPrepareHeader(_input, &_header, sizeof(WAVEHDR));
    waveInAddBuffer(_input, &_header, sizeof(WAVEHDR));
    _thread = std::make_unique<std::thread>([this] {
        SetCurrentThreadName("WaveMeter");
        ThreadMain();
    });
    return waveInStart(_input) == MMSYSERR_NOERROR;
}

void WaveMeter::ThreadMain() {
    for (;;) {
        if (_stop.Wait(0)) {
            _stopped.Set();
            return;
        }
        // A wake-up alone does not prove that the driver has finished with the buffer; the flag
        // does, and a buffer still queued must not be queued again.
        if (!(_header.dwFlags & WHDR_INQUEUE))
            waveInAddBuffer(_input, &_header, sizeof(WAVEHDR));
        if (!_buffer_done.Wait(kBufferWaitMs))
            return;
    }
}

bool WaveMeter::Off() {
    if (!_thread)
        return false;
    _stop.Set();
    if (!_stopped.Wait(kStopWaitMs))
        TracePrintf("WaveMeter::Off() stop thread timeout\n");
    MMRESULT result = waveInClose(_input);
    // The input cannot close while it holds a queued buffer; waveInReset hands the buffer back, so
    // the close is then tried again.
    if (result == WAVERR_STILLPLAYING) {
        TracePrintf("WaveMeter::Off() Still playing 1\n");
        const MMRESULT reset = waveInReset(_input);
        if (reset != MMSYSERR_NOERROR)
            TracePrintf("WaveMeter::Off() waveInReset %d\n", int(reset));
        _buffer_done.Wait(kBufferWaitMs);
        result = waveInClose(_input);
        if (result != MMSYSERR_NOERROR)
            TracePrintf("WaveMeter::Off() Still playing 2\n");
    }
    // The thread has ended or ends within one buffer wait; it is joined, never left running.
    _thread->join();
    // Destroying a std::thread that is still joinable ends the program, so the join comes first.
    _thread.reset();
    _input = nullptr;
    return true;
}

}  // namespace fw
