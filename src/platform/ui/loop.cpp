// The UI thread's queue and loops: posted and sent messages, tasks from other threads,
// timers, and the paint messages made for invalid windows once the queue is empty.

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QTimer>

#include <chrono>
#include <clocale>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <thread>

#include "platform/object/trace.h"
#include "platform/system/clock.h"
#include "platform/ui/app.h"
#include "platform/ui/dialog.h"
#include "platform/ui/keyboard_layout.h"
#include "platform/ui/window_record.h"

namespace fw::ui {
void InstallInputFilter();
}

namespace {

using fw::ui::WindowRecord;

struct SendSync {
    std::mutex lock;
    std::condition_variable done_signal;
    bool done = false;
    LRESULT result = 0;
};

struct QueueItem {
    enum class Kind { kPosted, kSent, kTask } kind = Kind::kPosted;
    MSG msg;
    std::uint32_t keys = 0;  // the modifier keys and buttons held when the message was made
    bool pointer = false;    // a message of the pointer, aimed when it is taken
    HWND capture = nullptr;  // the capture when it was made
    HWND under = nullptr;    // the window beneath the pointer then
    std::shared_ptr<SendSync> sync;
    std::function<void()> task;
};

struct LoopState {
    std::mutex lock;
    std::deque<QueueItem> posted;
    std::deque<QueueItem> urgent;  // sent messages and tasks, run before anything posted
    std::atomic<bool> paint_pending{false};
    std::atomic<bool> started{false};
    std::thread::id ui_thread;
    bool shut_down = false;
};

LoopState& Loop() {
    static LoopState* state = new LoopState;  // lives until exit; workers may still post
    return *state;
}

thread_local MSG* t_current_message = nullptr;
int g_dispatch_depth = 0;
QTimer* g_wake_timer = nullptr;

struct HookEntry {
    int kind;
    HOOKPROC proc;
};
std::vector<HookEntry*> g_hooks;  // UI thread only


}  // namespace

namespace fw::ui {

// Timers run on the program's clock, which a test may speed up.
std::int64_t NowMs() { return static_cast<std::int64_t>(fw::Clock::TickMs64()); }

void WakeLoop() {
    if (!Loop().started) return;
    if (auto* dispatcher = QAbstractEventDispatcher::instance(qApp ? qApp->thread() : nullptr)) dispatcher->wakeUp();
}

void NotePaintPending() {
    Loop().paint_pending = true;
    WakeLoop();
}

void AssertUiThread(const char* what) {
    if (!fw::IsUiThread()) fw::TracePrintf("%s - called from a thread other than the UI thread\n", what);
}

void QueueMessage(const MSG& msg, bool front) {
    auto& loop = Loop();
    {
        std::lock_guard guard(loop.lock);
        QueueItem item;
        item.msg = msg;
        item.keys = KeySnapshot();
        if (front) {
            loop.posted.push_front(std::move(item));
        } else {
            loop.posted.push_back(std::move(item));
        }
    }
    WakeLoop();
}

void DiscardPosted(HWND hwnd) {
    auto& loop = Loop();
    std::lock_guard guard(loop.lock);
    std::erase_if(loop.posted, [hwnd](const QueueItem& item) {
        return !item.pointer && item.msg.hwnd == hwnd && item.msg.message != WM_QUIT;
    });
}

void QueuePointerMessage(const MSG& msg, HWND under) {
    auto& loop = Loop();
    {
        std::lock_guard guard(loop.lock);
        QueueItem item;
        item.msg = msg;
        item.keys = KeySnapshot();
        item.pointer = true;
        item.capture = ::GetCapture();
        item.under = under;
        loop.posted.push_back(std::move(item));
    }
    WakeLoop();
}

}  // namespace fw::ui

