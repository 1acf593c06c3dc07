#include "platform/graph/sync.h"

#include <vector>

namespace fw::graph {

REFERENCE_TIME ClockNow() {
    return REFERENCE_TIME(fw::Clock::TickMs64()) * MILLISECONDS;
}

void SleepMs(DWORD ms) {
    fw::Clock::SleepMs(ms);
}

}  // namespace fw::graph

DWORD WaitForEvents(CAMEvent* const* events, DWORD count, DWORD timeout_ms) {
    std::vector<fw::Waitable*> list(events, events + count);
    return fw::WaitForAny(std::span<fw::Waitable* const>(list.data(), list.size()), timeout_ms);
}

CAMThread::~CAMThread() {
    Close();
}

BOOL CAMThread::Create() {
    CAutoLock lock(&m_AccessLock);
    if (_thread.joinable())
        return FALSE;
    _ended.store(false);
    _reply_event.Reset();
    _thread = std::thread([this] {
        ThreadProc();
        // Wakes a caller whose command arrived after the worker's last answer.
        _ended.store(true);
        _reply_event.Set();
    });
    return TRUE;
}

DWORD CAMThread::CallWorker(DWORD command) {
    CAutoLock lock(&m_AccessLock);
    if (!_thread.joinable() || _ended.load())
        return DWORD(E_FAIL);
    _param.store(command);
    _request_event.Set();
    _reply_event.Wait();
    // A reply takes the request away; a request still standing was never taken.
    if (_request_event.IsSet()) {
        _request_event.Reset();
        return DWORD(E_FAIL);
    }
    return _return_value.load();
}

void CAMThread::Close() {
    // Under the callers' lock, so that no command is sent while the thread is being forgotten.
    CAutoLock lock(&m_AccessLock);
    if (_thread.joinable())
        _thread.join();
}

DWORD CAMThread::GetRequest() {
    _request_event.Wait();
    return _param.load();
}

BOOL CAMThread::CheckRequest(DWORD* command) {
    if (!_request_event.IsSet())
        return FALSE;
    if (command)
        *command = _param.load();
    return TRUE;
}

void CAMThread::Reply(DWORD value) {
    _return_value.store(value);
    _request_event.Reset();
    _reply_event.Set();
}
