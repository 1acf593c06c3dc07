#include "app/views/bgd_renderer.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/object/module.h"
#include "platform/object/trace.h"

namespace fw {

namespace {

constexpr DWORD kFirstStopWait = 10000;

struct RendererList {
    std::mutex lock;
    std::vector<BgdRenderer*> renderers;
};

RendererList& Renderers() {
    static auto* list = new RendererList;  // outlives every renderer, also those of static objects
    return *list;
}

}  // namespace

CriticalSection& GetBgdRendererLock() {
    static auto* lock = new CriticalSection;
    return *lock;
}

BgdRenderer::BgdRenderer() {
    RendererList& list = Renderers();
    std::lock_guard guard(list.lock);
    list.renderers.push_back(this);
}

BgdRenderer::~BgdRenderer() {
    RendererList& list = Renderers();
    std::lock_guard guard(list.lock);
    auto& renderers = list.renderers;
    if (auto found = std::find(renderers.begin(), renderers.end(), this); found != renderers.end())
        renderers.erase(found);
    StopThread();
}

bool BgdRenderer::Start(ThreadPriority priority, const std::string& thread_name) {
    StopThread();
    _ended.ResetEvent();
    _quit.ResetEvent();
    if (!_thread.Start(thread_name, [this](Thread&) { return ThreadProc(); })) {
        TracePrintf("BgdRenderer::Start - can't start the %s thread\n", thread_name.c_str());
        _ended.Set();
        return false;
    }
    _thread.SetPriority(priority);
    return true;
}

void BgdRenderer::SetActive(bool active, bool wait) {
    std::unique_lock guard(_lock);
    if (active) {
        _wake_pending = true;
        if (!_run.IsSet()) {
            _paused = 0;
            _idle.ResetEvent();
            _run.Set();
        }
        return;
    }
    _paused = 1;
    if (wait && IsRunning() && _run.IsSet()) {
        guard.unlock();
        _idle.Wait();
    }
}

void BgdRenderer::StopThread() {
    std::unique_lock guard(_lock);
    _paused = 1;
    if (_ended.IsSet()) {
        guard.unlock();
        _thread.Join();
        return;
    }
    _quit.Set();
    _run.Set();
    guard.unlock();
    if (!_ended.Wait(kFirstStopWait)) {
        TracePrintf("BgdRenderer::~BgdRenderer - thread still running after 10 seconds\n");
        _ended.Wait();
    }
    _thread.Join();
}

void BgdRenderer::StopAll() {
    RendererList& list = Renderers();
    std::lock_guard guard(list.lock);
    for (BgdRenderer* renderer : list.renderers) renderer->StopThread();
    list.renderers.clear();
}

DWORD BgdRenderer::ThreadProc() {
    CoInitializeEx(nullptr, 0);
    while (!_quit.IsSet()) {
        _run.Wait();
        {
            std::lock_guard guard(_lock);
            _wake_pending = false;
        }
        if (RenderStep() && _paused == 0) continue;
        std::lock_guard guard(_lock);
        if (_wake_pending && _paused == 0 && !_quit.IsSet()) continue;
        _idle.Set();
        _run.ResetEvent();
    }
    CoUninitialize();
    _ended.Set();
    return 0;
}

}  // namespace fw
