#include "app/capture/output_event_thread.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <utility>

#include "app/capture/outputter.h"
#include "common/graph/check_hresult.h"
#include "platform/graph/errors.h"
#include "platform/graph/sync.h"
#include "platform/object/com_ptr.h"
#include "platform/object/trace.h"
#include "platform/system/clock.h"

namespace fw {
namespace {

constexpr uint32_t kStopPollMs = 100;
constexpr uint32_t kStopTimeoutMs = 10000;

}  // namespace

struct OutputEventThread::Shared {
    std::atomic<int> state{kNone};
    CAMEvent stop_event{TRUE};
    ComPtr<IMediaEvent> media_event;
    OAEVENT event_handle = 0;
    // Held while the thread handles an event on the outputter; null once the outputter let it go.
    std::mutex owner_lock;
    Outputter* owner = nullptr;
    EndNotice notice = nullptr;
    std::thread thread;
    // While the thread pauses the outputter at the end of the movie, and whether a close was left
    // to it meanwhile.
    std::mutex pending_lock;
    bool pausing = false;
    bool close_pending = false;
    std::atomic<HRESULT> aborted{S_OK};
};

void OutputEventThread::Start(Outputter* owner, IMediaEvent* media_event, OAEVENT event_handle,
                              EndNotice notice) {
    Release();
    auto shared = std::make_shared<Shared>();
    shared->media_event = media_event;
    shared->event_handle = event_handle;
    shared->owner = owner;
    shared->notice = notice;
    // Reset before the thread starts, so that a stop asked for at once is not lost.
    shared->stop_event.Reset();
    shared->state = kRunning;
    _shared = shared;
    shared->thread = std::thread([shared] { Run(shared); });
}

void OutputEventThread::Run(const std::shared_ptr<Shared>& shared) {
    CoInitialize(nullptr);
    // The thread's priority is only a hint here.
    CAMEvent* const graph_event = CAMEvent::FromHandle(reinterpret_cast<HEVENT>(shared->event_handle));
    CAMEvent* const events[] = {&shared->stop_event, graph_event};
    const ComPtr<IMediaEvent> media_event = shared->media_event;
    graph_event->Reset();
    while (shared->state.load() == kRunning) {
        WaitForEvents(events, 2, INFINITE);
        if (!media_event)
            shared->state = kStopping;
        if (shared->state.load() != kRunning)
            break;
        LONG code = 0;
        LONG_PTR param1 = 0, param2 = 0;
        const HRESULT hr = media_event->GetEvent(&code, &param1, &param2, 0);
        if (hr == E_ABORT)
            continue;  // woken with nothing waiting
        if (FAILED(hr))
            break;
        // The outputter learns of a stream that failed from its own thread, as it plays.
        if (code == EC_ERRORABORT)
            shared->aborted = FAILED(HRESULT(param1)) ? HRESULT(param1) : E_FAIL;
        if (code == EC_COMPLETE) {
            std::lock_guard hold(shared->owner_lock);
            if (Outputter* const owner = shared->owner) {
                {
                    std::lock_guard pending(shared->pending_lock);
                    shared->pausing = true;
                }
                owner->Pause();
                bool close = false;
                {
                    std::lock_guard pending(shared->pending_lock);
                    shared->pausing = false;
                    close = std::exchange(shared->close_pending, false);
                }
                if (close)
                    owner->Close();
                else if (shared->notice)
                    shared->notice();
            }
        }
        CheckHResult(media_event->FreeEventParams(code, param1, param2), "FreeEventParams");
    }
    shared->state = kNone;
    CoUninitialize();
}

int OutputEventThread::GetState() const {
    return _shared ? _shared->state.load() : kNone;
}

HRESULT OutputEventThread::Aborted() const {
    return _shared ? _shared->aborted.load() : S_OK;
}

void OutputEventThread::Stop() {
    const std::shared_ptr<Shared> shared = _shared;
    if (!shared)
        return;
    // The thread itself, finishing a close: it ends when it is back in its loop.
    if (shared->thread.get_id() == std::this_thread::get_id()) {
        shared->state = kStopping;
        shared->stop_event.Set();
        return;
    }
    if (shared->state.load() != kRunning) {
        if (shared->thread.joinable() && shared->state.load() == kNone)
            shared->thread.join();
        return;
    }
    shared->state = kStopping;
    shared->stop_event.Set();
    const uint64_t start = Clock::TickMs64();
    while (shared->state.load() == kStopping) {
        if (Clock::TickMs64() - start > kStopTimeoutMs) {
            TracePrintf("%s::Cleanup: Thread shutdown timeout\n", _owner_name);
            // Never killed: it ends on its own, on the state it keeps alive.
            if (shared->thread.joinable())
                shared->thread.detach();
            return;
        }
        Clock::SleepMs(kStopPollMs);
    }
    if (shared->thread.joinable())
        shared->thread.join();
}

void OutputEventThread::Release() {
    const std::shared_ptr<Shared> shared = _shared;
    if (!shared)
        return;
    if (shared->state.load() == kRunning) {
        shared->state = kStopping;
        shared->stop_event.Set();
    }
    {
        std::lock_guard hold(shared->owner_lock);
        shared->owner = nullptr;
    }
    // Only now: a close the thread was finishing reads it.
    _shared.reset();
    if (shared->thread.joinable()) {
        if (shared->state.load() == kNone && shared->thread.get_id() != std::this_thread::get_id())
            shared->thread.join();
        else
            shared->thread.detach();
    }
}

void OutputEventThread::WaitWhileHandling() {
    const std::shared_ptr<Shared> shared = _shared;
    if (!shared || shared->thread.get_id() == std::this_thread::get_id())
        return;
    // The thread holds it while it handles an event, a close left to it included.
    std::lock_guard hold(shared->owner_lock);
}

bool OutputEventThread::LeaveCloseToThread() {
    const std::shared_ptr<Shared> shared = _shared;
    if (!shared || shared->thread.get_id() == std::this_thread::get_id())
        return false;
    std::lock_guard pending(shared->pending_lock);
    if (!shared->pausing)
        return false;
    shared->close_pending = true;
    shared->state = kStopping;
    shared->stop_event.Set();
    return true;
}

bool OutputEventThread::IsClosePending() const {
    const std::shared_ptr<Shared> shared = _shared;
    if (!shared)
        return false;
    std::lock_guard pending(shared->pending_lock);
    return shared->close_pending;
}

}  // namespace fw