namespace {

// The toolkit hands over all the pointer's events waiting at once, and they are queued before any
// is handled; a window that takes or releases the capture while handling one (a pop-up letting
// go of it as the pointer comes over its list) must still get the ones behind it.
void AimPointerMessage(QueueItem& item) {
    if (!item.pointer) return;
    const HWND capture = ::GetCapture();
    if (capture == item.capture) return;
    const HWND target = capture ? capture : item.under;
    if (!target || target == item.msg.hwnd || !fw::ui::Find(target)) return;
    POINT local = item.msg.pt;
    ::ScreenToClient(target, &local);
    item.msg.hwnd = target;
    item.msg.lParam = MAKELPARAM(local.x, local.y);
}

LRESULT RunProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    auto record = fw::ui::Find(hwnd);
    if (!record || !record->proc) return 0;
    MSG current;
    current.hwnd = hwnd;
    current.message = message;
    current.wParam = wparam;
    current.lParam = lparam;
    current.time = static_cast<DWORD>(fw::ui::NowMs());
    POINT pt;
    GetCursorPos(&pt);
    current.pt = pt;
    MSG* saved = t_current_message;
    t_current_message = &current;
    ++g_dispatch_depth;
    const LRESULT result = record->proc(hwnd, message, wparam, lparam);
    --g_dispatch_depth;
    t_current_message = saved;
    return result;
}

// Runs sent messages and tasks that other threads queued; true when any ran. What they queue
// in turn waits for the next turn of the loop.
bool RunUrgent() {
    auto& loop = Loop();
    bool ran = false;
    std::size_t waiting;
    {
        std::lock_guard guard(loop.lock);
        waiting = loop.urgent.size();
    }
    for (; waiting > 0; --waiting) {
        QueueItem item;
        {
            std::lock_guard guard(loop.lock);
            if (loop.urgent.empty()) break;
            item = std::move(loop.urgent.front());
            loop.urgent.pop_front();
        }
        ran = true;
        if (item.kind == QueueItem::Kind::kTask) {
            ++g_dispatch_depth;
            item.task();
            --g_dispatch_depth;
        } else {
            const LRESULT result = RunProc(item.msg.hwnd, item.msg.message, item.msg.wParam, item.msg.lParam);
            std::lock_guard guard(item.sync->lock);
            item.sync->result = result;
            item.sync->done = true;
            item.sync->done_signal.notify_all();
        }
    }
    return ran;
}

// The next timer that is due, as a WM_TIMER message; false when none is. Only taking it starts the
// timer's next period: a look that leaves the queue as it is leaves the timer due, so that the wait
// after it still gets it.
bool TakeDueTimer(HWND filter, MSG* msg, std::int64_t* next_due, bool remove) {
    const std::int64_t now = fw::ui::NowMs();
    for (const auto& record : fw::ui::AllWindows()) {
        if (filter && record->handle != filter) continue;
        for (auto& [id, timer] : record->timers) {
            if (timer.due_ms <= now) {
                if (remove) timer.due_ms = now + timer.interval_ms;
                msg->hwnd = record->handle;
                msg->message = WM_TIMER;
                msg->wParam = id;
                msg->lParam = reinterpret_cast<LPARAM>(timer.proc);
                msg->time = static_cast<DWORD>(now);
                return true;
            }
            if (next_due) *next_due = std::min(*next_due, timer.due_ms);
        }
    }
    return false;
}

bool TakePaint(HWND filter, MSG* msg) {
    auto& loop = Loop();
    // The flag is cleared before the windows are looked at, never after: a worker that invalidates
    // a window meanwhile sets it again, and its paint is not lost until the next input.
    if (!loop.paint_pending.exchange(false)) return false;
    bool any = false;
    for (const auto& record : fw::ui::AllWindows()) {
        if (!record->created || record->destroying) continue;
        std::lock_guard guard(record->lock);
        if (record->invalid.isEmpty()) continue;
        if (filter && record->handle != filter) {
            any = true;
            continue;
        }
        msg->hwnd = record->handle;
        msg->message = WM_PAINT;
        msg->wParam = 0;
        msg->lParam = 0;
        msg->time = static_cast<DWORD>(fw::ui::NowMs());
        loop.paint_pending = true;  // other windows may still be invalid
        return true;
    }
    if (any) loop.paint_pending = true;
    return false;
}

bool Matches(const MSG& msg, HWND hwnd, UINT first, UINT last) {
    if (hwnd && msg.hwnd != hwnd) return false;
    if (first == 0 && last == 0) return true;
    return msg.message >= first && msg.message <= last;
}

