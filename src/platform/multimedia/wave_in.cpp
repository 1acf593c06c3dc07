/*
 * Records sound through the waveIn calls on top of a SoundInput, with one handle open at a time.
 * The caller queues prepared buffers; a worker thread started by waveInOpen fills them in order,
 * marks each WHDR_DONE and signals the caller's event. The handle's mutex guards the queue and the
 * running and quit flags. Filling starts only after waveInStart, and waveInClose refuses while
 * buffers are queued, so waveInReset has to come first then.
 */
#include "platform/multimedia/wave_in.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/multimedia/sound_input.h"
#include "platform/system/sync.h"

namespace {
std::atomic<bool> g_input_open{false};
}

struct WaveInHandle {
    std::unique_ptr<fw::SoundInput> input;
    fw::Event* done_event = nullptr;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<WAVEHDR*> queue;
    bool running = false;
    bool quit = false;
    std::thread worker;

    void Signal() {
        if (done_event)
            done_event->Set();
    }
    void Run() {
        std::unique_lock lock(mutex);
        for (;;) {
            // Buffers may be queued before waveInStart; they wait here until both conditions hold.
            wake.wait(lock, [&] { return quit || (running && !queue.empty()); });
            if (quit)
                return;
            WAVEHDR* header = queue.front();
            // The read runs without the lock, so the other calls need not wait for a whole buffer
            // to fill. The header stays at the front of the queue meanwhile.
            lock.unlock();
            const bool ok = input->Read(reinterpret_cast<BYTE*>(header->lpData), header->dwBufferLength);
            lock.lock();
            // A reset may have handed the buffer back while it was being filled.
            if (queue.empty() || queue.front() != header)
                continue;
            queue.pop_front();
            header->dwBytesRecorded = ok ? header->dwBufferLength : 0;
            // The flags change before the event is set, so a woken caller already finds WHDR_DONE.
            header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
            Signal();
            // After a failed read the remaining buffers stay queued until waveInStart or
            // waveInReset.
            if (!ok)
                running = false;
        }
    }
};

UINT waveInGetNumDevs() {
    return fw::SoundInput::Available() ? 1 : 0;
}

MMRESULT waveInOpen(HWAVEIN* input, UINT device, const WAVEFORMATEX* format, DWORD_PTR callback, DWORD_PTR,
                    DWORD flags) {
    if (!input || !format)
        return MMSYSERR_INVALPARAM;
    *input = nullptr;
    if (device != WAVE_MAPPER && device != 0)
        return MMSYSERR_BADDEVICEID;
    if ((flags & 0xF0000) != CALLBACK_NULL && (flags & 0xF0000) != CALLBACK_EVENT)
        return MMSYSERR_INVALFLAG;
    // Test and claim are one atomic step, so of two simultaneous opens only one goes on. The
    // failure path below must give the claim back.
    if (g_input_open.exchange(true))
        return MMSYSERR_ALLOCATED;
    auto handle = std::make_unique<WaveInHandle>();
    handle->input = fw::SoundInput::Open(*format);
    if (!handle->input) {
        g_input_open = false;
        // If a device exists but did not open, it is reported as in use.
        return fw::SoundInput::Available() ? MMSYSERR_ALLOCATED : MMSYSERR_NODRIVER;
    }
    if ((flags & 0xF0000) == CALLBACK_EVENT)
        handle->done_event = reinterpret_cast<fw::Event*>(callback);
    WaveInHandle* raw = handle.get();
    handle->worker = std::thread([raw] { raw->Run(); });
    *input = handle.release();
    return MMSYSERR_NOERROR;
}

MMRESULT waveInClose(HWAVEIN input) {
    if (!input)
        return MMSYSERR_INVALHANDLE;
    {
        std::lock_guard lock(input->mutex);
        if (!input->queue.empty())
            return WAVERR_STILLPLAYING;
        // Set under the lock so that the worker cannot miss it between testing its condition and
        // going to sleep.
        input->quit = true;
    }
    input->wake.notify_all();
    // The worker uses the handle until it returns, so the join must precede the delete. The claim
    // is released last, when the input is gone.
    input->worker.join();
    delete input;
    g_input_open = false;
    return MMSYSERR_NOERROR;
}

MMRESULT waveInPrepareHeader(HWAVEIN input, WAVEHDR* header, UINT size) {
    if (!input)
        return MMSYSERR_INVALHANDLE;
    if (!header || size < sizeof(WAVEHDR) || !header->lpData)
        return MMSYSERR_INVALPARAM;
    header->dwFlags |= WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT waveInUnprepareHeader(HWAVEIN input, WAVEHDR* header, UINT size) {
    if (!input)
        return MMSYSERR_INVALHANDLE;
    if (!header || size < sizeof(WAVEHDR))
        return MMSYSERR_INVALPARAM;
    if (header->dwFlags & WHDR_INQUEUE)
        return WAVERR_STILLPLAYING;
    header->dwFlags &= ~WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT waveInAddBuffer(HWAVEIN input, WAVEHDR* header, UINT size) {
    if (!input)
        return MMSYSERR_INVALHANDLE;
    if (!header || size < sizeof(WAVEHDR) || !(header->dwFlags & WHDR_PREPARED))
        return MMSYSERR_INVALPARAM;
    {
        std::lock_guard lock(input->mutex);
        // Refuses a buffer that is already queued; tested under the lock because the worker clears
        // this flag under it.
        if (header->dwFlags & WHDR_INQUEUE)
            return MMSYSERR_INVALPARAM;
        header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
        header->dwBytesRecorded = 0;
        input->queue.push_back(header);
    }
    input->wake.notify_all();
    return MMSYSERR_NOERROR;
}

MMRESULT waveInStart(HWAVEIN input) {
    if (!input)
        return MMSYSERR_INVALHANDLE;
    {
        std::lock_guard lock(input->mutex);
        // Restarts the input only when recording was stopped, so a second call does not disturb a
        // running one.
        if (!input->running)
            input->input->Restart();
        input->running = true;
    }
    input->wake.notify_all();
    return MMSYSERR_NOERROR;
}

MMRESULT waveInStop(HWAVEIN input) {
    if (!input)
        return MMSYSERR_INVALHANDLE;
    std::lock_guard lock(input->mutex);
    // The queue is kept, and a buffer being filled is still completed and handed back.
    input->running = false;
    return MMSYSERR_NOERROR;
}

MMRESULT waveInReset(HWAVEIN input) {
    if (!input)
        return MMSYSERR_INVALHANDLE;
    std::lock_guard lock(input->mutex);
    input->running = false;
    // Buffers return marked done with dwBytesRecorded still 0 from waveInAddBuffer, and one signal
    // covers them all.
    for (WAVEHDR* header : input->queue)
        header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    const bool any = !input->queue.empty();
    input->queue.clear();
    if (any)
        input->Signal();
    return MMSYSERR_NOERROR;
}