// Takes the next message for a loop: posted first, then timers that are due, then paints.
bool NextMessage(MSG* msg, HWND hwnd, UINT first, UINT last, bool remove, std::int64_t* next_due) {
    auto& loop = Loop();
    if (g_dispatch_depth == 0) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    RunUrgent();
    {
        std::lock_guard guard(loop.lock);
        for (auto it = loop.posted.begin(); it != loop.posted.end(); ++it) {
            if (remove) AimPointerMessage(*it);
            if (it->msg.message == WM_QUIT || Matches(it->msg, hwnd, first, last)) {
                *msg = it->msg;
                if (remove) {
                    fw::ui::SetMessageKeys(it->keys);
                    loop.posted.erase(it);
                }
                return true;
            }
        }
    }
    if (first == 0 && last == 0 ? true : (WM_TIMER >= first && WM_TIMER <= last)) {
        if (TakeDueTimer(hwnd, msg, next_due, remove)) return true;
    }
    if (first == 0 && last == 0 ? true : (WM_PAINT >= first && WM_PAINT <= last)) {
        if (TakePaint(hwnd, msg)) return true;
    }
    return false;
}

void WaitForWork(std::int64_t next_due) {
    auto& loop = Loop();
    {
        std::lock_guard guard(loop.lock);
        if (!loop.posted.empty() || !loop.urgent.empty()) return;
    }
    if (g_wake_timer) {
        const std::int64_t wait = next_due == INT64_MAX ? -1 : std::max<std::int64_t>(0, next_due - fw::ui::NowMs());
        if (wait >= 0) {
            // The wait is in clock time; the toolkit's timer runs in real time.
            const auto deadline = fw::Clock::RealDeadline(static_cast<uint32_t>(std::min<std::int64_t>(wait, 1 << 30)));
            const auto real = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
            g_wake_timer->start(static_cast<int>(std::clamp<long long>(real, 0, 1 << 30)));
        } else {
            g_wake_timer->stop();
        }
    }
    if (auto* dispatcher = QAbstractEventDispatcher::instance()) {
        dispatcher->processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
    }
}

bool RunGetMessageHooks(MSG* msg) {
    if (g_hooks.empty()) return false;
    for (auto it = g_hooks.rbegin(); it != g_hooks.rend(); ++it) {
        if ((*it)->kind == WH_GETMESSAGE) {
            (*it)->proc(HC_ACTION, PM_REMOVE, reinterpret_cast<LPARAM>(msg));
            return false;  // the newest hook decides whether to call the next
        }
    }
    return false;
}

}  // namespace

// --- Messages ---------------------------------------------------------------------------

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (!fw::ui::Find(hwnd)) return 0;
    if (fw::IsUiThread()) return RunProc(hwnd, message, wparam, lparam);
    auto& loop = Loop();
    auto sync = std::make_shared<SendSync>();
    {
        std::lock_guard guard(loop.lock);
        if (loop.shut_down || !loop.started) return 0;
        QueueItem item;
        item.kind = QueueItem::Kind::kSent;
        item.msg.hwnd = hwnd;
        item.msg.message = message;
        item.msg.wParam = wparam;
        item.msg.lParam = lparam;
        item.sync = sync;
        loop.urgent.push_back(std::move(item));
    }
    fw::ui::WakeLoop();
    std::unique_lock wait(sync->lock);
    sync->done_signal.wait(wait, [&] { return sync->done; });
    return sync->result;
}

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (hwnd && !fw::ui::Find(hwnd)) return FALSE;
    MSG msg;
    msg.hwnd = hwnd;
    msg.message = message;
    msg.wParam = wparam;
    msg.lParam = lparam;
    msg.time = static_cast<DWORD>(fw::ui::NowMs());
    fw::ui::QueueMessage(msg);
    return TRUE;
}

BOOL PostThreadMessage(UINT message, WPARAM wparam, LPARAM lparam) { return PostMessage(nullptr, message, wparam, lparam); }

void PostQuitMessage(int exit_code) { PostMessage(nullptr, WM_QUIT, static_cast<WPARAM>(exit_code), 0); }

UINT RegisterWindowMessage(const std::string& name) {
    static std::mutex lock;
    static std::map<std::string, UINT> numbers;
    if (name.empty()) return 0;
    std::string key;
    for (const char c : name) key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::lock_guard guard(lock);
    auto [it, added] = numbers.try_emplace(key, 0);
    if (added) it->second = 0xC000 + static_cast<UINT>(numbers.size() - 1);
    return it->second;
}

BOOL PeekMessage(MSG* msg, HWND hwnd, UINT first, UINT last, UINT remove) {
    if (!fw::IsUiThread()) return FALSE;
    return NextMessage(msg, hwnd, first, last, (remove & PM_REMOVE) != 0, nullptr) ? TRUE : FALSE;
}

BOOL GetMessage(MSG* msg, HWND hwnd, UINT first, UINT last) {
    if (!fw::IsUiThread()) return FALSE;
    for (;;) {
        std::int64_t next_due = INT64_MAX;
        if (NextMessage(msg, hwnd, first, last, true, &next_due)) {
            RunGetMessageHooks(msg);
            return msg->message == WM_QUIT ? FALSE : TRUE;
        }
        WaitForWork(next_due);
    }
}

BOOL TranslateMessage(const MSG* msg) {
    // Key-down messages of our windows arrive with their WM_CHAR already queued behind them.
    return msg && (msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN) ? TRUE : FALSE;
}

LRESULT DispatchMessage(const MSG* msg) {
    if (!msg || !msg->hwnd) return 0;
    if (msg->message == WM_TIMER && msg->lParam) {
        auto proc = reinterpret_cast<void (*)(HWND, UINT, UINT_PTR, DWORD)>(msg->lParam);
        proc(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
        return 0;
    }
    auto record = fw::ui::Find(msg->hwnd);
    if (!record || !record->proc) return 0;
    MSG current = *msg;
    MSG* saved = t_current_message;
    t_current_message = &current;
    ++g_dispatch_depth;
    const LRESULT result = record->proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
    --g_dispatch_depth;
    t_current_message = saved;
    if (msg->message == WM_PAINT) {
        // A paint handler that painted nothing must not be asked again and again.
        ValidateRect(msg->hwnd, nullptr);
    }
    return result;
}

DWORD GetMessageTime() { return t_current_message ? t_current_message->time : static_cast<DWORD>(fw::ui::NowMs()); }

DWORD GetMessagePos() {
    POINT p;
    if (t_current_message) {
        p = t_current_message->pt;
    } else {
        GetCursorPos(&p);
    }
    return MAKELONG(static_cast<WORD>(p.x), static_cast<WORD>(p.y));
}

MSG* GetCurrentMessage() { return t_current_message; }

HHOOK SetWindowsHookEx(int kind, HOOKPROC proc) {
    if (kind != WH_GETMESSAGE || !proc || !fw::IsUiThread()) return nullptr;
    auto* entry = new HookEntry{kind, proc};
    g_hooks.push_back(entry);
    return reinterpret_cast<HHOOK>(entry);
}

BOOL UnhookWindowsHookEx(HHOOK hook) {
    auto* entry = reinterpret_cast<HookEntry*>(hook);
    auto it = std::find(g_hooks.begin(), g_hooks.end(), entry);
    if (it == g_hooks.end()) return FALSE;
    g_hooks.erase(it);
    delete entry;
    return TRUE;
}

LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wparam, LPARAM lparam) {
    auto* entry = reinterpret_cast<HookEntry*>(hook);
    auto it = std::find(g_hooks.begin(), g_hooks.end(), entry);
    if (it == g_hooks.end() || it == g_hooks.begin()) return 0;
    for (auto older = std::make_reverse_iterator(it); older != g_hooks.rend(); ++older) {
        if ((*older)->kind == entry->kind) return (*older)->proc(code, wparam, lparam);
    }
    return 0;
}

// --- Loops --------------------------------------------------------------------------------

namespace fw {

namespace {
int g_argc = 1;
char g_arg0[] = "framewell";
char* g_argv[] = {g_arg0, nullptr};
}  // namespace

bool StartUi(int argc, char** argv) {
    auto& loop = Loop();
    if (loop.started) return true;
    if (!qApp) {
        const char* platform = std::getenv("QT_QPA_PLATFORM");
        const bool has_display = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
        if (!platform && !has_display) setenv("QT_QPA_PLATFORM", "offscreen", 1);
        if (argc > 0 && argv) {
            g_argc = 1;
            g_argv[0] = argv[0];
        }
        new QApplication(g_argc, g_argv);
        QApplication::setQuitOnLastWindowClosed(false);
    }
    // The toolkit sets the process's locale from the environment; numbers stay in "C".
    std::setlocale(LC_NUMERIC, "C");
    loop.ui_thread = std::this_thread::get_id();
    g_wake_timer = new QTimer;
    g_wake_timer->setSingleShot(true);
    QObject::connect(g_wake_timer, &QTimer::timeout, [] {});
    fw::ui::ApplyTheme();
    fw::ui::InstallInputFilter();
    fw::ui::WatchKeyboardLayout();
    loop.started = true;
    return true;
}

bool UiStarted() { return Loop().started; }

bool IsUiThread() { return Loop().started && std::this_thread::get_id() == Loop().ui_thread; }

namespace {

// The application's and the windows' pre-translation of one input message; true stops it.
bool PreTranslate(MSG* msg) {
    CWinApp* app = AfxGetApp();
    const bool key = msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST;
    const bool mouse = (msg->message >= WM_MOUSEFIRST && msg->message <= WM_MOUSELAST) || msg->message == WM_MOUSELEAVE;
    if (!key && !mouse) return false;
    if (app) return app->PreTranslateMessage(msg) != FALSE;
    for (HWND h = msg->hwnd; h; h = ::GetParent(h)) {
        if (CWnd* wnd = CWnd::FromHandlePermanent(h); wnd && wnd->PreTranslateMessage(msg)) return true;
        if (key && EndsKeyWalk(h)) break;
    }
    return false;
}

// The character of a key whose key-down message was taken by pre-translation is dropped too.
bool g_drop_char = false;

// Hook, pre-translation and dispatch of one message taken from the queue.
void HandleMessage(MSG* msg) {
    RunGetMessageHooks(msg);
    if (msg->message == WM_NULL && !msg->hwnd) return;
    if ((msg->message == WM_CHAR || msg->message == WM_SYSCHAR) && g_drop_char) {
        g_drop_char = false;
        return;
    }
    const bool eaten = PreTranslate(msg);
    if (msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN) g_drop_char = eaten;
    if (!eaten) DispatchMessage(msg);
}

}  // namespace

bool PumpPending() {
    if (!IsUiThread()) return true;
    MSG msg;
    // A bounded number of turns: a handler that posts to itself must not hold the caller here.
    for (int turns = 0; turns < 10000; ++turns) {
        if (!NextMessage(&msg, nullptr, 0, 0, false, nullptr)) return true;
        if (msg.message == WM_QUIT) return false;
        NextMessage(&msg, nullptr, 0, 0, true, nullptr);
        HandleMessage(&msg);
    }
    return true;
}

bool PumpMessage() {
    MSG msg;
    if (!::GetMessage(&msg, nullptr, 0, 0)) {
        ui::QueueMessage(msg, true);
        return false;
    }
    HandleMessage(&msg);
    return true;
}

bool RunLoopUntil(const std::function<bool()>& done, const std::function<void()>& idle) {
    if (!IsUiThread()) return false;
    while (!done()) {
        MSG msg;
        std::int64_t next_due = INT64_MAX;
        if (NextMessage(&msg, nullptr, 0, 0, true, &next_due)) {
            if (msg.message == WM_QUIT) {
                ui::QueueMessage(msg, true);
                return false;
            }
            HandleMessage(&msg);
            continue;
        }
        if (idle) {
            idle();
            if (done()) break;
            if (NextMessage(&msg, nullptr, 0, 0, false, &next_due)) continue;
        }
        WaitForWork(next_due);
    }
    return true;
}

namespace ui {

void WaitForMessage() {
    MSG msg;
    std::int64_t next_due = INT64_MAX;
    if (!NextMessage(&msg, nullptr, 0, 0, false, &next_due)) WaitForWork(next_due);
}

bool DeliverInput(const MSG& msg, bool queue) {
    if (queue) {
        QueueMessage(msg);
        return true;
    }
    MSG copy = msg;
    // Handled now, so the keys held now are the message's.
    SetMessageKeys(KeySnapshot());
    RunGetMessageHooks(&copy);
    return PreTranslate(&copy);
}

}  // namespace ui

void RunOnUiThread(std::function<void()> task) {
    auto& loop = Loop();
    {
        std::lock_guard guard(loop.lock);
        QueueItem item;
        item.kind = QueueItem::Kind::kTask;
        item.task = std::move(task);
        loop.urgent.push_back(std::move(item));
    }
    ui::WakeLoop();
}

}  // namespace fw
